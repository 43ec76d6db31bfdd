// The Codex controls panel of a conversation whose lists are long: its History tab opened on 100 replies of
// 8 KB and on 1000 short items, switched to from the Queue tab, and scrolled a page; its Queue, Sessions and
// Tasks tabs opened on 1000 rows whose texts are 8 KB. The app server is a fake one on a local socket that
// answers each list in one page. Measured in main-thread CPU time, from the panel's construction (or the
// tab's press) until the list has arrived, the panel has settled and been painted once; beside it the
// longest the main thread was busy in one event-loop turn (how long a waiting peer could go unserved) and
// how many history items stood built then.
#include "BenchHome.h"
#include "MainThreadTime.h"
#include "codex_controls/CodexDailyControls.h"
#include "codex_controls/CodexHistoryItem.h"
#include "codex_state/CodexControlsState.h"
#include "hub/HerdrClient.h"
#include "support/FakeCodexServer.h"
#include "ui/MessageText.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

const QString thread = QStringLiteral("0199a3b4-5c6d-7e8f-9a0b-1c2d3e4f5a6b");

// Runs the event loop until `done` holds, then lets the panel settle and paints it once.
template <typename Done>
void settle(QWidget& panel, Done done)
{
    while (!done()) {
        turn(QEventLoop::WaitForMoreEvents);
    }
    for (int n = 0; n < 10; ++n) {
        turn(QEventLoop::AllEvents);
    }
    const double start = threadSeconds();
    panel.repaint();
    g_longestTurn = std::max(g_longestTurn, threadSeconds() - start);
}

// Words as an agent writes them, about `size` characters.
QString prose(qsizetype size, int n)
{
    QString text;
    text.reserve(size + 160);
    for (int p = 0; text.size() < size; ++p) {
        text += QStringLiteral("Reply %1 looks at src/reader/Lines.cpp: the parser drops the last record when the "
                               "input ends without a line break, so the tail is kept and read again. ")
                    .arg(n);
        if (p % 6 == 5) {
            text += QStringLiteral("\n\n");
        }
    }
    text.truncate(size);
    return text;
}

