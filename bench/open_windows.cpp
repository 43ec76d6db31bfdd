// The windows a user leaves open: the conversation window of one Claude Code agent in a Herdr pane (the
// tests' fake Herdr program answering), shown at the app's size and left alone. Measured is the main
// thread's CPU time over 10 s of the event loop, for an agent waiting at its prompt with the terminal
// controls open, the same agent with a permission card, one working, one idle, and the waiting agent's
// compact window; each is also given as a ratio to the idle agent's window of the same run. Run it on a
// real X server (QT_QPA_PLATFORM=xcb on Xvfb) so that painting counts as on a desktop; offscreen otherwise.
// Usage: bench_open_windows <fake-herdr program> [--benchmark_filter=…]
#include "BenchHome.h"
#include "MainThreadTime.h"
#include "conversation/ConversationPanel.h"
#include "conversation/HerdrOutputView.h"
#include "hub/HerdrClient.h"
#include "support/BridgeStubs.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>

namespace {

const QString session = QStringLiteral("0d1f5a3c-7b2e-4e9a-8c61-5f0a2b9d4e17");
QString g_fakeHerdr;

// Claude Code's permission prompt as the pane shows it while the agent waits.
const QString promptScreen = QStringLiteral(
    "╭──────────────────────────────────────────────────────────╮\n"
    "│ Bash command                                             │\n"
    "│   cmake --build build --parallel 8 && ctest --test-dir   │\n"
    "│   build --output-on-failure                              │\n"
    "│ Do you want to proceed?                                  │\n"
    "│ ❯ 1. Yes                                                 │\n"
    "│   2. Yes, and don't ask again for cmake commands         │\n"
    "│   3. No, and tell Claude what to do differently (esc)    │\n"
    "╰──────────────────────────────────────────────────────────╯");

void runFor(int milliseconds)
{
    QEventLoop wait;
    QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
    wait.exec();
}

template <typename Done>
bool runUntil(Done done)
{
    for (int step = 0; step < 300 && !done(); ++step) {
        runFor(50);
    }
    return done();
}

QJsonObject reply(const QJsonValue& stdoutValue) { return {{"stdout", stdoutValue}}; }

// The fake Herdr's answers for one agent in `status` whose pane shows `screen`.
void writeScenario(const QString& path, const QString& status, const QString& screen)
{
    const QJsonObject pane{{"pane_id", "p1"},
                           {"agent", "claude"},
                           {"agent_status", status},
                           {"terminal_id", "tp1"},
                           {"cwd", "/home/me/projects/skelbrune"},
                           {"agent_session", QJsonObject{{"value", session}, {"kind", "id"}}}};
    QJsonObject scenario;
    scenario.insert("api schema --json", reply(QJsonObject{{"schemas", QJsonObject{}}, {"protocol", 3}}));
    scenario.insert("session list --json",
                    reply(QJsonObject{{"sessions", QJsonArray{QJsonObject{{"name", "default"}, {"running", true}}}}}));
    scenario.insert("integration status", reply("claude: current (1)\n"));
    scenario.insert("--session default agent list", reply(QJsonObject{{"agents", QJsonArray{pane}}}));
    scenario.insert("*", reply(screen));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QJsonDocument(scenario).toJson(QJsonDocument::Compact));
    }
}

// A few exchanges of the agent's conversation, where the hub looks for it.
void writeConversation()
{
    const QString path = qEnvironmentVariable("CLAUDE_CONFIG_DIR") + QStringLiteral("/projects/-home-me-projects-skelbrune/")
                         + session + QStringLiteral(".jsonl");
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    for (int n = 0; n < 8; ++n) {
        const bool user = n % 2 == 0;
        const QString text = user ? QStringLiteral("Rebuild and run the tests, then tell me what failed.")
                                  : QStringLiteral("The build passes; two tests fail in the parser. I will look at the "
                                                   "line ending case next.");
        QJsonObject message{{"role", user ? "user" : "assistant"}};
        message.insert("content", user ? QJsonValue(text) : QJsonValue(QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}));
        const QJsonObject line{{"type", user ? "user" : "assistant"}, {"sessionId", session},
                               {"uuid", QStringLiteral("m-%1").arg(n)}, {"timestamp", "2026-12-14T09:00:00.000Z"},
                               {"message", message}};
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }
}

enum class Shown { waitingWithPad, card, working, idle, compact };

