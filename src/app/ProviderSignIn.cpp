/*
 * Finds out how each provider's command line tool is signed in, and opens a terminal to sign in
 * with. A refresh starts one Probe for each installed tool; its result comes back through
 * finishProbe, which stores the state and takes the provider off m_pending. While m_pending holds
 * anything, further refreshes are ignored. After connect() opens the terminal, a chain of one-shot
 * clock tasks repeats the refresh to pick up the finished sign-in.
 */
#include "app/ProviderSignIn.h"

#include "hub/CommandLineTools.h"
#include "platform/ApplicationSupport.h"
#include "platform/TerminalLauncher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>

namespace {

// A provider other than codex gets the claude form, here and in signInCommand, gettingStartedURL
// and the choice of parser in Probe. A new provider needs its own branch in each of them.
QStringList statusArguments(AgentProvider provider)
{
    return provider == AgentProvider::codex ? QStringList{QStringLiteral("login"), QStringLiteral("status")}
                                            : QStringList{QStringLiteral("auth"), QStringLiteral("status")};
}

QStringList signInCommand(AgentProvider provider)
{
    return provider == AgentProvider::codex
               ? QStringList{QStringLiteral("codex"), QStringLiteral("login")}
               : QStringList{QStringLiteral("claude"), QStringLiteral("auth"), QStringLiteral("login"), QStringLiteral("--claudeai")};
}

ConnectionState codexState(int exitCode, QProcess::ExitStatus status, const QString& output)
{
    // A crash or a non-zero exit counts as signed out whatever was printed. After a normal exit
    // with 0, the text "ChatGPT" in any case means a subscription, and other output, even none,
    // means another account.
    if (status != QProcess::NormalExit || exitCode != 0) {
        return ConnectionState::disconnected;
    }
    return output.contains(QLatin1String("chatgpt"), Qt::CaseInsensitive) ? ConnectionState::subscription
                                                                          : ConnectionState::otherAccount;
}

// The exit status is not consulted: the whole output must be the JSON object.
ConnectionState claudeState(const QByteArray& output)
{
    const QJsonDocument document = QJsonDocument::fromJson(output);
    if (!document.isObject()) {
        return ConnectionState::disconnected;
    }
    const QJsonObject status = document.object();
    const QJsonValue loggedIn = status.value(QLatin1String("loggedIn"));
    // A missing loggedIn, or one that is the string "true" rather than a boolean, counts as signed
    // out.
    if (!loggedIn.isBool() || !loggedIn.toBool()) {
        return ConnectionState::disconnected;
    }
    // A missing authMethod reads as an empty string and so ends as otherAccount; "OAuth" is
    // lowered first and matches.
    const QString method = status.value(QLatin1String("authMethod")).toString().toLower();
    return method.contains(QLatin1String("claude")) || method.contains(QLatin1String("oauth"))
               ? ConnectionState::subscription
               : ConnectionState::otherAccount;
}

} // namespace

// One status command run in the background. Reports exactly once, then deletes itself.
class ProviderSignIn::Probe final : public QObject {
public:
    Probe(ProviderSignIn* owner, AgentProvider provider) : QObject(owner), m_owner(owner), m_provider(provider) {}

    void start(const QString& program)
    {
        m_process.setProgram(program);
        m_process.setArguments(statusArguments(m_provider));
        m_process.setProcessEnvironment(CommandLineTools::environment(true));
        // With the channels merged, what the tool writes to standard error lands in m_output too.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setInputChannelMode(QProcess::ForwardedInputChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, this,
                         [this] { m_output += m_process.readAllStandardOutput(); });
        QObject::connect(&m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
            // Takes what is still buffered before the output is judged, as the last piece may not
            // have been read yet.
            m_output += m_process.readAllStandardOutput();
            complete(m_provider == AgentProvider::codex ? codexState(exitCode, status, QString::fromUtf8(m_output))
                                                        : claudeState(m_output));
        });
        QObject::connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // A program that fails to start emits no finished signal, so it is reported here. A
            // crash does emit one and is reported there.
            if (error == QProcess::FailedToStart) {
                complete(ConnectionState::disconnected);
            }
        });
        // A tool that hangs is first asked to end. If it does so within the grace time, the
        // finished handler reports it; otherwise the second task reports it as disconnected and
        // complete() kills it.
        m_watchdog = platform::Clock::shared().schedule(probeTimeout, this, [this] {
            m_watchdog = 0;
            m_process.terminate();
            m_grace = platform::Clock::shared().schedule(probeKillGrace, this, [this] {
                m_grace = 0;
                complete(ConnectionState::disconnected);
            });
        });
        m_process.start();
    }

    ~Probe() override
    {
        // Disconnecting first keeps the kill below from calling handlers on an object that is
        // being destroyed. The wait lets the program be reaped before m_process goes.
        m_process.disconnect(this);
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(-1);
        }
    }

