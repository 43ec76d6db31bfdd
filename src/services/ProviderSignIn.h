#pragma once

#include "model/AgentProvider.h"
#include "model/ConnectionState.h"
#include "platform/Clock.h"
#include "platform/ProcessRunner.h"
#include "platform/TaskHandle.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <set>

class HubTask;

// The providers' sign-in checks and the sign-in started in a terminal window. The app model owns one,
// forwards its operations and publishes its states. Main thread only.
class ProviderSignIn final : public QObject {
    Q_OBJECT
public:
    using Connections = std::map<AgentProvider, ConnectionState>;

    // A probe still running at the time-out is asked to terminate; one that ignores it is killed this
    // much later (the process runner's grace).
    static constexpr platform::Millis probeTimeout{10'000};
    static constexpr platform::Millis probeKillGrace = platform::ProcessRunner::gracePeriod;
    static constexpr platform::Millis recheckPeriod{3'000};
    static constexpr int recheckLimit = 40;

    explicit ProviderSignIn(QObject* parent = nullptr);
    ~ProviderSignIn() override;

    // The published states; both providers start `checking`.
    [[nodiscard]] const Connections& connections() const { return m_connections; }
    // Providers whose check is under way.
    [[nodiscard]] const std::set<AgentProvider>& pendingConnections() const { return m_pending; }
    // True while the re-check timer that `connect` starts is running.
    [[nodiscard]] bool isRechecking() const { return m_recheckTicket != 0; }

    // The model's test whether the agents panel is visible on its connections page; the re-check
    // timer only counts ticks while it returns true. Unset: never.
    void setConnectionsPageShown(std::function<bool()> shown) { m_connectionsPageShown = std::move(shown); }

    // Checks both providers unless a check is under way. A missing program turns `missing` at once; a
    // found one runs its status command in the background. States arrive through `connectionsChanged`.
    void refreshConnections();

    // Starts the provider's sign-in: the getting-started page when the program is missing, else its
    // sign-in command in a terminal window and a re-check every 3 seconds (at most 40 counted ticks).
    // Status lines arrive through `statusMessageChanged`.
    void connect(AgentProvider provider);

    // Writes a launch script that runs `command` (program and arguments, each quoted for the shell) and
    // opens it in a new terminal window. `name` labels the launch only. On failure emits the status line
    // "Could not open Terminal: " and the reason, and returns that sentence. The script lives in a folder of
    // its own (TerminalLauncher::scriptFolder) and removes itself and that folder when it starts; a script
    // that no terminal opened is removed at once.
    Status openTerminal(const QStringList& command, const QString& name);

    // The launch script's text for `command`, written at `path`.
    [[nodiscard]] static QByteArray launchScript(const QStringList& command, const QString& path);
    // `text` in single quotes, each single quote written as '\''.
    [[nodiscard]] static QString shellQuoted(const QString& text);
    // The address of the provider's getting-started page.
    [[nodiscard]] static QString gettingStartedURL(AgentProvider provider);

signals:
    // `connections()` or `pendingConnections()` changed.
    void connectionsChanged();
    // The model's status line is to be replaced by `message`.
    void statusMessageChanged(const QString& message);

private:
    void setState(AgentProvider provider, ConnectionState state);
    void startProbe(AgentProvider provider, const QString& program);
    // One status command; reports to finishProbe unless the sign-in checks are gone.
    static QCoro::Task<> probe(HubTask task, AgentProvider provider, QString program);
    void finishProbe(AgentProvider provider, ConnectionState state);
    void scheduleRecheck();
    void recheckTick();
    void stopRecheck();

    Connections m_connections;
    std::set<AgentProvider> m_pending;
    std::function<bool()> m_connectionsPageShown;
    platform::Clock::Ticket m_recheckTicket = 0;
    int m_recheckTicks = 0;
    // The status commands under way; cancelled at the end.
    platform::TaskHandle m_probes;
};
