/*
 * Polls the saved SSH machines in one endless coroutine, and checks or changes a single machine on
 * request. Each cycle lists the machines, fills a Cycle with what is already known, replaces the
 * rows of each enabled machine that answers, and publishes the result in one go, partly here and
 * partly on the hub. The coroutines are static and may outlive this object, so the polling ones
 * reach it only through the task, after checking that it isn't stale, while the others get copies
 * of what they need. The loop's own handle stops it; the wake handle only cuts a wait short.
 */
#include "actions/SavedMachines.h"

#include "hub/HerdrAgentList.h"
#include "hub/HerdrClient.h"
#include "hub/HerdrClientRun.h"
#include "hub/HubTask.h"
#include "model/HerdrProtocol.h"
#include "model/SavedMachineList.h"

#include <algorithm>

namespace {

const QString changedOrDisabled =
    QStringLiteral("The saved SSH destination changed or was disabled. Reopen its current agent before sending.");

// Compares only what decides where a message would arrive. Whether the machine is enabled is not
// looked at, so callers test that themselves.
bool sameDestination(const HerdrMachine& a, const HerdrMachine& b)
{
    return a.id == b.id && a.target == b.target && a.session == b.session;
}

QStringList listArguments() { return {QStringLiteral("machine"), QStringLiteral("list"), QStringLiteral("--json")}; }

// Wraps a known outcome as a task, so that changeMachine can refuse without being a coroutine and
// without keeping references to its arguments.
QCoro::Task<Status> finished(Status status) { co_return status; }

QString changeWord(SavedMachines::Change change)
{
    switch (change) {
    case SavedMachines::Change::pause:
        return QStringLiteral("disable");
    case SavedMachines::Change::resume:
        return QStringLiteral("enable");
    case SavedMachines::Change::remove:
        return QStringLiteral("remove");
    }
    return {};
}

} // namespace

// The cycle's working copies, published together at its end.
struct SavedMachines::Cycle {
    QList<HerdrMachine> machines;
    QSet<QString> connected;
    QHash<QString, QString> errors;
    QList<HerdrAgent> remote;
    // Which record was left out of an otherwise good list. Empty after a clean list, which clears
    // the earlier error on publishing.
    std::optional<QString> listNote;
};

SavedMachines::SavedMachines(HerdrClient& hub, QObject* parent) : QObject(parent), m_hub(hub) {}

SavedMachines::~SavedMachines()
{
    // The loop is cancelled before its wait, so whenever the wait returns, the loop finds its task
    // stale and ends.
    platform::cancelAndClear(m_machineTask);
    platform::cancelAndClear(m_machineWake);
}

void SavedMachines::startMachineDiscovery()
{
    // The handle stays set until the destructor, so a second loop can't start beside the first.
    if (m_machineTask) {
        return;
    }
    m_machineTask = platform::TaskHandle();
    loop(HubTask(*this, *m_machineTask));
}

void SavedMachines::refreshMachines()
{
    // Set before the wait is cut short. A cycle already running is not interrupted; nextWait sees
    // the new deadline when it ends. Each call moves the deadline to 300 seconds from now.
    m_machineFastUntil = platform::now().addSecs(fastSpan.count());
    if (m_machineWake) {
        m_machineWake->cancel();
    }
}

QCoro::Task<Status> SavedMachines::validateMachine(const HerdrAgent& agent) const
{
    // Everything is read now: the coroutine must not reach back into this object.
    return validate(agent.machine, agent.machine ? m_hub.resolveExecutable() : std::nullopt);
}

QCoro::Task<Status> SavedMachines::changeMachine(Change change, const QString& id) const
{
    if (!HerdrProtocol::isSafeIdentifier(id)) {
        return finished(HerdrProtocol::failure(QStringLiteral("That saved machine's id can't be passed to Herdr.")));
    }
    const std::optional<QString> program = m_hub.resolveExecutable();
    if (!program) {
        return finished(HerdrProtocol::failure(QStringLiteral("Herdr is unavailable.")));
    }
    // Change::pause with id "box" runs "machine disable box".
    return runChange(*program, {QStringLiteral("machine"), changeWord(change), id});
}

