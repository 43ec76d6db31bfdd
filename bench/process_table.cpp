// One full read of the process table in-process, and one whole discovery pass, side by side with the ps
// command line they replace. The pass runs with 500 extra child processes alive. Prints the times and ratios.
#include "local_agents/ExternalAgents.h"
#include "local_agents/NativeProcesses.h"

#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The function's name is also the key main uses to fetch its time. A rename here without one there
// makes the ratio lines vanish without an error.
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
        // The equals sign after each column name suppresses its heading, so the output holds
        // process rows alone. The timing covers starting ps, its run and collecting its output.
        ps.start(QStringLiteral("/bin/ps"),
                 {QStringLiteral("-axo"), QStringLiteral("pid=,ppid=,uid=,stat=,tty=,lstart=,comm=")});
        ps.waitForFinished(-1);
        auto output = ps.readAllStandardOutput();
        benchmark::DoNotOptimize(output);
    }
}

// The reference must stay valid until the task ends, which holds because DiscoveryPass blocks in
// waitFor. The options come by value, so moving them out leaves the caller's copy intact for the
// next iteration.
QCoro::Task<> scanInto(std::optional<Result<QList<HerdrAgent>>>& rows, ExternalAgents::ScanOptions options)
{
    rows = co_await ExternalAgents::scan(std::move(options));
}

void DiscoveryPass(benchmark::State& state)
{
    ExternalAgents::ScanOptions options;
    options.printCounts = false;
    for (auto _ : state) {
        std::optional<Result<QList<HerdrAgent>>> rows;
        QCoro::waitFor(scanInto(rows, options));
        benchmark::DoNotOptimize(rows);
    }
}

// Children that only wait, so the table holds this many more processes; killed and reaped at the end.
class ExtraProcesses {
public:
    explicit ExtraProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // The child must never leave this loop: it would otherwise return into the
                // constructor, fork children of its own and run the benchmarks too.
                for (;;) {
                    ::pause();
                }
            }
            // A failed fork gives -1 and is left out, so fewer than count children may exist.
            // Stored, it would turn the later kill into a signal to every process this user may
            // signal.
            if (pid > 0) {
                m_children.push_back(pid);
            }
        }
    }
    ~ExtraProcesses()
    {
        // All are signalled before the first wait, since an unsignalled child never exits and
        // waitpid would block.
        for (const pid_t pid : m_children) {
            ::kill(pid, SIGKILL);
        }
        for (const pid_t pid : m_children) {
            ::waitpid(pid, nullptr, 0);
        }
    }
    ExtraProcesses(const ExtraProcesses&) = delete;
    ExtraProcesses& operator=(const ExtraProcesses&) = delete;

private:
    std::vector<pid_t> m_children;
};

// Wall time is needed because CPU time of this process would miss the work ps does in its own.
BENCHMARK(DiscoveryPass)->Unit(benchmark::kMillisecond)->UseRealTime();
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
            // A name such as "InProcessTable/real_time" is cut to "InProcessTable".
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
    const ExtraProcesses extra(500);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double own = reporter.times["InProcessTable"];
    const double pass = reporter.times["DiscoveryPass"];
    const double ps = reporter.times["PsCommandLine"];
    // A benchmark left out by a filter reads as 0 from the map, so this test also prevents a
    // division by zero.
    if (own > 0 && ps > 0) {
        std::printf("ps takes %.2f times as long as the in-process read (%.3f ms vs %.3f ms)\n", ps / own, ps, own);
    }
    if (pass > 0 && ps > 0) {
        std::printf("ps takes %.2f times as long as one discovery pass (%.3f ms vs %.3f ms; at least 5 wanted)\n",
                    ps / pass, ps, pass);
    }
    benchmark::Shutdown();
    return 0;
}
