/*
 * Keeps a child process attached to one agent's terminal and passes bytes both ways. start()
 * begins a loop that calls connect() when no child is set; connect() checks that the machine and
 * agent still exist, and launch() starts the child and wires its signals. Its output goes through
 * receive() to feed(), and the first valid frame marks the session connected, which opens the way
 * for records back. A cancelled m_child makes late signals count for nothing, and a null m_process
 * is what lets the loop try again.
 */
#include "terminal_session/TerminalSession.h"

#include "actions/MachineAccess.h"
#include "hub/CommandLineTools.h"
#include "hub/HerdrAgentList.h"
#include "hub/HerdrClient.h"
#include "hub/HerdrClientRun.h"
#include "hub/HubTask.h"
#include "model/HerdrMachine.h"
#include "model/HerdrProtocol.h"
#include "model/SavedMachineList.h"
#include "platform/StreamingProcess.h"

namespace {

constexpr qsizetype stderrLimit = 16'000;
constexpr std::chrono::seconds machineListTimeout{8};
constexpr std::chrono::seconds agentListTimeout{12};
const QByteArray kPasteStart("\x1b[200~");
const QByteArray kPasteEnd("\x1b[201~");

// Outside the coroutines: GCC 12 coroutine trap 5, see the async idiom in docs/architecture.md.
Failure noTerminal() { return HerdrProtocol::failure(QStringLiteral("No controllable terminal is linked.")); }
Failure machineChanged()
{
    return HerdrProtocol::failure(QStringLiteral("The saved SSH machine changed or is disabled."));
}
Failure agentGone()
{
    return HerdrProtocol::failure(
        QStringLiteral("The original agent is no longer in this terminal. Reopen it from Your agents."));
}
QStringList machineList() { return {QStringLiteral("machine"), QStringLiteral("list"), QStringLiteral("--json")}; }

} // namespace

TerminalSession::TerminalSession(HerdrClient& hub, HerdrAgent agent, Settings settings, QObject* parent)
    : QObject(parent), m_hub(&hub), m_agent(std::move(agent)), m_settings(std::move(settings)),
      m_status(QStringLiteral("Connecting…"))
{
}

TerminalSession::~TerminalSession() { stop(); }

void TerminalSession::start()
{
    stop();
    m_stopped = false;
    platform::TaskHandle task;
    // Kept as well as handed to the loop, so that stop() can cancel the loop through it; m_stopped
    // must be false by now, because the coroutine starts at once and checks it.
    m_retry = task;
    loop(HubTask(*this, task));
}

void TerminalSession::stop()
{
    m_stopped = true;
    platform::cancelAndClear(m_retry);
    // The release must precede dropConnection(), which clears m_connected: write() sends nothing
    // without it.
    write(HerdrTerminalProtocol::release());
    dropConnection();
}

bool TerminalSession::gone(const HubTask& task)
{
    // stale() comes first, as the owner may be touched only while it still exists.
    return task.stale() || !task.owner<TerminalSession>().m_hub || task.owner<TerminalSession>().m_stopped;
}

// A static coroutine holding its own HubTask, so no `this` can dangle across an await. A failed
// attempt and a lost child are both retried after the sleep: with the default 4000 ms, a child
// that dies one second into a sleep leaves about three seconds before the next attempt.
QCoro::Task<> TerminalSession::loop(HubTask task)
{
    for (;;) {
        if (gone(task)) {
            co_return;
        }
        if (!task.owner<TerminalSession>().m_process) {
            const std::optional<Failure> failed = co_await connect(task);
            if (task.stale() || task.owner<TerminalSession>().m_stopped) {
                co_return;
            }
            if (failed) {
                task.owner<TerminalSession>().setStatus(failed->message + QStringLiteral(" Rechecking connection…"));
            }
        }
        const platform::Millis interval = task.owner<TerminalSession>().m_settings.interval;
        const bool goOn = co_await task.sleep(interval);  // trap 2
        if (!goOn) {
            co_return;
        }
    }
}

