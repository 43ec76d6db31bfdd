// Conversation files: parsing throughput of JSON Lines records side by side with `jq -c .` on the same
// bytes, the cost of refreshing an unchanged file, and the peak memory of a cold read of a 50 MB file.
#include "local_agents/AgentTranscript.h"
#include "local_agents/AgentTranscriptFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// A lower bound: conversation() stops after the first record that reaches it.
constexpr qint64 fileSize = 50'000'000;

// Both globals are filled in main before the benchmarks run. The path stays usable only while
// main's temporary folder exists.
QString g_path;
QByteArray g_bytes;

QByteArray fixed(qsizetype length, char fill) { return QByteArray(length, fill); }

// Records shaped like Claude Code's: metadata on every line, prompts, answers, tool calls, long tool
// results, and the bookkeeping records that carry no message.
QByteArray conversation(qint64 size)
{
    QByteArray bytes;
    // The slack covers the overshoot of the last record. The longest kind is under 6,000 bytes, so
    // the buffer never has to grow and copy itself.
    bytes.reserve(size + 16'384);
    for (qint64 n = 0; bytes.size() < size; ++n) {
        // The shared fields come without the outer braces, which each case adds. Record 7 gets
        // "p-7" and "u-7", so no two records share a uuid.
        const QByteArray meta = R"("parentUuid":"p-)" + QByteArray::number(n) + R"(","isSidechain":false,"userType":"external",)"
            R"("cwd":"/home/user/work/project","sessionId":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","version":"2.0.14",)"
            R"("gitBranch":"main","uuid":"u-)" + QByteArray::number(n) + R"(","timestamp":"2026-12-14T09:00:00.000Z")";
        // The kinds rotate by number: record 9 gives 9 % 6 = 3, a tool result.
        switch (n % 6) {
        case 0:
            bytes += R"({)" + meta + R"(,"type":"user","message":{"role":"user","content":"Please look at the failing test in the parser and fix it without changing the public interface. )" + fixed(120, 'q') + "\"}}\n";
            break;
        case 1:
            bytes += R"({)" + meta + R"(,"type":"assistant","message":{"model":"claude-opus-4-1","id":"msg_1","type":"message","role":"assistant","content":[{"type":"text","text":")" + fixed(900, 'a') + R"("}],"stop_reason":null,"usage":{"input_tokens":4,"output_tokens":310}}})" "\n";
            // The line feed is a separate ordinary literal because a raw string would keep the
            // backslash and the n as two characters, and the records would run together on one
            // line.
            break;
        case 2:
            bytes += R"({)" + meta + R"(,"type":"assistant","message":{"model":"claude-opus-4-1","role":"assistant","content":[{"type":"tool_use","id":"toolu_1","name":"Bash","input":{"command":"make test","description":"Run the tests"}}]}})" "\n";
            break;
        case 3:
            // With 5,000 bytes of filler, this kind makes up more than half of the file.
            bytes += R"({)" + meta + R"(,"type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_1","type":"tool_result","content":")" + fixed(4'000, 'r') + R"(","is_error":false}]},"toolUseResult":{"stdout":")" + fixed(1'000, 'o') + R"(","stderr":"","interrupted":false}})" "\n";
            break;
        case 4:
            // The one kind built without the shared fields; it brings its own timestamp and
            // sessionId.
            bytes += R"({"type":"queue-operation","operation":"enqueue","timestamp":"2026-12-14T09:00:00.000Z","sessionId":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","content":")" + fixed(100, 'c') + "\"}\n";
            break;
        default:
            bytes += R"({)" + meta + R"(,"type":"system","subtype":"informational","content":"Conversation compacted","level":"info","isMeta":false})" "\n";
            break;
        }
    }
    return bytes;
}

// Gives the field in bytes, or -1 if the file cannot be opened or lacks the field. The name must
// include its colon, since the number is taken from what follows it: "VmRSS: 2048 kB" leaves "2048
// kB", whose first word times 1024 is 2097152.
qint64 statusField(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    return -1;
}

