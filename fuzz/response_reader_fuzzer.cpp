// Feeds arbitrary server bytes, parted at arbitrary points, through the
// connector client's reading of an answer (HTTP parser, gzip and deflate
// decoding, header and body limits). The answer must keep to its limits and
// rules, and must not depend on how the bytes were parted on the way.
//
// Input: one byte of settings (bit 0: an action; bits 1-2: the body limit;
// bits 3-4: how the stream ends), one byte that seeds the piece sizes, then
// the bytes the server sends.
#include "response_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz: %s\n", what);
        std::abort();
    }
}

enum class Ending { Open, Closed, Broken };

struct Settings {
    bool action;
    std::size_t limit;
    Ending ending;
};

// Reads the bytes in pieces whose sizes come from seed (0: all at once,
// 0xff: a byte at a time).
ReadAnswer read(const Settings &settings, const std::uint8_t *data, std::size_t size, unsigned seed)
{
    ResponseReader reader(settings.action, settings.limit);
    unsigned state = seed;
    std::size_t offset = 0;
    while (offset < size && !reader.ended()) {
        state = state * 1103515245u + 12345u;
        const std::size_t piece = seed == 0 ? size : seed == 0xff ? 1 : 1 + (state >> 16) % 97;
        const std::size_t length = piece < size - offset ? piece : size - offset;
        reader.feed(reinterpret_cast<const char *>(data + offset), length);
        offset += length;
    }
    if (!reader.ended() && settings.ending == Ending::Closed)
        reader.closed();
    else if (!reader.ended() && settings.ending == Ending::Broken)
        reader.broke();
    return reader.ended() ? reader.answer() : ReadAnswer{false, {}, false};
}

// A poll's document or an action's success; otherwise the client shows the
// error reply's text if one was kept, or its fallback.
bool usable(const ReadAnswer &answer)
{
    return answer.succeeded && !answer.overLimit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t limits[] = {36000, 8191, 1, 64};
    const Settings settings{(data[0] & 1) != 0, limits[(data[0] >> 1) & 3],
                            static_cast<Ending>(((data[0] >> 3) & 3) % 3)};
    const unsigned seed = data[1];
    data += 2;
    size -= 2;

    const ReadAnswer whole = read(settings, data, size, 0);
    require(whole.body.size() <= settings.limit, "a body past the limit was kept");
    require(!whole.overLimit || (whole.body.empty() && whole.succeeded == !settings.action),
            "an answer over the limit kept a body or has the wrong outcome");
    require(!(settings.action && whole.succeeded) || whole.body.empty(), "a successful action kept its body");
    require(settings.action || whole.succeeded || whole.body.empty(), "a failed poll kept a body");

    // What the client acts on must not depend on the parting. How a broken
    // answer fails may: a malformed chunk line, for one, is refused by the
    // parser at once when it arrives in pieces but waited on when it arrives
    // whole, and either way the poll or the action has failed.
    const ReadAnswer parted = read(settings, data, size, seed | 1u);
    require(usable(parted) == usable(whole) && parted.body == whole.body,
            "the answer depends on how its bytes were parted");
    return 0;
}
