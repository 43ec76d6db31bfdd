// A cold list of Claude Code's slash commands over a home and a project holding 2,000 files, 500 of them
// commands and skills, side by side with find over the folders discovery searches. Prints both times and
// their ratio.
#include "slash_commands/AgentCommandCache.h"
#include "slash_commands/AgentCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Not owned: it points at the temporary folder that lives in main. home() and project()
// dereference it, so it must be set before layOut() or a benchmark runs.
QTemporaryDir* g_root = nullptr;

QString home() { return g_root->path() + QStringLiteral("/home"); }
QString project() { return g_root->path() + QStringLiteral("/project"); }

QStringList searchedFolders()
{
    return {home() + QStringLiteral("/.claude/commands"), home() + QStringLiteral("/.claude/skills"),
            project() + QStringLiteral("/.claude/commands"), project() + QStringLiteral("/.claude/skills")};
}

void write(const QString& path, const QByteArray& contents)
{
    // QFile does not create missing folders, so the path without its last part is made first:
    // "/a/b/c.md" gives "/a/b".
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(contents);
    }
}

QByteArray commandText(int i)
{
    return "---\ndescription: Command number " + QByteArray::number(i) + "\nargument-hint: [target]\n---\n\n"
           "Do the thing for $ARGUMENTS, carefully, and report what changed.\n";
}

// 500 commands and skills, 500 other files beside them, 1,000 files of the project's own.
void layOut()
{
    // Runs on across both bases, so no two commands share a number: home gets commands 0 to 149
    // and skills 150 to 249, the project 250 to 399 and 400 to 499.
    int command = 0;
    for (const QString& base : {home(), project()}) {
        for (int i = 0; i < 150; ++i, ++command) {
            write(base + QStringLiteral("/.claude/commands/group%1/cmd%2.md").arg(i % 10).arg(command), commandText(command));
            write(base + QStringLiteral("/.claude/commands/group%1/notes%2.txt").arg(i % 10).arg(command), "notes\n");
        }
        for (int i = 0; i < 100; ++i, ++command) {
            const QString folder = base + QStringLiteral("/.claude/skills/skill%1").arg(command);
            write(folder + QStringLiteral("/SKILL.md"), commandText(command));
            write(folder + QStringLiteral("/reference.md"), "reference\n");
        }
    }
    // 25 files in each of 40 modules, outside searchedFolders(), so find never walks them.
    for (int i = 0; i < 1000; ++i) {
        write(project() + QStringLiteral("/src/module%1/file%2.cpp").arg(i % 40).arg(i), "int x;\n");
    }
}

void ColdList(benchmark::State& state)
{
    for (auto _ : state) {
        AgentCommandCache cache;  // empty: every list discovers
        auto commands = AgentCommands::list(QStringLiteral("claude"), project(), cache);
        benchmark::DoNotOptimize(commands);
        // layOut() writes 2 × (150 + 100) = 500 of these; the other 56 do not come from its files.
        // Changing the counts there means changing this sum.
        if (commands.size() != 56 + 500) {
            state.SkipWithError("unexpected number of commands");
        }
    }
}

void FindCommandLine(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess find;
        find.start(QStringLiteral("/usr/bin/find"), searchedFolders() + QStringList{QStringLiteral("-type"), QStringLiteral("f")});
        // No time limit; starting the process is part of the measured time.
        find.waitForFinished(-1);
        auto output = find.readAllStandardOutput();
        benchmark::DoNotOptimize(output);
    }
}

// Real time for both, because find works in a child process whose CPU time would not count towards
// this one.
BENCHMARK(ColdList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FindCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            // UseRealTime adds a suffix, so "ColdList/real_time" is stored as "ColdList", the key
            // main looks up. A later run of the same name replaces the earlier one.
            times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    g_root = &root;
    layOut();
    qputenv("HOME", home().toUtf8());
    // A value inherited from the caller's environment could point discovery away from the home
    // laid out above.
    qunsetenv("CLAUDE_CONFIG_DIR");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double list = reporter.times["ColdList"];
    const double find = reporter.times["FindCommandLine"];
    // Looking up a benchmark that was filtered out yields 0, so no ratio is printed and nothing is
    // divided by zero.
    if (list > 0 && find > 0) {
        std::printf("a cold list takes %.2f times as long as find (%.3f ms vs %.3f ms)\n", list / find, list, find);
    }
    benchmark::Shutdown();
    return 0;
}
