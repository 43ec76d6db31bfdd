#include "local_agents/TerminalReach.h"

#include "local_agents/ExternalAgents.h"
#include "model/HerdrProtocol.h"

#include <QStringList>

namespace TerminalReach {

namespace {

// "its tmux pane", "its Ghostty tab".
QString where(TerminalHost host) { return QStringLiteral("its %1 %2").arg(terminalHostName(host), place(host)); }

} // namespace

namespace {

// Whether `info`, read of the listed agent's pid, is still that process: alive and started when it was.
template <typename Info>
bool isListed(const ExternalProcess& process, const Info& info)
{
    if (!info || info->zombie) {
        return false;
    }
    const QDateTime started = ExternalAgents::startDate(process.started);
    return started.isValid() && started.toSecsSinceEpoch() == info->startSeconds;
}

} // namespace

bool sameProcess(const ExternalProcess& process, const platform::ProcessTable& table)
{
    return isListed(process, table.info(process.pid));
}

Hold hold(const ExternalProcess& process, const platform::ProcessTable& table)
{
    // One reading for all of it: the process it is about is the one whose start time matched.
    const auto info = table.info(process.pid);
    if (!isListed(process, info)) {
        return Hold::gone;
    }
    if (info->stopped) {
        return Hold::suspended;
    }
    // The terminal hands what is typed to its foreground group alone; a shell that took it back reads it.
    return info->terminalGroup > 0 && info->processGroup == info->terminalGroup ? Hold::agent : Hold::background;
}

QString place(TerminalHost host) { return host == TerminalHost::tmux ? QStringLiteral("pane") : QStringLiteral("tab"); }

Failure couldNotType(TerminalHost host, const QString& reply)
{
    const QStringList lines = reply.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString last;
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->trimmed().isEmpty()) {
            last = *it;
            break;
        }
    }
    return HerdrProtocol::failure(QStringLiteral("Couldn't type into %1: %2")
                                      .arg(terminalHostName(host), last.isEmpty() ? QStringLiteral("unknown error") : last));
}

Failure notFound(TerminalHost host)
{
    return HerdrProtocol::failure(
        QStringLiteral("Couldn't find this agent's %1 %2, so nothing was sent.").arg(terminalHostName(host), place(host)),
        FailureKind::placeNotFound);
}

Failure notHeld(Hold hold, TerminalHost host, bool reply)
{
    const QString next = reply ? QStringLiteral(", then send again; your draft is kept.") : QStringLiteral(", then try again.");
    const QString nothing = reply ? QStringLiteral("nothing was typed") : QStringLiteral("no key was pressed");
    switch (hold) {
    case Hold::agent:
    case Hold::gone:
        break;
    case Hold::suspended:
        return HerdrProtocol::failure(QStringLiteral("The agent is suspended in %1, so %2: its shell would have read it. "
                                                     "Resume the agent there")
                                              .arg(where(host), nothing)
                                          + next,
                                      FailureKind::terminalNotHeld);
    case Hold::background:
        return HerdrProtocol::failure(QStringLiteral("The agent no longer holds the terminal of %1, so %2. Bring it to the "
                                                     "foreground there")
                                              .arg(where(host), nothing)
                                          + next,
                                      FailureKind::terminalNotHeld);
    }
    return notFound(host);
}

Failure enterWithheld(Hold hold, TerminalHost host)
{
    QString sentence;
    switch (hold) {
    case Hold::agent:
    case Hold::gone:
        sentence = QStringLiteral("The agent ended after the message was typed, so Enter wasn't pressed; the text may "
                                  "still stand in its shell's line in %1.");
        break;
    case Hold::suspended:
        sentence = QStringLiteral("The agent was suspended after the message was typed, so Enter wasn't pressed; check "
                                  "%1 once it runs again.");
        break;
    case Hold::background:
        sentence = QStringLiteral("The agent lost the terminal of %1 after the message was typed, so Enter wasn't "
                                  "pressed; check its input line there.");
        break;
    }
    return HerdrProtocol::failure(sentence.arg(where(host)) + QStringLiteral(" Your draft is kept."),
                                  FailureKind::unconfirmed);
}

} // namespace TerminalReach
