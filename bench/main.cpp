// Runs the benchmarks, then prints how much slower parsing the largest
// document is than merely finding its line feeds.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Keeps each benchmark's fastest CPU time per iteration over its
// repetitions while the console shows every run. CPU time and the minimum
// keep the ratio steady on a machine that other work shares.
class TimeKeepingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &reports) override
    {
        for (const Run &run : reports) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const double time = run.GetAdjustedCPUTime();
            const auto [kept, inserted] = times.try_emplace(run.benchmark_name(), time);
            if (!inserted)
                kept->second = std::min(kept->second, time);
        }
        ConsoleReporter::ReportRuns(reports);
    }

    std::map<std::string, double> times;
};

void printRatio(const TimeKeepingReporter &reporter, const char *document)
{
    const auto parse = reporter.times.find(std::string("desktopParse/") + document);
    const auto scan = reporter.times.find(std::string("lineFeedScan/") + document);
    if (parse == reporter.times.end() || scan == reporter.times.end() || scan->second <= 0)
        return;
    std::printf("desktopParse / line-feed scan, %s document: %.2f (fastest CPU times)\n", document,
                parse->second / scan->second);
}

} // namespace

int main(int argc, char **argv)
{
    // The QR repaint needs a GUI application but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    printRatio(reporter, "noCode");
    printRatio(reporter, "largest");
    std::printf("goal for the largest document: at most 3\n");
    return 0;
}
