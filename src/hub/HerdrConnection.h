#pragma once

#include "hub/HerdrAgentList.h"
#include "hub/HerdrClient.h"
#include "hub/HubTask.h"
#include "hub/RefreshStream.h"
#include "platform/BackgroundProcess.h"
#include "platform/TaskHandle.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

// The hub's Herdr connection: the program and session override, the API check, the polling passes
// (every heartbeat or refresh request), the choice and start of the background session, and the
// published connection state. Every task holds the hub weakly and ends once its generation is stale
// or it is cancelled. Main thread only; part of HerdrClient, publishing through its signals.
class HerdrConnection final {
public:
    HerdrConnection(HerdrClient& hub, QStringList launchArguments);
    [[nodiscard]] const QStringList& launchArguments() const { return m_launchArguments; }
    ~HerdrConnection();
    HerdrConnection(const HerdrConnection&) = delete;
    HerdrConnection& operator=(const HerdrConnection&) = delete;

    [[nodiscard]] std::optional<QString> resolveExecutable() const;
    void chooseExecutable(const QString& path);
    void connect();
    void connectManaged();
    [[nodiscard]] QCoro::Task<Result<QString>> ensureSession();
    [[nodiscard]] QString status() const;

    // The connection's part of a disconnect: its tasks end, the refresh stream finishes, the socket
    // paths are dropped; resetState then publishes "not connected".
    void stopTasks();
    void resetState();
    // Ends everything at the hub's end, the session starts for agent creation included.
    void stopAll();

    // Asks for one more pass (merged with a pending request).
    void requestPass();
    // A stream lost its subscription: the heartbeat starts its 2 s waits now, not after a 30 s one.
    void quickenHeartbeat();
    [[nodiscard]] bool isCurrent(const QUuid& generation) const { return m_generation == generation; }
    [[nodiscard]] const QUuid& generation() const { return m_generation; }

    void setSessionName(const QString& name);
    void setExecutablePath(const QString& path);
    [[nodiscard]] bool connecting() const { return m_connecting; }
    [[nodiscard]] bool active() const { return m_active; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const QString& sessionName() const { return m_sessionName; }
    [[nodiscard]] int sessionCount() const { return m_sessionCount; }
    [[nodiscard]] const QString& executablePath() const { return m_executablePath; }
    [[nodiscard]] bool startingServer() const { return m_startingServer; }
    [[nodiscard]] const QHash<QString, QString>& socketPaths() const { return m_socketPaths; }
    [[nodiscard]] int apiProtocol() const { return m_apiProtocol; }

private:
    struct PassResult;
    enum class PassOutcome { published, stale };

    // The task's connection, while the task is not stale.
    [[nodiscard]] static HerdrConnection& of(const HubTask& task);

    void setError(const std::optional<QString>& error);
    void setStartingServer(bool starting);

    static QCoro::Task<> heartbeatLoop(HubTask task);
    static QCoro::Task<> pollingLoop(HubTask task, QString program, std::shared_ptr<RefreshStream> stream,
                                     QString sessionOverride);
    static QCoro::Task<PassOutcome> pass(HubTask task, QString program, QString sessionOverride);
    void publishPass(const PassResult& result);
    void publishSessionListFailure(const QString& description);
    void failAPICheck(const QString& description);

    static QCoro::Task<Result<QString>> chooseSession(HubTask task);
    static QCoro::Task<Result<QString>> startServer(HubTask task, QString program);
    static QCoro::Task<> connectWithSession(HubTask task);
    [[nodiscard]] static Failure endStart(const HubTask& task);

    HerdrClient& m_hub;
    QStringList m_launchArguments;
    QString m_sessionName;
    QString m_executablePath;
    bool m_connecting = false;
    bool m_active = false;
    std::optional<QString> m_error;
    int m_sessionCount = 0;
    QUuid m_generation;
    std::optional<platform::TaskHandle> m_polling;
    std::optional<platform::TaskHandle> m_heartbeat;
    std::shared_ptr<RefreshStream> m_refreshContinuation;
    QHash<QString, QString> m_socketPaths;
    // Per session: the last agent-list reply that parsed, and its rows. Shared with the listings under way.
    std::shared_ptr<HerdrAgentList::ReadCache> m_agentRows = std::make_shared<HerdrAgentList::ReadCache>();
    int m_apiProtocol = 0;
    bool m_startingServer = false;
    std::unique_ptr<platform::BackgroundProcess> m_serverProcess;
    std::optional<platform::TaskHandle> m_managedTask;
    // Cancelled when the hub goes: ends the session starts asked for by agent creation.
    platform::CancelToken m_lifetime = platform::Cancellation::create();
    // Agent creation's and the integrations' state; written by those subsystems once they are built.
};