// The History tab's items: replies of `size` characters, every fourth a user message and every fourth
// a command with its output, newest first.
QJsonArray historyItems(int count, qsizetype size)
{
    QJsonArray items;
    for (int n = 0; n < count; ++n) {
        QJsonObject item;
        switch (n % 4) {
        case 1:
            item = {{"type", "userMessage"},
                    {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", prose(size, n)}}}}};
            break;
        case 3:
            item = {{"type", "commandExecution"}, {"command", "make test"}, {"aggregatedOutput", prose(size, n)}};
            break;
        default:
            item = {{"type", "agentMessage"}, {"text", prose(size, n)}};
        }
        items.append(QJsonObject{{"item", item}});
    }
    return items;
}

QJsonArray queueItems(int count, qsizetype size)
{
    QJsonArray items;
    for (int n = 0; n < count; ++n) {
        items.append(QJsonObject{{"id", QStringLiteral("q-%1").arg(n)},
                                 {"input", QJsonArray{QJsonObject{{"type", "text"}, {"text", prose(size, n)}}}}});
    }
    return items;
}

QJsonArray sessionItems(int count, qsizetype size)
{
    QJsonArray items;
    for (int n = 0; n < count; ++n) {
        items.append(QJsonObject{{"id", QStringLiteral("0199a3b4-5c6d-7e8f-9a0b-%1").arg(n, 12, 10, QLatin1Char('0'))},
                                 {"name", prose(size, n)},
                                 {"cwd", "/work/project"},
                                 {"status", QJsonObject{{"type", "idle"}}}});
    }
    return items;
}

QJsonArray taskItems(int count, qsizetype size)
{
    QJsonArray items;
    for (int n = 0; n < count; ++n) {
        items.append(QJsonObject{{"command", prose(size, n)}, {"cwd", "/work/project"}, {"processId", QString::number(n)}});
    }
    return items;
}

// The fake app server and a hub for one panel.
struct World {
    QTemporaryDir folder;
    FakeCodexServer server{folder.filePath(QStringLiteral("control.sock"))};
    HerdrClient hub;

    explicit World(const QString& method, const QJsonArray& data)
    {
        server.script(method, {QJsonObject{{"data", data}}});
    }

    std::unique_ptr<CodexDailyControls> panel(const QString& tab)
    {
        CodexControlsState::Services services;
        services.arguments = QStringList{QStringLiteral("skelbrune")};
        const QString socket = server.path();
        services.socket = [socket] { return socket; };
        auto made = std::make_unique<CodexDailyControls>(hub, thread, QStringLiteral("/work/project"), [] {}, tab,
                                                         std::move(services));
        made->show();
        return made;
    }
};

// Opens the panel on `tab`: from its construction until the list has arrived and the panel is painted.
void open(benchmark::State& state, const QString& tab, const QString& method, const QJsonArray& data)
{
    World world(method, data);
    double longest = 0;
    qsizetype built = 0;
    int layouts = 0;
    for (auto _ : state) {
        g_longestTurn = 0;
        const double start = threadSeconds();
        std::unique_ptr<CodexDailyControls> panel = world.panel(tab);
        settle(*panel, [&] { return !panel->state().busy(); });
        state.SetIterationTime(threadSeconds() - start);
        longest = std::max(longest, g_longestTurn);
        built = panel->findChildren<CodexHistoryItem*>().size();
        layouts = 0;
        for (const MessageText* text : panel->findChildren<MessageText*>()) {
            layouts += text->layouts();
        }
    }
    state.counters["longest turn ms"] = longest * 1000;
    state.counters["history items built"] = double(built);
    state.counters["message layouts"] = layouts;
}

void HistoryOpen(benchmark::State& state)
{
    open(state, QStringLiteral("History"), QStringLiteral("thread/items/list"),
         historyItems(int(state.range(0)), state.range(1)));
}

// From the Queue tab (empty) to the History tab: the press, the reload and the tab drawn.
void HistorySwitch(benchmark::State& state)
{
    World world(QStringLiteral("thread/items/list"), historyItems(int(state.range(0)), state.range(1)));
    double longest = 0;
    for (auto _ : state) {
        std::unique_ptr<CodexDailyControls> panel = world.panel(QStringLiteral("Queue"));
        settle(*panel, [&] { return !panel->state().busy(); });
        g_longestTurn = 0;
        const double start = threadSeconds();
        panel->state().setTab(QStringLiteral("History"));
        settle(*panel, [&] { return !panel->state().busy(); });
        state.SetIterationTime(threadSeconds() - start);
        longest = std::max(longest, g_longestTurn);
    }
    state.counters["longest turn ms"] = longest * 1000;
}

// One page down the open History tab, then drawn.
void HistoryScrollPage(benchmark::State& state)
{
    World world(QStringLiteral("thread/items/list"), historyItems(int(state.range(0)), state.range(1)));
    std::unique_ptr<CodexDailyControls> panel = world.panel(QStringLiteral("History"));
    settle(*panel, [&] { return !panel->state().busy(); });
    QScrollBar* bar = panel->findChild<QScrollArea*>()->verticalScrollBar();
    double longest = 0;
    for (auto _ : state) {
        if (bar->value() >= bar->maximum()) {
            state.PauseTiming();
            bar->setValue(0);
            settle(*panel, [] { return true; });
            state.ResumeTiming();
        }
        g_longestTurn = 0;
        const double start = threadSeconds();
        bar->setValue(bar->value() + bar->pageStep());
        settle(*panel, [] { return true; });
        state.SetIterationTime(threadSeconds() - start);
        longest = std::max(longest, g_longestTurn);
    }
    state.counters["longest turn ms"] = longest * 1000;
}

void QueueOpen(benchmark::State& state)
{
    open(state, QStringLiteral("Queue"), QStringLiteral("thread/queue/list"), queueItems(int(state.range(0)), state.range(1)));
}

void SessionsOpen(benchmark::State& state)
{
    open(state, QStringLiteral("Sessions"), QStringLiteral("thread/list"), sessionItems(int(state.range(0)), state.range(1)));
}

void TasksOpen(benchmark::State& state)
{
    open(state, QStringLiteral("Tasks"), QStringLiteral("thread/backgroundTerminals/list"),
         taskItems(int(state.range(0)), state.range(1)));
}

// {items, characters each}
BENCHMARK(HistoryOpen)->Args({100, 8192})->Args({1000, 40})->Args({1, 40})->Args({1, 8192})->Args({100, 40})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(HistorySwitch)->Args({100, 8192})->Args({1000, 40})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(HistoryScrollPage)->Args({100, 8192})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(QueueOpen)->Args({100, 40})->Args({100, 8192})->Args({1000, 8192})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(SessionsOpen)->Args({100, 40})->Args({100, 8192})->Args({1000, 8192})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(TasksOpen)->Args({100, 40})->Args({100, 8192})->Args({1000, 8192})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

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