// Repeats the checks for each attempt, since machine and agent may have changed while no child
// ran. A failure returned here becomes the status, and the loop tries again later.
QCoro::Task<std::optional<Failure>> TerminalSession::connect(HubTask task)
{
    // Copied: the session may be gone after any await below.
    const TerminalSession& self = task.owner<TerminalSession>();
    const HerdrAgent agent = self.m_agent;
    const std::optional<QString> herdr =
        self.m_settings.herdr ? self.m_settings.herdr : self.m_hub->resolveExecutable();
    // A terminal id that could be read as an option never reaches a command line.
    if (!herdr || !agent.terminalID || !HerdrProtocol::isSafeIdentifier(*agent.terminalID) || agent.isExternal()
        || agent.isCodexLive()) {
        co_return noTerminal();
    }
    if (agent.machine) {
        const Result<QByteArray> reply =
            co_await HerdrClientRun::run(*herdr, machineList(),
                                      machineListTimeout, task.token());
        if (gone(task)) {
            co_return std::nullopt;
        }
        if (!reply) {
            co_return reply.failure();
        }
        const Result<SavedMachineList::Listing> machines = SavedMachineList::read(reply.value());
        if (!machines) {
            co_return machines.failure();
        }
        if (!machines->machines.contains(*agent.machine) || !agent.machine->enabled) {
            co_return machineChanged();
        }
    }
    const HerdrAgentList::Place place = HerdrAgentList::Place::of(agent);
    const Result<QList<HerdrAgent>> agents = co_await HerdrAgentList::list(*herdr, place, agentListTimeout, task.token());
    if (gone(task)) {
        co_return std::nullopt;
    }
    if (!agents) {
        co_return agents.failure();
    }
    // All three must match: a terminal that now runs another provider's agent counts as gone.
    const bool present = std::any_of(agents->begin(), agents->end(), [&](const HerdrAgent& listed) {
        return listed.id() == agent.id() && listed.terminalID == agent.terminalID && listed.provider == agent.provider;
    });
    if (!present) {
        co_return agentGone();
    }
    // No await lies between the last gone() and this call, so the owner still exists.
    co_return task.owner<TerminalSession>().launch(*herdr);
}

std::optional<Failure> TerminalSession::launch(const QString& herdr)
{
    const HerdrAgent& agent = m_agent;
    // The buffers are emptied so that half a line or an old error from the last child cannot mix
    // with the new one's output.
    m_child.cancel();
    m_buffer.clear();
    m_stderr.clear();
    setConnected(false);
    m_receiving = true;
    emit cleared();
    m_receiving = false;

    QString program = herdr;
    QStringList arguments;
    if (agent.machine) {
        program = m_settings.ssh.ssh;
        const Result<QStringList> stream = agent.machine->streamArguments(
            *agent.terminalID, m_columns, m_rows, MachineAccess::read(*agent.machine, m_settings.ssh));
        if (!stream) {
            return stream.failure();
        }
        arguments = stream.value();
    } else {
        // The size goes on the command line, so a resize made while no child ran is not lost: 120
        // by 40 becomes --cols 120 --rows 40.
        arguments = agent.commandPrefix()
                    + QStringList{QStringLiteral("terminal"), QStringLiteral("session"), QStringLiteral("control"),
                                  *agent.terminalID,          QStringLiteral("--cols"),    QString::number(m_columns),
                                  QStringLiteral("--rows"),   QString::number(m_rows)};
    }
    const Result<platform::StreamingProcess*> launched =
        platform::StreamingProcess::launch(program, arguments, CommandLineTools::environment(false));
    if (!launched) {
        return launched.failure();
    }
    platform::StreamingProcess* process = launched.value();
    // Whatever ends this child's connection cancels its handle: nothing more of it counts.
    m_child = platform::TaskHandle();
    // The handlers capture their own copy because m_child is replaced on the next launch; a late
    // signal from this child then finds its copy cancelled.
    const platform::TaskHandle child = m_child;
    QObject::connect(process, &platform::StreamingProcess::output, this,
                     [this, child](const QByteArray& chunk) { receive(chunk, child); });
    QObject::connect(process, &platform::StreamingProcess::errorOutput, this, [this, child](const QByteArray& chunk) {
        if (!child.isCancelled()) {
            // With 15,990 bytes kept, 10 more are taken; at the limit left(0) adds nothing.
            m_stderr.append(chunk.left(stderrLimit - m_stderr.size()));
        }
    });
    QObject::connect(process, &platform::StreamingProcess::exited, this, [this, child] { childExited(child); });
    QObject::connect(process, &platform::StreamingProcess::writeFailed, this, [this, child] {
        if (!child.isCancelled()) {
            setStatus(QStringLiteral("Could not confirm terminal input. Input was not retried."));
            dropConnection();
        }
    });
    m_process = process;
    setStatus(QStringLiteral("Connecting to ") + (agent.machine ? agent.machine->label : QStringLiteral("this computer"))
              + QStringLiteral("…"));
    return std::nullopt;
}

