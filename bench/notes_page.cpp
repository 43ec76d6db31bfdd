// The notes page open while another program replaces Notes.md (a new file renamed over it, as editors and
// sync clients save) with a note of 100 KB, 1 MB (the most the page shows at once), 4 MB and 15 MB of lines
// of words. Measured in main-thread
// CPU time from the replacement until the page has taken it (shows the new text, or offers to reload it),
// beside the longest the main thread was busy in one event-loop turn: how long the window stood still.
#include "BenchHome.h"
#include "pages/NotesPage.h"
#include "platform/ApplicationSupport.h"
#include "services/SkelbruneModel.h"
#include "support/WidgetText.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double g_longestTurn = 0;

void turn(QEventLoop::ProcessEventsFlags flags)
{
    const double start = threadSeconds();
    QCoreApplication::processEvents(flags);
    g_longestTurn = std::max(g_longestTurn, threadSeconds() - start);
}

// Lines of words, `bytes` long, different for each `round`.
QByteArray note(qint64 bytes, int round)
{
    const QByteArray line = "round " + QByteArray::number(round)
                            + ": plans, prompts and things to tell an agent later, in plain words\n";
    QByteArray text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes) {
        text += line;
    }
    return text.left(bytes);
}

// As an editor saves: the whole note written beside the file, then renamed over it.
void replaceOutside(const QString& path, const QByteArray& bytes)
{
    QFile beside(path + QStringLiteral(".saving"));
    if (!beside.open(QIODevice::WriteOnly | QIODevice::Truncate) || beside.write(bytes) != bytes.size()) {
        std::abort();
    }
    beside.close();
    if (std::rename(QFile::encodeName(beside.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        std::abort();
    }
}

void ChangedOutside(benchmark::State& state)
{
    const QString path = platform::applicationSupportPath(QStringLiteral("Notes.md"));
    QDir().mkpath(platform::applicationSupportFolder());
    SkelbruneModel model{false};
    double longest = 0;
    int round = 0;
    for (auto _ : state) {
        replaceOutside(path, "a short note");
        NotesPage page(model, 400, [] {});
        page.show();
        for (int n = 0; n < 10; ++n) {
            QCoreApplication::processEvents();
        }
        const QByteArray bytes = note(state.range(0), ++round);
        const QString text = QString::fromUtf8(bytes);
        g_longestTurn = 0;
        replaceOutside(path, bytes);
        const double start = threadSeconds();
        while (page.text() != text && !WidgetText::buttons(page).contains(QStringLiteral("Reload"))) {
            turn(QEventLoop::WaitForMoreEvents);
        }
        for (int n = 0; n < 10; ++n) {
            turn(QEventLoop::AllEvents);
        }
        state.SetIterationTime(threadSeconds() - start);
        longest = std::max(longest, g_longestTurn);
    }
    state.counters["longest turn ms"] = longest * 1000;
}

BENCHMARK(ChangedOutside)
    ->Arg(100 * 1024)
    ->Arg(1024 * 1024)
    ->Arg(4 * 1024 * 1024)
    ->Arg(15 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const BenchHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
