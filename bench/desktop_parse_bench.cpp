// desktopParse beside a plain memchr walk over the same line feeds.
#include "desktop_state.h"
#include "document_builder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A side of 0 selects the document without a code; a positive one is the side of the QR matrix.
std::string document(int side)
{
    return joinLines(side > 0 ? codeLines(side) : idleLines());
}

// Parsing overwrites the line feeds, so each iteration puts them back first;
// the scan does the same work so that only the walk itself differs.
class PreparedDocument {
public:
    // Positions are kept as offsets into body, which hold for the buffer too because the intake
    // copies the bytes unchanged. The body itself is gone after construction.
    explicit PreparedDocument(int side) : buffer(std::make_unique<DesktopBuffer>())
    {
        const std::string body = document(side);
        desktopIntake(std::span<const char>(body.data(), body.size()), *buffer);
        length = body.size();
        for (std::size_t index = 0; index < length; ++index) {
            if (body[index] == '\n')
                lineFeeds.push_back(index);
        }
    }

    // Touches only the recorded offsets, so its cost grows with the number of line feeds and not
    // with the length of the document.
    void restore()
    {
        for (std::size_t index : lineFeeds)
            (*buffer)[index] = '\n';
    }

    std::unique_ptr<DesktopBuffer> buffer;
    std::size_t length = 0;
    std::vector<std::size_t> lineFeeds;
};

// The state is reused by all iterations, so constructing it is not part of the measured time.
void parse(benchmark::State &run, int side)
{
    PreparedDocument prepared(side);
    DesktopState state;
    for (auto _ : run) {
        prepared.restore();
        const bool accepted = desktopParse(prepared.buffer->data(), state);
        benchmark::DoNotOptimize(accepted);
        benchmark::DoNotOptimize(state);
        // A refusal may return early, and its time would pass for a very fast parse; the run is
        // reported as an error instead.
        if (!accepted) {
            run.SkipWithError("document refused");
            break;
        }
    }
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * prepared.length));
}

void scan(benchmark::State &run, int side)
{
    PreparedDocument prepared(side);
    for (auto _ : run) {
        prepared.restore();
        const char *position = prepared.buffer->data();
        const char *end = position + prepared.length;
        int lineFeeds = 0;
        // Each search starts behind the last find. After the final line feed position equals end,
        // the length is 0 and memchr returns null, which ends the loop.
        while (const void *found = std::memchr(position, '\n', static_cast<std::size_t>(end - position))) {
            ++lineFeeds;
            position = static_cast<const char *>(found) + 1;
        }
        benchmark::DoNotOptimize(lineFeeds);
        // Makes the compiler assume the buffer is read here, so it cannot drop the restoring
        // writes.
        benchmark::ClobberMemory();
    }
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * prepared.length));
}

// The largest side the document rules allow: 177 * 177 = 31329 modules, which fits the 36000 byte
// limit of a body.
constexpr int kLargestSide = 177;

} // namespace

// The program's main looks the times up by these names, prefix and document joined by a slash; a
// changed name makes its ratio line disappear.
BENCHMARK_CAPTURE(parse, noCode, 0)->Name("desktopParse/noCode");
BENCHMARK_CAPTURE(scan, noCode, 0)->Name("lineFeedScan/noCode");
BENCHMARK_CAPTURE(parse, largest, kLargestSide)->Name("desktopParse/largest");
BENCHMARK_CAPTURE(scan, largest, kLargestSide)->Name("lineFeedScan/largest");
