// How soon the first approval of a new conversation in the Codex TUI reaches Skelbrune, beside how soon
// the TUI itself shows it. The real Codex app server runs offline (a local stand-in for its model), each
// run starts the TUI on it in a tmux pane of its own and types "Run the command" there; the hub runs as the
// app runs it (listing the live conversations every three seconds, the request worker joined to them).
// Prints, per run, the seconds from the typed Return to the TUI's prompt and to our request (the card's
// content) and their ratio; then the means.
// Usage: bench_first_approval <codex program> [runs, default 5]   (needs tmux)
#include "BenchHome.h"
#include "bridges/CodexLocalServer.h"
#include "hub/HerdrClient.h"

#include "support/CodexModelStandIn.h"
#include "support/LocalHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>
#include <optional>

namespace {

constexpr int bound = 60000;

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const BenchHome home;
    QApplication app(argc, argv);
    const QString codex = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString tmux = QStandardPaths::findExecutable(QStringLiteral("tmux"));
    if (!QFileInfo(codex).isExecutable() || tmux.isEmpty()) {
        std::fprintf(stderr, "usage: bench_first_approval <codex program> [runs]; tmux must be installed\n");
        return 2;
    }

    LocalHttpServer model;
    model.setHandler([](const LocalHttpServer::Request& request) { return RealCodex::escalating(request, "true"); });
    const QString codexHome = qEnvironmentVariable("CODEX_HOME");
    QDir().mkpath(codexHome);
    QFile config(codexHome + QStringLiteral("/config.toml"));
    if (!config.open(QIODevice::WriteOnly) || config.write(RealCodex::offlineConfig(model.url())) < 0) {
        return 1;
    }
    config.close();
    QProcess server;
    server.setProgram(codex);
    server.setArguments({QStringLiteral("app-server"), QStringLiteral("--listen"), QStringLiteral("unix://")});
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start();
    const QString socket = CodexLocalServer::socketPath();
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, bound)) {
        std::fprintf(stderr, "the Codex app server did not start\n");
        return 1;
    }

    HerdrClient hub;
    hub.restoreConnection();
    const QString tmuxSocket = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("tmux.sock"));
    const auto screen = [&](const QString& session) {
        return run(tmux, {QStringLiteral("-S"), tmuxSocket, QStringLiteral("capture-pane"), QStringLiteral("-p"),
                          QStringLiteral("-t"), session});
    };
    QSet<QString> known;
    std::printf("run  tui_prompt_s  our_request_s  ratio\n");
    double tuiTotal = 0;
    double ourTotal = 0;
    for (int index = 1; index <= runs; ++index) {
        const QString session = QStringLiteral("r%1").arg(index);
        const QString folder = QDir(qEnvironmentVariable("HOME")).filePath(session);
        QDir().mkpath(folder);
        run(tmux, {QStringLiteral("-S"), tmuxSocket, QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-s"),
                   session, QStringLiteral("-x"), QStringLiteral("120"), QStringLiteral("-y"), QStringLiteral("40"),
                   QStringLiteral("-c"), folder, codex, QStringLiteral("--remote"), QStringLiteral("unix://") + socket});
        // The TUI's new conversation, once the hub lists it.
        QString id;
        const bool listed = QTest::qWaitFor(
            [&] {
                for (const HerdrAgent& row : hub.codexAgents()) {
                    if (!known.contains(row.paneID) && row.context == folder) {
                        id = row.paneID;
                    }
                }
                return !id.isEmpty();
            },
            bound);
        if (!listed) {
            std::fprintf(stderr, "run %d: the conversation was never listed\n", index);
            return 1;
        }
        known.insert(id);
        run(tmux, {QStringLiteral("-S"), tmuxSocket, QStringLiteral("send-keys"), QStringLiteral("-t"), session,
                   QStringLiteral("-l"), QStringLiteral("--"), QStringLiteral("Run the command")});
        QTest::qWait(200);
        QElapsedTimer clock;
        run(tmux, {QStringLiteral("-S"), tmuxSocket, QStringLiteral("send-keys"), QStringLiteral("-t"), session,
                   QStringLiteral("Enter")});
        clock.start();
        std::optional<qint64> tui;
        std::optional<qint64> ours;
        while (clock.elapsed() < bound && (!tui || !ours)) {
            if (!tui && screen(session).contains(QStringLiteral("Would you like to run"))) {
                tui = clock.elapsed();
            }
            for (const CodexRequest& request : hub.codexRequests().requests()) {
                if (!ours && request.threadID == id) {
                    ours = clock.elapsed();
                }
            }
            QTest::qWait(20);
        }
        if (!tui || !ours) {
            std::fprintf(stderr, "run %d: %s never showed the approval\n", index, tui ? "Skelbrune" : "the TUI");
            return 1;
        }
        std::printf("%3d  %12.2f  %13.2f  %5.2f\n", index, *tui / 1000.0, *ours / 1000.0,
                    double(*ours) / double(std::max<qint64>(*tui, 1)));
        std::fflush(stdout);
        tuiTotal += *tui / 1000.0;
        ourTotal += *ours / 1000.0;
    }
    std::printf("mean %11.2f  %13.2f  %5.2f\n", tuiTotal / runs, ourTotal / runs, ourTotal / tuiTotal);
    run(tmux, {QStringLiteral("-S"), tmuxSocket, QStringLiteral("kill-server")});
    hub.codexRequests().stop();
    server.terminate();
    if (!server.waitForFinished(20000)) {
        server.kill();
        server.waitForFinished(20000);
    }
    return 0;
}
