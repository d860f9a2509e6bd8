// Feeds arbitrary bytes through the poll body intake and the desktop state
// parser and holds both to the plain restatement of the rules in
// desktop_oracle: they must take and refuse the same bodies, and an accepted
// document must have the same fifteen lines and the same two numbers.
#include "desktop_oracle.h"
#include "desktop_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz: parser and oracle disagree: %s\n", what);
        std::abort();
    }
}

// The record's fields view the caller's buffer: the fifteen of them tile the
// body in order, each followed by the NUL that replaced its line feed.
void requireInPlace(const DesktopBuffer &buffer, std::size_t length, const std::string_view (&fields)[15])
{
    const char *expected = buffer.data();
    for (std::string_view field : fields) {
        require(field.data() == expected, "a field does not view its line in the buffer");
        require(field.data()[field.size()] == '\0', "a field is not ended by NUL");
        expected += field.size() + 1;
    }
    require(expected == buffer.data() + length, "the fields do not end where the body ends");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    static const auto buffer = std::make_unique<DesktopBuffer>();
    const std::string_view body(reinterpret_cast<const char *>(data), size);

    const bool taken = desktopIntake(std::span<const char>(body.data(), body.size()), *buffer);
    require(taken == oracleTakes(body), "intake");
    if (taken)
        require(std::memcmp(buffer->data(), data, size) == 0 && (*buffer)[size] == '\0', "intake copy");

    const std::optional<OracleDocument> expected = oracleRead(body);
    DesktopState state;
    const bool accepted = taken && desktopParse(buffer->data(), state);
    require(accepted || !expected, "the parser refuses a valid document");
    require(!accepted || expected, "the parser accepts an invalid document");
    if (!accepted)
        return 0;

    const std::string_view fields[15] = {
        state.format,        state.status,    state.deviceName,    state.zorvaState,    state.zorvaDetail,
        state.notice,        state.projects,  state.pairing,       state.expiresAtText, state.code,
        state.qrSizeText,    state.qrModules, state.updateVersion, state.updateURL,     state.relayProvider,
    };
    requireInPlace(*buffer, size, fields);
    for (std::size_t line = 0; line < 15; ++line)
        require(fields[line] == expected->lines[line], "a line's text");
    require(state.qrSize == expected->qrSize, "qrSize");
    require(state.expiresAt == expected->expiresAt, "expiresAt");
    return 0;
}
