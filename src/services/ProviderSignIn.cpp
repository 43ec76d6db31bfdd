/*
 * Checks whether each provider's command-line program is signed in, and starts a sign-in on
 * request. A refresh looks for each program, runs its status command in a background coroutine and
 * turns the result into a ConnectionState. m_pending holds the providers whose answer is still
 * awaited, and a new refresh is refused until it is empty. Connecting opens a one-use bash script
 * in a terminal window and starts a timer that refreshes until its ticks run out. States and
 * m_pending are updated before connectionsChanged is emitted, so a listener reads both in step.
 */
#include "services/ProviderSignIn.h"

#include "hub/CommandLineTools.h"
#include "hub/HubTask.h"
#include "platform/AtomicFile.h"
#include "platform/ProcessRunner.h"
#include "platform/TerminalLauncher.h"
#include "platform/UrlOpener.h"
#include "services/ProviderSignInStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

namespace {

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

using ProviderSignInStatus::claudeState;
using ProviderSignInStatus::codexState;

} // namespace

ProviderSignIn::ProviderSignIn(QObject* parent) : QObject(parent)
{
    // Every provider gets an entry up front: recheckTick tests the whole map, and its test would
    // be true for an empty one.
    for (const AgentProvider provider : allAgentProviders()) {
        m_connections[provider] = ConnectionState::checking;
    }
}

ProviderSignIn::~ProviderSignIn()
{
    stopRecheck();
    // The status commands still running are ended; their results are dropped.
    m_probes.cancel();
}

void ProviderSignIn::setState(AgentProvider provider, ConnectionState state) { m_connections[provider] = state; }

void ProviderSignIn::refreshConnections()
{
    if (!m_pending.empty()) {
        return;
    }
    m_pending = {allAgentProviders().begin(), allAgentProviders().end()};
    for (const AgentProvider provider : allAgentProviders()) {
        // Only a missing program goes back to checking; the others keep their last answer until
        // the new one arrives.
        if (m_connections[provider] == ConnectionState::missing) {
            setState(provider, ConnectionState::checking);
        }
        const auto program = CommandLineTools::find(programName(provider));
        if (!program) {
            setState(provider, ConnectionState::missing);
            m_pending.erase(provider);
            continue;
        }
        startProbe(provider, *program);
    }
    emit connectionsChanged();
}

void ProviderSignIn::startProbe(AgentProvider provider, const QString& program)
{
    probe(HubTask(*this, m_probes), provider, program);
}

// Static, with parameters taken by value: they live in the coroutine's frame across the co_await,
// during which the ProviderSignIn may be destroyed. The owner is therefore reached through the
// task, and only after the stale test.
QCoro::Task<> ProviderSignIn::probe(HubTask task, AgentProvider provider, QString program)
{
    // The runner asks the program to terminate at the time-out and kills its group after its grace.
    platform::ProcessRequest request(program, statusArguments(provider), CommandLineTools::environment(true), probeTimeout);
    const platform::ProcessResult result = co_await platform::ProcessRunner::run(std::move(request), task.token());  // trap 3
    if (!task.stale()) {
        task.owner<ProviderSignIn>().finishProbe(provider, provider == AgentProvider::codex ? codexState(result)
                                                                                            : claudeState(result));
    }
}

void ProviderSignIn::finishProbe(AgentProvider provider, ConnectionState state)
{
    setState(provider, state);
    // Erasing the last provider lets refreshConnections run again.
    m_pending.erase(provider);
    emit connectionsChanged();
}