QCoro::Task<Status> SavedMachines::runChange(QString program, QStringList arguments)
{
    const Result<QByteArray> reply = co_await HerdrClientRun::run(std::move(program), std::move(arguments), changeTimeout);
    if (!reply) {
        co_return reply.failure();
    }
    co_return Done{};
}

QCoro::Task<Status> SavedMachines::validate(std::optional<HerdrMachine> machine, std::optional<QString> program)
{
    if (!machine) {
        co_return Done{};
    }
    if (!program) {
        co_return HerdrProtocol::failure(QStringLiteral("Herdr is unavailable."));
    }
    const QStringList arguments = listArguments();
    const Result<QByteArray> reply = co_await HerdrClientRun::run(*program, arguments, listTimeout);
    if (!reply) {
        co_return reply.failure();
    }
    const Result<SavedMachineList::Listing> listed = SavedMachineList::read(*reply);
    if (!listed) {
        co_return listed.failure();
    }
    const QList<HerdrMachine>& machines = listed->machines;
    // A machine that is listed but disabled counts as missing, so nothing is sent to it.
    const bool present = std::any_of(machines.cbegin(), machines.cend(), [&](const HerdrMachine& entry) {
        return entry.enabled && sameDestination(entry, *machine);
    });
    if (!present) {
        co_return HerdrProtocol::failure(changedOrDisabled);
    }
    co_return Done{};
}

QCoro::Task<> SavedMachines::loop(HubTask task)
{
    for (;;) {
        if (task.stale()) {
            break;
        }
        // Awaited into a local: GCC 12 coroutine trap 2, see the async idiom in docs/architecture.md.
        const bool goOn = co_await runCycle(task);
        if (!goOn || task.stale()) {
            break;
        }
        auto& self = task.owner<SavedMachines>();
        emit self.cycleFinished();
        // A slot of cycleFinished may have cancelled the task or deleted the owner, so `self`
        // can't be used before this check.
        if (task.stale()) {
            break;
        }
        // Each wait gets a new handle, because one cancelled by refreshMachines would end later
        // waits at once too. The local copy keeps the handle usable while the owner may disappear
        // during the sleep.
        self.m_machineWake = platform::TaskHandle();
        const platform::TaskHandle wake = *self.m_machineWake;
        // A cancelled wait (refreshMachines, teardown) ends at once; the checks above sort them out.
        (void)co_await wake.sleep(self.nextWait());
    }
    task.markFinished();
}