// One agent's open window, set up as the app shows it.
struct OpenWindow {
    StubPermissions* permissions = new StubPermissions;
    std::unique_ptr<HerdrClient> hub;
    std::unique_ptr<HerdrOutputView> view;

    explicit OpenWindow(Shown shown)
    {
        const QString folder = qEnvironmentVariable("HOME") + QStringLiteral("/bin");
        QDir().mkpath(folder);
        QFile::remove(folder + QStringLiteral("/herdr"));
        QFile::link(g_fakeHerdr, folder + QStringLiteral("/herdr"));
        qputenv("PATH", (folder + ':' + qEnvironmentVariable("PATH")).toUtf8());
        const QString scenario = qEnvironmentVariable("HOME") + QStringLiteral("/scenario.json");
        qputenv("FAKE_HERDR_SCENARIO", scenario.toUtf8());
        const bool blocked = shown == Shown::waitingWithPad || shown == Shown::card || shown == Shown::compact;
        const QString status = blocked ? QStringLiteral("blocked") : shown == Shown::working ? QStringLiteral("working")
                                                                                             : QStringLiteral("idle");
        writeScenario(scenario, status, blocked ? promptScreen : QStringLiteral("$ claude\nWorking on it.\n"));
        writeConversation();
        if (shown == Shown::card) {
            ClaudePermissionRequest request;
            request.id = QStringLiteral("r1");
            request.sessionID = session;
            request.arrived = QDateTime::currentDateTimeUtc();
            request.tool = QStringLiteral("Bash");
            request.title = QStringLiteral("Run cmake --build build");
            request.detail = QStringLiteral("cmake --build build --parallel 8 && ctest --test-dir build");
            permissions->listed = {request};
        }

        HerdrClient::Services services;
        services.scanExternal = []() -> QCoro::Task<Result<QList<HerdrAgent>>> { co_return QList<HerdrAgent>{}; };
        services.listCodexLive = []() -> QCoro::Task<Result<QList<HerdrAgent>>> { co_return QList<HerdrAgent>{}; };
        services.codexRequests = std::make_unique<StubCodexRequests>();
        services.claudePermissions = std::unique_ptr<ClaudePermissionServerInterface>(permissions);
        hub = std::make_unique<HerdrClient>(std::move(services));
        hub->connect();
        runUntil([&] { return hub->connected() && !hub->agents().isEmpty(); });
        if (!hub->agents().isEmpty()) {
            hub->select(hub->agents().first(), false);
        }
        view = std::make_unique<HerdrOutputView>(*hub, [] {}, [](bool) {});
        if (shown == Shown::compact) {
            view->panel().setCompact(true);
        }
        view->resize(view->sizeHint());
        view->show();
        // Start-up is not what the user leaves open: the window has read the pane and settled.
        runFor(3000);
    }
};

std::map<std::string, double> g_seconds;

void LeftOpen(benchmark::State& state, Shown shown, const char* name)
{
    for (auto _ : state) {
        OpenWindow window(shown);
        if (!window.hub->selectedID()) {
            state.SkipWithError("the agent was never listed");
            return;
        }
        const double start = threadSeconds();
        runFor(10'000);
        const double spent = threadSeconds() - start;
        state.SetIterationTime(spent);
        g_seconds[name] = spent;
    }
}

BENCHMARK_CAPTURE(LeftOpen, idle, Shown::idle, "idle")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(LeftOpen, waitingWithPad, Shown::waitingWithPad, "waiting, pad open")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(LeftOpen, card, Shown::card, "with a card")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(LeftOpen, working, Shown::working, "working")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(LeftOpen, compact, Shown::compact, "compact")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s <fake-herdr program> [benchmark options]\n", argv[0]);
        return 2;
    }
    g_fakeHerdr = QString::fromLocal8Bit(argv[1]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const BenchHome home;
    QApplication app(argc, argv);
    int rest = argc - 1;
    benchmark::Initialize(&rest, argv + 1);
    benchmark::RunSpecifiedBenchmarks();
    const double idle = g_seconds["idle"];
    std::printf("main thread's CPU over 10 s, as a ratio to the idle agent's window (%.3f s):\n", idle);
    for (const auto& [name, seconds] : g_seconds) {
        std::printf("  %-18s %.3f s  %.2fx\n", name.c_str(), seconds, idle > 0 ? seconds / idle : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