void ProviderSignIn::connect(AgentProvider provider)
{
    if (!CommandLineTools::find(programName(provider))) {
        const bool opened = platform::openUrl(QUrl(gettingStartedURL(provider)));
        // Without a browser the install page never shows: the line says so after what to do.
        emit statusMessageChanged(QStringLiteral("Install ") + rawValue(provider) + QStringLiteral(", then refresh connections.") +
                                  (opened ? QString() : QLatin1Char(' ') + platform::openUrlFailure()));
        return;
    }
    // Emitted before the launch, so that a failure sentence from openTerminal replaces it. That
    // sentence is also why the returned status can be dropped.
    emit statusMessageChanged(QStringLiteral("Finish signing in in your browser. The connection updates automatically."));
    (void)openTerminal(signInCommand(provider), QStringLiteral("Connect ") + rawValue(provider));
    // Scheduling over a live ticket would leave two timers running, only one of which could still
    // be cancelled.
    stopRecheck();
    m_recheckTicks = 0;
    scheduleRecheck();
}

void ProviderSignIn::scheduleRecheck()
{
    m_recheckTicket = platform::Clock::shared().schedule(recheckPeriod, this, [this] {
        // Zeroed before the tick, because recheckTick may store a new ticket; when it does not,
        // isRechecking turns false.
        m_recheckTicket = 0;
        recheckTick();
    });
}

void ProviderSignIn::recheckTick()
{
    const bool onConnectionsPage = m_connectionsPageShown && m_connectionsPageShown();
    const bool settled = std::all_of(m_connections.begin(), m_connections.end(), [](const auto& entry) {
        return entry.second == ConnectionState::missing || entry.second == ConnectionState::subscription;
    });
    // The timer keeps running here, but the tick neither counts nor probes.
    if (!onConnectionsPage || settled) {
        scheduleRecheck();
        return;
    }
    // Counted even when refreshConnections returns early because a probe is still running. With a
    // tick every 3 seconds, 40 counted ticks make about 120 seconds; the 40th still refreshes but
    // schedules nothing more.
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

Status ProviderSignIn::openTerminal(const QStringList& command, const QString& name)
{
    Q_UNUSED(name)
    const auto fail = [this](const QString& reason) -> Status {
        const QString sentence = QStringLiteral("Could not open Terminal: ") + reason;
        emit statusMessageChanged(sentence);
        return Failure{QStringLiteral("Skelbrune.Terminal"), 1, sentence};
    };
    const Result<QString> folder = TerminalLauncher::scriptFolder();
    if (!folder) {
        return fail(folder.error());
    }
    // The script goes first because rmdir removes only an empty folder. After a failed write there
    // may be no file; that failed remove is ignored and the folder is still tried.
    const auto discard = [&folder](const QString& path) {
        QFile::remove(path);
        QDir().rmdir(*folder);
    };
    const QString path = *folder + QStringLiteral("/launch-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".command");
    if (const Status written = platform::AtomicFile::write(path, launchScript(command, path)); !written) {
        discard(path);
        return fail(written.error());
    }
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        discard(path);
        return fail(QStringLiteral("The launch script's permissions could not be set."));
    }
    const auto opened = TerminalLauncher::open(path);
    if (!opened) {
        discard(path);
        return fail(opened.error());
    }
    return Done{};
}

QString ProviderSignIn::shellQuoted(const QString& text)
{
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so each quote closes them, adds an escaped
    // quote and opens them again: it's becomes 'it'\''s'. Empty text becomes '', which is still an
    // argument.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QByteArray ProviderSignIn::launchScript(const QStringList& command, const QString& path)
{
    QStringList words;
    for (const QString& word : command) {
        words.append(shellQuoted(word));
    }
    // The order matters: PATH must be set before a bare name such as codex is looked up, and the
    // provider variables unset before the command would inherit them. The command runs without
    // exec, so bash goes on to the prompt whatever the exit status, and read waits for Return. For
    // a Codex sign-in the command line is 'codex' 'login'.
    const QStringList lines = {
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("export PATH=") + shellQuoted(CommandLineTools::folders().join(QLatin1Char(':'))) +
            QStringLiteral(":\"$PATH\""),
        // bash has the file open already; nothing is left behind once the window closes.
        QStringLiteral("rm -f -- ") + shellQuoted(path) + QStringLiteral("; rmdir -- ")
            + shellQuoted(QFileInfo(path).path()) + QStringLiteral(" 2>/dev/null"),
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
