#pragma once

#include "support/CodexModelStandIn.h"
#include "support/LocalHttpServer.h"

#include <QProcess>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// The real Codex program (the pinned version that scripts/codex-cli installs), run offline for
// integration tests. Tests skip when it is not installed.
namespace RealCodex {

// The native program: SKELBRUNE_CODEX_CLI when set, else the one in the install cache; nothing when absent.
[[nodiscard]] std::optional<QString> program();
// Why a test that needs it is skipped.
[[nodiscard]] QString missing();


// Ends the processes run from programs under CODEX_HOME: the app-server daemon the Codex TUI starts from a copy
// of itself there outlives the TUI.
void endProgramsInHome();

// Starts a conversation in the test home with one turn ("Say hello") over a connection of its own on the
// app server's control socket; its id, empty (and the test failed) when that did not work.
[[nodiscard]] QString startConversation();
// Starts a turn with `text` in conversation `id`; false (and the test failed) when it was refused.
bool startTurn(const QString& id, const QString& text);

// "codex app-server --listen unix://" with CODEX_HOME as it is set, an offline config.toml written there
// (a model provider on `modelURL`, no retries, on-request approvals, a read-only sandbox) and its
// control socket ready. Stopped by its process id at destruction.
class AppServer final {
public:
    AppServer(const QString& program, const QUrl& modelURL);
    ~AppServer();
    AppServer(const AppServer&) = delete;
    AppServer& operator=(const AppServer&) = delete;

    // The control socket appeared within the (generous) start-up bound.
    [[nodiscard]] bool isReady() const { return m_ready; }
    [[nodiscard]] QString errorOutput() const;

private:
    std::unique_ptr<QProcess> m_process;
    QString m_log;
    bool m_ready = false;
};

} // namespace RealCodex
