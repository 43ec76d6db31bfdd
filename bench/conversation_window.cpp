// The conversation window opened the way the app opens it: an outside Claude Code agent whose conversation
// file holds 100 Markdown messages of 8 KB, then of 64 KB, is selected while the window is up; the hub
// reads the file and the window shows its end. Measured in main-thread CPU time: opening, one message
// appended to the file, scrolling one page up, side by side with a QPlainTextEdit given the same text
// (Qt's own lazily laid out view) and the same message appended to it; the main thread's time in the 15 s
// after the click, also for a conversation whose replies are shaped to make a careless Markdown reader
// freeze; and the resident memory the open window adds to the app's idle size, in a process of its own.
#include "BenchHome.h"
#include "MainThreadTime.h"
#include "conversation/HerdrOutputView.h"
#include "hub/HerdrClient.h"
#include "model/HerdrAgent.h"
#include "support/HubSources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int messageCount = 100;
const QString sessionID = QStringLiteral("0e5b7c1a-2f4d-4c7e-9a51-3b2f6d8e9c10");


qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}

// An answer of about `size` bytes written the way agents write them: paragraphs with emphasis, code
// spans and links, list lines and a fenced block (shown as typed).
QString markdown(qsizetype size, int n)
{
    QString text;
    text.reserve(size + 512);
    for (int p = 0; text.size() < size; ++p) {
        text += QStringLiteral("The **parser** in `src/reader/Lines.cpp` drops the *last record* when the input ends without a "
                               "line break; see [the issue](https://example.com/issues/%1) and the notes below. ")
                    .arg(n * 100 + p)
                    .repeated(2);
        text += QStringLiteral("\n\n- step %1: read the _whole_ buffer\n- then split on `\\n` and keep the tail\n\n").arg(p);
        if (p % 4 == 3) {
            text += QStringLiteral("```\nwhile (reader.next(line)) {\n    records.append(parse(line));\n}\n```\n\n");
        }
    }
    text.truncate(size);
    return text;
}

// Which replies the conversation holds: answers as agents write them, or two of them replaced by text
// that costs a backtracking or rescanning reader minutes: 8 KB of links whose destination never closes
// after long blanks, and, as the last reply, 64 KB of "<".
enum class Replies { markdown, hostile };

QString reply(qsizetype size, int n, Replies replies)
{
    if (replies == Replies::hostile && n == messageCount - 3) {
        const QString unit = QStringLiteral("[a](") + QString(200, QLatin1Char(' ')) + QStringLiteral("x ");
        return unit.repeated(8 * 1024 / unit.size() + 1).left(8 * 1024);
    }
    if (replies == Replies::hostile && n == messageCount - 1) {
        return QString(64 * 1024, QLatin1Char('<'));
    }
    return markdown(size, n);
}

