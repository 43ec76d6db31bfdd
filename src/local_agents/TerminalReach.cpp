#include "local_agents/TerminalReach.h"

#include "local_agents/ExternalAgents.h"
#include "model/HerdrProtocol.h"
#include "platform/TerminalMode.h"

#include <QHash>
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

// Whether a process the agent started, in its terminal's foreground group, reads that terminal: a program it
// opened there, which would take the keys.
bool opensProgram(const platform::ProcessInfo& agent, const platform::ProcessTable& table)
{
    const auto all = table.list();
    if (!all) {
        return false;
    }
    QHash<int, int> parents;
    for (const platform::ProcessInfo& process : *all) {
        parents.insert(process.pid, process.parent);
    }
    const auto descends = [&](int pid) {
        // Bounded: ids read at different moments may form a loop.
        for (qsizetype step = 0; step < parents.size() && pid > 1; ++step) {
            pid = parents.value(pid);
            if (pid == agent.pid) {
                return true;
            }
        }
        return false;
    };
    const auto readsTerminal = [&](int pid) { return table.standardInputTerminal(pid) == agent.ttyDevice; };
    // A process forked that has not yet started a program of its own still runs its parent's: the agent's
    // tools pass through that state, with the agent's input, before they take their own.
    const auto copyOfParent = [&](const platform::ProcessInfo& process) {
        const auto file = table.executableFile(process.pid);
        const QStringList arguments = table.arguments(process.pid);
        return file && !arguments.isEmpty() && file == table.executableFile(process.parent)
            && arguments == table.arguments(process.parent);
    };
    for (const platform::ProcessInfo& process : *all) {
        if (process.pid == agent.pid || process.zombie || process.processGroup != agent.terminalGroup
            || !descends(process.pid)) {
            continue;
        }
        // Read in this order, a copy seen before and after its input is a copy throughout; one that started
        // its program meanwhile has the input it keeps, read once more.
        const bool copyBefore = copyOfParent(process);
        if (!readsTerminal(process.pid)) {
            continue;
        }
        if (!copyBefore) {
            return true;
        }
        if (!copyOfParent(process)) {
            if (readsTerminal(process.pid)) {
                return true;
            }
            continue;
        }
        // A copy reading the terminal as its parent does is its parent, judged as itself; one that took the
        // terminal its parent does not read gave it to the program it starts.
        if (!readsTerminal(process.parent)) {
            return true;
        }
    }
    return false;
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
    if (info->terminalGroup <= 0 || info->processGroup != info->terminalGroup) {
        return Hold::background;
    }
    if (opensProgram(*info, table)) {
        return Hold::programOpen;
    }
    // A terminal that gathers lines and echoes them shows what is typed as if the agent had taken it, and hands
    // it on to whoever reads next: a quitting agent's shell.
    const auto mode = platform::terminalMode(table.terminalPath(info->ttyDevice));
    return mode && mode->readsKeys() ? Hold::agent : Hold::notReadingKeys;
}

bool suspended(const ExternalProcess& process, const platform::ProcessTable& table)
{
    const auto info = table.info(process.pid);
    return isListed(process, info) && info->stopped;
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
    case Hold::programOpen:
        return HerdrProtocol::failure(QStringLiteral("The agent has a program open in %1, such as a pager or an editor, so "
                                                     "%2: that program would have read it. Close it there")
                                              .arg(where(host), nothing)
                                          + next,
                                      FailureKind::terminalNotHeld);
    case Hold::notReadingKeys:
        return HerdrProtocol::failure(QStringLiteral("The agent isn't reading keys now, so %2 in %1: it may be quitting, "
                                                     "or its terminal waits for a whole line. Look at it there")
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
    case Hold::programOpen:
        sentence = QStringLiteral("The agent opened a program in %1 after the message was typed, so Enter wasn't "
                                  "pressed; check its input line there once the program is closed.");
        break;
    case Hold::notReadingKeys:
        sentence = QStringLiteral("The agent stopped reading keys after the message was typed, so Enter wasn't pressed; "
                                  "the text may still stand in %1.");
        break;
    }
    return HerdrProtocol::failure(sentence.arg(where(host)) + QStringLiteral(" Your draft is kept."),
                                  FailureKind::unconfirmed);
}

} // namespace TerminalReach
