// One full read of the process table in-process, side by side with the ps command line it replaces.
// Prints both times and their ratio.
#include "local_agents/NativeProcesses.h"

#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

void InProcessTable(benchmark::State& state)
{
    for (auto _ : state) {
        auto table = NativeProcesses::table();
        benchmark::DoNotOptimize(table);
    }
}

void PsCommandLine(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess ps;
        ps.start(QStringLiteral("/bin/ps"),
                 {QStringLiteral("-axo"), QStringLiteral("pid=,ppid=,uid=,stat=,tty=,lstart=,comm=")});
        ps.waitForFinished(-1);
        auto output = ps.readAllStandardOutput();
        benchmark::DoNotOptimize(output);
    }
}

BENCHMARK(InProcessTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PsCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// Remembers each benchmark's real time per iteration, for the ratio at the end.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double own = reporter.times["InProcessTable"];
    const double ps = reporter.times["PsCommandLine"];
    if (own > 0 && ps > 0) {
        std::printf("ps takes %.2f times as long as the in-process read (%.3f ms vs %.3f ms)\n", ps / own, ps, own);
    }
    benchmark::Shutdown();
    return 0;
}