QByteArray record(int n, const QString& text)
{
    const bool user = n % 2 == 0;
    const QString uuid = QStringLiteral("m-%1").arg(n);
    QJsonObject message{{"role", user ? "user" : "assistant"}};
    if (user) {
        message.insert("content", text);
    } else {
        message.insert("model", "claude-opus-4");
        message.insert("content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}});
    }
    const QJsonObject line{{"type", user ? "user" : "assistant"}, {"sessionId", sessionID}, {"uuid", uuid},
                           {"timestamp", "2026-12-14T09:00:00.000Z"}, {"message", message}};
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

struct Conversation {
    QString path;
    QString joined;  // what the plain text view is given
};

Conversation writeConversation(qsizetype size, Replies replies = Replies::markdown)
{
    Conversation made;
    made.path = qEnvironmentVariable("CLAUDE_CONFIG_DIR") + QStringLiteral("/projects/-work-p/") + sessionID
                + QStringLiteral(".jsonl");
    QDir().mkpath(QFileInfo(made.path).path());
    QFile file(made.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return made;
    }
    for (int n = 0; n < messageCount; ++n) {
        const QString text = reply(size, n, replies);
        file.write(record(n, text));
        made.joined += text + QStringLiteral("\n\n");
    }
    return made;
}

HerdrAgent outsideAgent(const QString& path)
{
    HerdrAgent agent;
    agent.externalProcess = ExternalProcess{4242, 1, "Mon Dec 14 09:00:00 2026", "claude", "pts/1", std::nullopt, 1000};
    agent.paneID = QStringLiteral("4242");
    agent.session = QStringLiteral("external");
    agent.transcriptReference = path;
    agent.transcriptKind = QStringLiteral("path");
    agent.title = QStringLiteral("A long conversation");
    agent.provider = QStringLiteral("claude");
    agent.state = QStringLiteral("idle");
    agent.context = QStringLiteral("/work/p");
    return agent;
}

// Opening paints the whole window once more; after an append or a scroll the window paints only what
// it asked to, as it would on screen.
enum class Paint { whole, asked };

// Runs the event loop until `done` holds, sleeping while nothing is due, then lets the window settle
// and paints it once.
template <typename Done>
void settle(QWidget& window, Done done, Paint paint = Paint::whole)
{
    while (!done()) {
        turn(QEventLoop::WaitForMoreEvents);
    }
    for (int n = 0; n < 10; ++n) {
        turn(QEventLoop::AllEvents);
    }
    if (paint == Paint::whole) {
        window.repaint();
    }
}

// The app's conversation window without the shell: the hub with the outside agent listed, the view shown
// at the window's size.
struct Window {
    HerdrClient hub;
    HerdrOutputView view{hub, [] {}, [](bool) {}};
    HerdrAgent agent;

    explicit Window(const QString& path) : agent(outsideAgent(path))
    {
        view.resize(view.sizeHint());
        view.show();
        HubSources::setExternalAgents(hub, {agent});
        settle(view, [] { return true; });
    }
    void open()
    {
        hub.select(agent, false);
        settle(view, [this] { return hub.transcript().size() == messageCount; });
    }
    [[nodiscard]] bool showsTheEnd() const
    {
        const QScrollBar* bar = view.scrollArea().verticalScrollBar();
        return bar->maximum() > 0 && bar->value() == bar->maximum();
    }
};

std::map<std::string, double> g_figures;

void Open(benchmark::State& state)
{
    const Conversation conversation = writeConversation(state.range(0) * 1024);
    bool atEnd = true;
    double longest = 0;
    for (auto _ : state) {
        Window window(conversation.path);
        g_longestTurn = 0;
        const double start = threadSeconds();
        window.open();
        state.SetIterationTime(threadSeconds() - start);
        longest = std::max(longest, g_longestTurn);
        atEnd = atEnd && window.showsTheEnd();
    }
    state.counters["longest turn ms"] = longest * 1000;
    if (!atEnd) {
        state.SkipWithError("the window did not open at the end of the conversation");
    }
}

// What a user sees after the click: the main thread's CPU time in the 15 s after the conversation is
// selected (the hub goes on looking at the file every second meanwhile), and the window at the end of the
// last reply.
void clickAndWait(benchmark::State& state, Replies replies)
{
    const Conversation conversation = writeConversation(state.range(0) * 1024, replies);
    for (auto _ : state) {
        Window window(conversation.path);
        const double start = threadSeconds();
        window.hub.select(window.agent, false);
        QEventLoop wait;
        QTimer::singleShot(15000, &wait, &QEventLoop::quit);
        wait.exec();
        state.SetIterationTime(threadSeconds() - start);
        // To look at what the user sees then.
        if (const QString shot = qEnvironmentVariable("SKELBRUNE_BENCH_SHOT"); !shot.isEmpty()) {
            (void)window.view.grab().save(shot);
        }
        if (window.hub.transcript().size() != messageCount || !window.showsTheEnd()) {
            state.SkipWithError("the window did not show the end of the last reply");
        }
    }
}

void FifteenSecondsAfterTheClick(benchmark::State& state) { clickAndWait(state, Replies::markdown); }

void FifteenSecondsAfterTheClickOnHostileReplies(benchmark::State& state) { clickAndWait(state, Replies::hostile); }

void PlainTextEdit(benchmark::State& state)
{
    const Conversation conversation = writeConversation(state.range(0) * 1024);
    for (auto _ : state) {
        QWidget window;
        auto* edit = new QPlainTextEdit(&window);
        window.resize(526, 596);
        edit->setGeometry(22, 120, 482, 300);
        window.show();
        settle(window, [] { return true; });
        const double start = threadSeconds();
        edit->setPlainText(conversation.joined);
        edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
        settle(window, [] { return true; });
        state.SetIterationTime(threadSeconds() - start);
    }
}

// The peer's figure for an append: the same message added to the end of the plain text view, which
// stays at its end.
void PlainTextAppend(benchmark::State& state)
{
    const Conversation conversation = writeConversation(state.range(0) * 1024);
    const QString text = markdown(state.range(0) * 1024, messageCount);
    QWidget window;
    auto* edit = new QPlainTextEdit(&window);
    window.resize(526, 596);
    edit->setGeometry(22, 120, 482, 300);
    window.show();
    edit->setPlainText(conversation.joined);
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
    settle(window, [] { return true; });
    for (auto _ : state) {
        const double start = threadSeconds();
        edit->appendPlainText(text);
        edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
        settle(window, [] { return true; }, Paint::asked);
        state.SetIterationTime(threadSeconds() - start);
    }
}

void AppendOne(benchmark::State& state)
{
    const Conversation conversation = writeConversation(state.range(0) * 1024);
    Window window(conversation.path);
    window.open();
    const QString text = markdown(state.range(0) * 1024, messageCount);
    int n = messageCount;
    for (auto _ : state) {
        {
            QFile file(conversation.path);
            (void)file.open(QIODevice::Append);
            file.write(record(n, text));
        }
        const QString uuid = QStringLiteral("m-%1").arg(n++);
        // The hub notices the file on its next look, reading it on its worker. Counted is what the main
        // thread spends from the turn that brings the new message until the window has settled and been
        // painted; the turns before it only wait (and animate the typing dots, which idle-cpu measures).
        const auto arrived = [&] { return window.hub.transcript().last().id == uuid; };
        double spent = 0;
        while (!arrived()) {
            const double start = threadSeconds();
            turn(QEventLoop::WaitForMoreEvents);
            if (arrived()) {
                spent += threadSeconds() - start;
            }
        }
        const double start = threadSeconds();
        settle(window.view, [] { return true; }, Paint::asked);
        state.SetIterationTime(spent + threadSeconds() - start);
    }
    if (!window.showsTheEnd()) {
        state.SkipWithError("the window did not stay at the end");
    }
}

void ScrollOnePage(benchmark::State& state)
{
    const Conversation conversation = writeConversation(state.range(0) * 1024);
    Window window(conversation.path);
    window.open();
    QScrollBar* bar = window.view.scrollArea().verticalScrollBar();
    for (auto _ : state) {
        if (bar->value() == 0) {
            state.PauseTiming();
            bar->setValue(bar->maximum());
            settle(window.view, [] { return true; });
            state.ResumeTiming();
        }
        const double start = threadSeconds();
        bar->setValue(bar->value() - bar->pageStep());
        settle(window.view, [] { return true; }, Paint::asked);
        state.SetIterationTime(threadSeconds() - start);
    }
}

// In a process of its own, started for it: memory a process once used stays with it, so an earlier
// benchmark would hide what the window adds. Prints the resident kilobytes the open window added to the
// app's idle size (the window up, the agent listed, nothing selected).
constexpr const char* memoryFlag = "--added-memory-of-kb=";

int measureAddedMemory(int kilobytes)
{
    const Conversation conversation = writeConversation(qsizetype(kilobytes) * 1024);
    Window window(conversation.path);
    const qint64 idle = residentKilobytes();
    window.open();
    std::printf("%lld\n", static_cast<long long>(residentKilobytes() - idle));
    return window.showsTheEnd() ? 0 : 1;
}

void ResidentMemory(benchmark::State& state)
{
    const QString flag = QString::fromLatin1(memoryFlag) + QString::number(state.range(0));
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {flag});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            state.SkipWithError("the measuring process failed");
            return;
        }
        state.counters["added MB"] = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble() / 1024.0;
        state.SetIterationTime(1);
    }
}

BENCHMARK(Open)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(FifteenSecondsAfterTheClick)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(FifteenSecondsAfterTheClickOnHostileReplies)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(PlainTextEdit)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(PlainTextAppend)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(AppendOne)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(ScrollOnePage)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(ResidentMemory)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const BenchHome home;
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (const std::string arg = argv[i]; arg.rfind(memoryFlag, 0) == 0) {
            return measureAddedMemory(std::stoi(arg.substr(std::strlen(memoryFlag))));
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"8", "64"}) {
        const std::string suffix = std::string("/") + size + "/iterations:3/manual_time";
        const double own = reporter.times["Open" + suffix];
        const double plain = reporter.times["PlainTextEdit" + suffix];
        if (plain > 0) {
            std::printf("opening 100 x %s KB: %.1f ms, QPlainTextEdit %.1f ms, ratio %.2f\n", size, own, plain, own / plain);
        }
    }
    benchmark::Shutdown();
    return 0;
}