private:
    void complete(ConnectionState state)
    {
        // The finished signal, a failed start and the grace timer can each lead here; the first
        // one wins.
        if (m_done) {
            return;
        }
        m_done = true;
        platform::Clock::shared().cancel(m_watchdog);
        platform::Clock::shared().cancel(m_grace);
        // The old handlers go before the kill, so its finished signal leads only to the
        // deleteLater connected below.
        m_process.disconnect(this);
        // The owner hears the result before the program has ended, so a hung tool does not hold up
        // m_pending.
        m_owner->finishProbe(m_provider, state);
        if (m_process.state() == QProcess::NotRunning) {
            deleteLater();
            return;
        }
        // Gone once the killed program is reaped, so the main thread never waits for it to exit.
        QObject::connect(&m_process, &QProcess::finished, this, &QObject::deleteLater);
        m_process.kill();
    }

    ProviderSignIn* m_owner;
    AgentProvider m_provider;
    QProcess m_process;
    QByteArray m_output;
    platform::Clock::Ticket m_watchdog = 0;
    platform::Clock::Ticket m_grace = 0;
    bool m_done = false;
};

ProviderSignIn::ProviderSignIn(QObject* parent) : QObject(parent)
{
    for (const AgentProvider provider : allAgentProviders()) {
        // A provider that is still checking does not count as settled in recheckTick.
        m_connections[provider] = ConnectionState::checking;
    }
}

ProviderSignIn::~ProviderSignIn() { stopRecheck(); }

void ProviderSignIn::setState(AgentProvider provider, ConnectionState state) { m_connections[provider] = state; }

void ProviderSignIn::refreshConnections()
{
    if (!m_pending.empty()) {
        return;
    }
    // The whole set is filled in before the first probe starts, so a refresh asked for in the
    // meantime is turned away.
    m_pending = {allAgentProviders().begin(), allAgentProviders().end()};
    for (const AgentProvider provider : allAgentProviders()) {
        // Only a missing tool goes back to checking; the others keep their last known state until
        // their probe reports, so a refresh does not blank them.
        if (m_connections[provider] == ConnectionState::missing) {
            setState(provider, ConnectionState::checking);
        }
        // The loop runs over allAgentProviders() and not m_pending, because a tool that is not
        // found is erased from m_pending here.
        const auto program = CommandLineTools::find(programName(provider));
        if (!program) {
            setState(provider, ConnectionState::missing);
            m_pending.erase(provider);
            continue;
        }
        startProbe(provider, *program);
    }
    // Announces the checking and missing states; each probe announces its own result later.
    emit connectionsChanged();
}

void ProviderSignIn::startProbe(AgentProvider provider, const QString& program)
{
    auto* probe = new Probe(this, provider);
    probe->start(program);
}

void ProviderSignIn::finishProbe(AgentProvider provider, ConnectionState state)
{
    setState(provider, state);
    m_pending.erase(provider);
    emit connectionsChanged();
}

void ProviderSignIn::connect(AgentProvider provider)
{
    // Without the tool there is nothing to run, so the user gets the installation page and no
    // recheck is started.
    if (!CommandLineTools::find(programName(provider))) {
        QDesktopServices::openUrl(QUrl(gettingStartedURL(provider)));
        emit statusMessageChanged(QStringLiteral("Install ") + rawValue(provider) +
                                  QStringLiteral(", then refresh connections."));
        return;
    }
    emit statusMessageChanged(QStringLiteral("Finish signing in in your browser. The connection updates automatically."));
    openTerminal(signInCommand(provider), QStringLiteral("Connect ") + rawValue(provider));
    // Ends the chain of an earlier connect() so that two do not run side by side, and the reset
    // count gives this attempt its full number of rounds.
    stopRecheck();
    m_recheckTicks = 0;
    scheduleRecheck();
}