// Peak resident memory of one cold read of the whole file, from a reset high-water mark.
void reportColdReadMemory()
{
    // Writing 5 here makes the kernel lower VmHWM to the current resident size. Otherwise the peak
    // would still include the buffer in which main built the file. Where this is refused, the
    // report is skipped and the benchmarks still run.
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) {
        std::printf("peak memory: cannot reset the high-water mark\n");
        return;
    }
    // QFile buffers the byte, so closing is what hands it to the kernel; it has to precede both
    // measurements.
    reset.close();
    const qint64 before = statusField("VmRSS:");
    AgentTranscriptFiles files;
    // A newly made reader has seen no file yet, which is what makes this read cold. The snapshot
    // may be empty, and the message count is then printed as -1.
    const auto snapshot = files.read(g_path);
    const qint64 peak = statusField("VmHWM:");
    std::printf("cold read of a %.0f MB file: %lld messages; peak resident memory %.1f MB, %.1f MB above the %.1f MB "
                "before it = %.2f times the %.0f MB read limit\n",
                fileSize / 1e6, static_cast<long long>(snapshot ? snapshot->messages.size() : -1), peak / 1e6,
                (peak - before) / 1e6, before / 1e6, static_cast<double>(peak - before) / AgentTranscriptFiles::readLimit,
                AgentTranscriptFiles::readLimit / 1e6);
}

void ConsumeRecords(benchmark::State& state)
{
    for (auto _ : state) {
        // A new state for each iteration makes every pass parse all the bytes from the start,
        // instead of adding to the previous result.
        AgentTranscript::ParseState parsed;
        AgentTranscript::consume(g_bytes, parsed);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * g_bytes.size());
}

void JqCompact(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess jq;
        // Discarding the output at the source keeps this process from collecting some 50 MB
        // through a pipe within the measured time.
        jq.setStandardOutputFile(QProcess::nullDevice());
        jq.start(QStringLiteral("jq"), {QStringLiteral("-c"), QStringLiteral("."), g_path});
        // A jq that cannot be started makes waitForFinished return false, so a missing program
        // ends this benchmark with a message while the others continue.
        if (!jq.waitForFinished(-1) || jq.exitCode() != 0) {
            state.SkipWithError("jq is not installed or failed");
            return;
        }
    }
    // The same byte count as in ConsumeRecords, so the two throughput figures compare directly.
    state.SetBytesProcessed(state.iterations() * g_bytes.size());
}

// A refresh of a file that did not change: one stat, no read.
void UnchangedRefresh(benchmark::State& state)
{
    // The reader is shared by all iterations and primed once outside the loop; one made inside
    // would time a cold read each time.
    AgentTranscriptFiles files;
    (void)files.read(g_path);
    for (auto _ : state) {
        auto snapshot = files.read(g_path);
        benchmark::DoNotOptimize(snapshot);
    }
}

// This and JqCompact must keep the same unit, because main divides the adjusted times as they
// stand. UnchangedRefresh takes no part in the ratio and can use microseconds.
BENCHMARK(ConsumeRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JqCompact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UnchangedRefresh)->Unit(benchmark::kMicrosecond)->UseRealTime();

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            // Without a slash, find gives npos and the whole name is kept. A repeated benchmark
            // overwrites its earlier entry.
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
    QTemporaryDir folder;
    g_path = folder.filePath(QStringLiteral("conversation.jsonl"));
    {
        // The inner scope closes the file, so its last buffered bytes are on disk before anything
        // reads it back.
        QFile file(g_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(conversation(fileSize)) < fileSize) {
            std::printf("cannot write %s\n", qPrintable(g_path));
            return 1;
        }
    }
    // Runs before g_bytes is loaded, so the baseline does not already hold a copy of the file.
    reportColdReadMemory();

    QFile file(g_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 1;
    }
    g_bytes = file.readAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double own = reporter.times["ConsumeRecords"];
    const double jq = reporter.times["JqCompact"];
    // If parsing takes 300 ms and jq 900 ms, this prints 3.0. A filtered-out benchmark leaves 0
    // and no line appears.
    if (own > 0 && jq > 0) {
        std::printf("record parsing is %.1f times as fast as jq -c . on the same %.0f MB (%.1f ms vs %.1f ms)\n",
                    jq / own, g_bytes.size() / 1e6, own, jq);
    }
    benchmark::Shutdown();
    return 0;
}