void TerminalSession::receive(const QByteArray& chunk, const platform::TaskHandle& child)
{
    if (child.isCancelled() || m_stopped || chunk.isEmpty()) {
        return;
    }
    if (!m_buffer.append(chunk)) {
        setStatus(QStringLiteral("Terminal frame exceeded its limit."));
        dropConnection();
        return;
    }
    // A chunk may end inside a line; the rest waits in m_buffer for the next one.
    while (const std::optional<QByteArray> line = m_buffer.takeLine()) {
        const Result<QByteArray> frame = HerdrTerminalProtocol::frame(*line);
        if (!frame) {
            setStatus(frame.error());
            dropConnection();
            return;
        }
        // The first valid frame, not the launch, makes the session connected. When later frames
        // find both values already set, the setters emit nothing.
        setConnected(true);
        setStatus(QStringLiteral("Connected · type directly below"));
        feed(frame.value());
        if (child.isCancelled()) {
            return;  // something the feed set off ended the connection
        }
    }
}

// The loop does the reconnecting: this leaves m_process null, which its next round looks for. The
// handle is cancelled and the signals cut so that anything still arriving from this child is
// ignored.
void TerminalSession::childExited(const platform::TaskHandle& child)
{
    if (child.isCancelled() || m_stopped) {
        return;
    }
    setConnected(false);
    m_child.cancel();  // nothing more of this child counts
    if (m_process) {
        m_process->disconnect(this);
        m_process->end();
    }
    m_process = nullptr;
    const QString errors = QString::fromUtf8(m_stderr).trimmed();
    setStatus((m_stderr.isEmpty() ? QStringLiteral("Connection interrupted.") : errors)
              + QStringLiteral(" Reconnecting to the same terminal…"));
}

void TerminalSession::feed(const QByteArray& bytes)
{
    // The flag covers direct connections alone; a queued receiver would run after it is cleared,
    // and its answers would be sent as typing.
    m_receiving = true;
    emit output(bytes);
    m_receiving = false;
}

void TerminalSession::send(const QByteArray& bytes)
{
    // Oversized input is dropped here without a status, so paste() checks the size itself first.
    if (!m_connected || m_receiving || bytes.size() > HerdrTerminalProtocol::inputLimit) {
        return;
    }
    enqueue(HerdrTerminalProtocol::input(bytes));
}

void TerminalSession::paste(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // An end marker inside the text would close the paste early, and the rest would arrive as if
    // typed.
    if (utf8.contains(kPasteEnd)) {
        setStatus(QStringLiteral("Clipboard contains a terminal paste delimiter. Paste plain text instead."));
        return;
    }
    const QByteArray bracketed = kPasteStart + utf8 + kPasteEnd;
    // The twelve bytes of the two markers count towards the limit.
    if (bracketed.size() > HerdrTerminalProtocol::inputLimit) {
        // Never split and never dropped without a word.
        setStatus(QStringLiteral("The clipboard text is too large to paste. Paste at most 1,000,000 bytes at a time."));
        return;
    }
    send(bracketed);
}

void TerminalSession::resize(int columns, int rows)
{
    if (!HerdrTerminalProtocol::validSize(columns) || !HerdrTerminalProtocol::validSize(rows)
        || (columns == m_columns && rows == m_rows)) {
        return;
    }
    m_columns = columns;
    m_rows = rows;
    write(HerdrTerminalProtocol::resize(columns, rows));
}

void TerminalSession::scroll(const QString& direction) { write(HerdrTerminalProtocol::scroll(direction)); }

void TerminalSession::mouse(const QString& action, int column, int row, int modifiers)
{
    write(HerdrTerminalProtocol::mouse(action, column, row, modifiers));
}

void TerminalSession::write(const QByteArray& line)
{
    if (m_connected) {
        enqueue(line);
    }
}

void TerminalSession::enqueue(const QByteArray& line)
{
    if (m_process) {
        m_process->write(line);
    }
}

void TerminalSession::dropConnection()
{
    // Cancelled first, because setConnected() emits and its receivers may call back in; they may
    // even stop the session, hence the test of m_process after it. Cutting the signals before
    // end() keeps this exit out of childExited(), so the caller's status stands.
    m_child.cancel();
    setConnected(false);
    if (m_process) {
        m_process->disconnect(this);
        m_process->end();
    }
    m_process = nullptr;
}

void TerminalSession::setStatus(const QString& status)
{
    if (status != m_status) {
        m_status = status;
        emit statusChanged(m_status);
    }
}

void TerminalSession::setConnected(bool connected)
{
    if (connected != m_connected) {
        // Stored before the signal, so that a receiver reading connected() sees the new value.
        m_connected = connected;
        emit connectedChanged(m_connected);
    }
}

bool TerminalSession::running() const { return m_process != nullptr; }