void ProviderSignIn::scheduleRecheck()
{
    m_recheckTicket = platform::Clock::shared().schedule(recheckPeriod, this, [this] {
        // Cleared before the tick, because recheckTick may store the ticket of the next round;
        // clearing it afterwards would lose that one and stopRecheck could not cancel it.
        m_recheckTicket = 0;
        recheckTick();
    });
}

void ProviderSignIn::recheckTick()
{
    // An unset callback counts as the page not being shown.
    const bool onConnectionsPage = m_connectionsPageShown && m_connectionsPageShown();
    const bool settled = std::all_of(m_connections.begin(), m_connections.end(), [](const auto& entry) {
        // A tool that is signed out, on another account or still checking keeps the rounds going;
        // with one provider missing and the other on a subscription, everything is settled.
        return entry.second == ConnectionState::missing || entry.second == ConnectionState::subscription;
    });
    // Such a round runs no probes and is not counted, so time spent on another page does not use
    // up the limit.
    if (!onConnectionsPage || settled) {
        scheduleRecheck();
        return;
    }
    // The round counts even when refreshConnections returns at once because earlier probes are
    // still running.
    ++m_recheckTicks;
    refreshConnections();
    if (m_recheckTicks < recheckLimit) {
        scheduleRecheck();
    }
}

void ProviderSignIn::stopRecheck()
{
    platform::Clock::shared().cancel(m_recheckTicket);
    m_recheckTicket = 0;
}

void ProviderSignIn::openTerminal(const QStringList& command, const QString& name)
{
    Q_UNUSED(name)
    const auto fail = [this](const QString& reason) {
        emit statusMessageChanged(QStringLiteral("Could not open Terminal: ") + reason);
    };
    const QString folder = platform::applicationSupportFolder();
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("The folder ") + folder + QStringLiteral(" could not be created."));
        return;
    }
    // A fresh UUID in the name keeps one launch from overwriting the script of another.
    const QString path = folder + QStringLiteral("/launch-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".command");
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it at `path` only on commit, so a failed write
    // leaves no half-written script there.
    if (!file.open(QIODevice::WriteOnly) || file.write(launchScript(command)) < 0 || !file.commit()) {
        fail(file.errorString());
        return;
    }
    // The script is at `path` only after the commit, so the permissions are set here; the execute
    // bit lets it be run as a program.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        fail(QStringLiteral("The launch script's permissions could not be set."));
        return;
    }
    const auto opened = TerminalLauncher::open(path);
    if (!opened) {
        fail(opened.error());
    }
}

QString ProviderSignIn::shellQuoted(const QString& text)
{
    QString quoted = text;
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'. An empty text becomes '', which is
    // still one argument.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QByteArray ProviderSignIn::launchScript(const QStringList& command)
{
    QStringList words;
    for (const QString& word : command) {
        // Each word is quoted by itself, so spaces and shell characters in it reach the command
        // unchanged.
        words.append(shellQuoted(word));
    }
    // The tool folders go before the old PATH: /a and /b give '/a:/b':"$PATH", where the double
    // quotes still let the shell expand the variable. The final read holds the tab open so that
    // the command's output can be seen.
    const QStringList lines = {
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("export PATH=") + shellQuoted(CommandLineTools::folders().join(QLatin1Char(':'))) +
            QStringLiteral(":\"$PATH\""),
        QStringLiteral("unset ") + CommandLineTools::providerVariables().join(QLatin1Char(' ')),
        words.join(QLatin1Char(' ')),
        QStringLiteral("printf '\\nPress Return to close this tab\u2026'"),
        QStringLiteral("read"),
    };
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

QString ProviderSignIn::gettingStartedURL(AgentProvider provider)
{
    return provider == AgentProvider::codex ? QStringLiteral("https://developers.openai.com/codex/quickstart")
                                            : QStringLiteral("https://code.claude.com/docs/en/getting-started");
}
