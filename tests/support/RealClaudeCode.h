#pragma once

#include "support/LocalHttpServer.h"
#include "support/TmuxServer.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QUrl>

// The real Claude Code (the pinned version, installed once with npm into the peer cache), run offline in
// "-p" mode against a local stand-in of the messages API. Tests skip when it cannot be had.
namespace RealClaudeCode {

// Against a hung step; never a timing assertion. Well inside the test's own bound, so that a step that hangs
// fails with what the program showed rather than the test being ended without a word.
constexpr int bound = 100'000;

// The installed program; empty, with the reason in `reason`, when it cannot be installed.
[[nodiscard]] QString program(QString* reason);

// Streamed replies of the messages API: a call of `tool` with `input` while it is offered and the
// conversation holds no tool result yet, then a closing text.
[[nodiscard]] LocalHttpServer::Handler toolOnce(const QString& tool, const QJsonObject& input);
// A streamed reply to one request: a call of `tool` with `input` (a new call id each time) while the tool is
// offered and the conversation ends with the user's own words, not a tool's result; else a closing text.
// No tool: always the closing text.
[[nodiscard]] LocalHttpServer::Response turnReply(const LocalHttpServer::Request& request, const QString& tool,
                                                  const QJsonObject& input);
// The same for a Bash call of `command`, described as "Write the marker".
[[nodiscard]] LocalHttpServer::Handler bashOnce(const QString& command = QStringLiteral("echo hi > marker"));

// Installs our hook entry in CLAUDE_CONFIG_DIR as the app installs it, but naming the built app rather
// than the test program. Fails the test (fatally) when it cannot.
void installHookOfBuiltApp();

// The tool results the model was sent, in order: each "tool_result" block of the last request's messages.
[[nodiscard]] QList<QJsonObject> toolResults(const LocalHttpServer::Request& request);

// Claude Code started interactively in pane "0" of a new session of `tmux`, in the test home's "project"
// folder, past its first-run screens (set up, the key approved, the folder trusted), with the API at `api`.
// True once its prompt shows.
[[nodiscard]] bool startInTmux(const TmuxServer& tmux, const QString& program, const QUrl& api);

// One "-p" run in the test home's "project" folder, with a fake key and the API at `api`. Killed at
// destruction when still running.
class Run final {
public:
    Run(const QString& program, const QUrl& api);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The run ended by itself within the bound.
    [[nodiscard]] bool finished();
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace RealClaudeCode