QCoro::Task<bool> SavedMachines::runCycle(HubTask task)
{
    const std::optional<QString> program = task.owner<SavedMachines>().m_hub.resolveExecutable();
    // Without a program the cycle publishes nothing and leaves the last state standing; true keeps
    // the loop going, so a Herdr installed later is found.
    if (!program) {
        co_return true;
    }
    const QStringList arguments = listArguments();
    const Result<QByteArray> reply = co_await HerdrClientRun::run(*program, arguments, listTimeout);
    if (task.stale()) {
        co_return false;
    }
    // A failed run and an unreadable reply become the same kind of failure, handled once below.
    const Result<SavedMachineList::Listing> listing =
        reply ? SavedMachineList::read(*reply) : Result<SavedMachineList::Listing>(reply.failure());
    if (!listing) {
        task.owner<SavedMachines>().publishListFailure(listing.error());
        co_return true;
    }
    const QList<HerdrMachine> listed = listing->machines;

    // Taken after the listing has arrived, so it starts from the hub's state of now and not from
    // before the wait.
    Cycle cycle = task.owner<SavedMachines>().prepare(listed);
    if (listing->skipped) {
        cycle.listNote = QStringLiteral("A saved SSH machine was left out: ") + *listing->skipped;
    }
    for (const HerdrMachine& machine : listed) {
        if (!machine.enabled) {
            continue;
        }
        const HerdrAgentList::Place place{machine.session, machine};
        const Result<QList<HerdrAgent>> rows = co_await HerdrAgentList::list(*program, place, agentListTimeout);
        // Checked after every agent list, as the owner may have gone while that machine was being
        // asked.
        if (task.stale()) {
            co_return false;
        }
        if (rows) {
            // The old rows go before the new ones are added, or each cycle would list the
            // machine's agents once more. An empty answer thus clears them.
            cycle.remote.removeIf([&](const HerdrAgent& agent) { return agent.machine->id == machine.id; });
            cycle.remote.append(*rows);
            cycle.connected.insert(machine.id);
            cycle.errors.remove(machine.id);
        } else {
            // The machine's earlier rows stay: a passing network fault should not empty the list.
            cycle.connected.remove(machine.id);
            cycle.errors.insert(machine.id, rows.error());
        }
    }
    task.owner<SavedMachines>().publish(cycle);
    co_return true;
}

// Builds the state a cycle starts from, so that machines which fail to answer keep their earlier
// rows. Rows survive only if their machine is still enabled with the same id, target and session:
// one whose target was edited keeps its id but loses its old agents.
SavedMachines::Cycle SavedMachines::prepare(const QList<HerdrMachine>& listed) const
{
    Cycle cycle;
    cycle.machines = listed;
    cycle.errors = m_machineErrors;
    QList<HerdrMachine> enabled;
    for (const HerdrMachine& machine : listed) {
        if (machine.enabled) {
            enabled.append(machine);
            if (m_hub.connectedMachines().contains(machine.id)) {
                cycle.connected.insert(machine.id);
            }
        }
    }
    for (const HerdrAgent& agent : m_hub.remoteAgents()) {
        const bool kept = agent.machine && std::any_of(enabled.cbegin(), enabled.cend(), [&](const HerdrMachine& m) {
                              return sameDestination(m, *agent.machine);
                          });
        if (kept) {
            cycle.remote.append(agent);
        }
    }
    return cycle;
}

// The selection is reconciled last, when the hub already holds the new agents and connected
// machines. Unchanged agents are not set again.
void SavedMachines::publish(const Cycle& cycle)
{
    assign(m_machines, cycle.machines, &SavedMachines::machinesChanged);
    assign(m_machineListError, cycle.listNote, &SavedMachines::machineListErrorChanged);
    if (m_hub.remoteAgents() != cycle.remote) {
        m_hub.setRemoteAgents(cycle.remote);
    }
    m_hub.setConnectedMachines(cycle.connected);
    assign(m_machineErrors, cycle.errors, &SavedMachines::machineErrorsChanged);
    m_hub.reconcileSelection();
}

// Only the connected set is emptied. The machines, their errors and the remote agents stay from
// the last good cycle, so an enabled machine among them keeps the polling fast.
void SavedMachines::publishListFailure(const QString& description)
{
    m_hub.setConnectedMachines({});
    assign(m_machineListError, std::optional<QString>(QStringLiteral("Saved SSH machines unavailable: ") + description),
           &SavedMachines::machineListErrorChanged);
}

// With no machine enabled and refreshMachines called at 12:00, waits are 8 seconds until 12:05 and
// 60 from then on.
platform::Millis SavedMachines::nextWait() const
{
    const bool anyEnabled =
        std::any_of(m_machines.cbegin(), m_machines.cend(), [](const HerdrMachine& machine) { return machine.enabled; });
    const bool asked = m_machineFastUntil && platform::now() < *m_machineFastUntil;
    return (anyEnabled || asked) ? platform::Millis(fastPeriod) : platform::Millis(slowPeriod);
}
