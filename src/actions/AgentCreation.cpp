/*
 * Starts an agent in a new Herdr pane, locally or on a saved machine, links a chosen history file
 * to an agent, and resumes an ended outside conversation inside Herdr. create claims the one
 * creation slot, and launch then runs the steps in a fixed order: target, duplicates, machine
 * probe, integration, workspace, start. The first failing step ends the launch. chooseTarget fills
 * in the target and session that later steps build their command lines from. Steps that wait test
 * task.stale() before they go on. A migration first checks that the old process has ended and then
 * takes the same path through createAgent.
 */
#include "actions/AgentCreation.h"

#include "actions/MachineAccess.h"
#include "hub/AgentTitles.h"
#include "hub/HerdrAgentList.h"
#include "hub/HerdrClient.h"
#include "hub/HerdrClientRun.h"
#include "hub/HubTask.h"
#include "local_agents/AgentTranscript.h"
#include "model/AgentProvider.h"
#include "model/ConversationReference.h"
#include "model/HerdrIntegration.h"
#include "model/HerdrProtocol.h"
#include "model/HerdrProvider.h"
#include "model/SavedMachineList.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <functional>

namespace {

using HerdrProtocol::failure;

const char* const notReady = "Install and connect Herdr before creating an agent.";

// "skelbrune-" and the first 12 characters of a new UUID in lower case.
QString agentName()
{
    // The cut falls inside the second group: "1b4e28ba-2fa1-…" gives "1b4e28ba-2fa", which is
    // eleven hex digits and one hyphen.
    constexpr qsizetype length = 12;
    return QStringLiteral("skelbrune-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().left(length);
}

// A label is a value, never an option: one beginning with "-" is glued to its option.
QStringList labelArguments(const QString& label)
{
    // For example "-fix" becomes the single argument "--label=-fix", while "fix login" stays a
    // separate argument after "--label".
    if (label.startsWith(QLatin1Char('-'))) {
        return {QStringLiteral("--label=") + label};
    }
    return {QStringLiteral("--label"), label};
}

// An integration missing from the list counts as not current, so it gets installed like an
// outdated one.
bool hasCurrent(const QList<HerdrIntegration>& status, const QString& integration)
{
    return std::any_of(status.cbegin(), status.cend(), [&](const HerdrIntegration& entry) {
        return entry.id == integration && entry.isCurrent();
    });
}

// Both provider and conversation must match; the same id under another provider is no duplicate.
bool runsConversation(const QList<HerdrAgent>& agents, const QString& provider, const QString& id)
{
    return std::any_of(agents.cbegin(), agents.cend(), [&](const HerdrAgent& agent) {
        return agent.provider == provider && HerdrProtocol::sameConversation(agent.transcriptReference, id, provider);
    });
}

// The system can give a pid to a new process later, so the start time is joined to it: two
// processes that both had pid 4711 still differ.
QString processIdentity(const ExternalProcess& process)
{
    return QString::number(process.pid) + QLatin1Char(':') + process.started;
}

// Sets the creation flag back when the creation ends, however it ends.
class ClaimRelease {
public:
    explicit ClaimRelease(HubTask task, std::function<void(AgentCreation&)> release)
        : m_task(std::move(task)), m_release(std::move(release))
    {
    }
    ~ClaimRelease()
    {
        // The coroutine may end after its owner is gone; then there is no flag left to set back.
        if (AgentCreation* owner = m_task.existingOwner<AgentCreation>()) {
            m_release(*owner);
        }
    }
    // A copy would release the claim a second time, and the first release could come while the
    // creation still runs.
    ClaimRelease(const ClaimRelease&) = delete;
    ClaimRelease& operator=(const ClaimRelease&) = delete;

private:
    HubTask m_task;
    std::function<void(AgentCreation&)> m_release;
};

} // namespace

// The working values of one creation.
struct AgentCreation::Creation {
    Request request;
    HerdrProvider provider;
    QString program;            // the local herdr
    QStringList target;         // "--session" and the session, or "--machine" and the machine's id
    // Names the place whose agents are listed and whose rows are replaced: the local session, or
    // the one set on the machine.
    QString session;
    // Worked out before launch begins and put last on the "agent start" command line.
    QStringList resumeArguments;
};

AgentCreation::AgentCreation(HerdrClient& hub, EventSink& events, QObject* parent)
    : QObject(parent), m_hub(hub), m_events(events)
{
}

AgentCreation::~AgentCreation() = default;

QCoro::Task<Result<HerdrAgent>> AgentCreation::createAgent(Request request)
{
    return create(HubTask(*this, platform::TaskHandle()), std::move(request));
}

QCoro::Task<Result<HerdrAgent>> AgentCreation::create(HubTask task, Request request)
{
    AgentCreation* const self = task.existingOwner<AgentCreation>();
    // Recorded before the checks below, so refused attempts are counted too.
    self->m_events.record(QStringLiteral("agent_started"), {{QStringLiteral("agent"), EventSink::agentName(request.provider)},
                                                            {QStringLiteral("remote"), request.machine.has_value()},
                                                            {QStringLiteral("resumed"), request.resumeID.has_value()}});
    const std::optional<HerdrProvider> provider = HerdrProvider::find(request.provider);
    const std::optional<QString> program = self->m_hub.resolveExecutable();
    // A creation already running is refused with the same text as an unknown or unlaunchable
    // provider or an absent herdr program.
    if (self->m_creatingAgent || !provider || !provider->launchable || !program) {
        co_return failure(notReady);
    }
    // Tested and claimed with no wait in between.
    self->setCreatingAgent(true);
    // The error of an earlier attempt is cleared only once this one holds the claim; a refused
    // attempt leaves it as it was.
    self->setLaunchError(std::nullopt);
    // Built only after the claim is taken. Were it made before the test above, a refused second
    // call would clear the flag of the creation still running.
    const ClaimRelease release(task, [](AgentCreation& owner) { owner.setCreatingAgent(false); });

    // Checked before any workspace is made, so a conversation id that gives no arguments leaves
    // nothing behind in Herdr.
    const Result<QStringList> resume = HerdrProtocol::resumeArguments(request.provider, request.resumeID);
    if (!resume) {
        co_return resume.failure();
    }
    // Named first: GCC 12 coroutine trap 1, see the async idiom in docs/architecture.md.
    Creation creation{std::move(request), *provider, *program, {}, {}, *resume};
    // Awaited here instead of handing the task on, so that `release` lives until the launch has
    // ended.
    co_return co_await launch(task, std::move(creation));
}

// `creation` lives in this coroutine's frame, which outlasts every step awaited here. That is why
// the steps can take it by reference.
QCoro::Task<Result<HerdrAgent>> AgentCreation::launch(HubTask task, Creation creation)
{
    // Must come first: it alone fills in target and session, which are empty until then.
    const Status target = co_await chooseTarget(task, creation);
    if (!target) {
        co_return target.failure();
    }
    const Status unique = co_await checkDuplicates(task, creation);
    if (!unique) {
        co_return unique.failure();
    }
    const Status probed = co_await probeMachine(task, creation);
    if (!probed) {
        co_return probed.failure();
    }
    const Status integrated = co_await ensureIntegration(task, creation);
    if (!integrated) {
        co_return integrated.failure();
    }
    // Up to here no workspace has been made. If a later step fails, the workspace stays, since no
    // step removes it.
    const Result<QString> pane = co_await createWorkspace(task, creation);
    if (!pane) {
        co_return pane.failure();
    }
    co_return co_await startAndDetect(task, creation, *pane);
}

// Locally: refuses a conversation that still runs in an outside terminal, then takes the session new
// agents go into. On a saved machine: the machine must still be listed unchanged and enabled.
QCoro::Task<Status> AgentCreation::chooseTarget(HubTask task, Creation& creation)
{
    AgentCreation* const self = task.existingOwner<AgentCreation>();
    const Request& request = creation.request;
    // A creation on a machine ends inside this branch, so the scan of outside terminals and
    // ensureSession below concern local creations only.
    if (request.machine) {
        const QStringList arguments{QStringLiteral("machine"), QStringLiteral("list"), QStringLiteral("--json")};
        const Result<QByteArray> reply = co_await HerdrClientRun::run(creation.program, arguments, listTimeout);
        if (task.stale()) {
            co_return cancelledFailure();
        }
        if (!reply) {
            co_return reply.failure();
        }
        const Result<SavedMachineList::Listing> machines = SavedMachineList::read(*reply);
        if (!machines) {
            co_return machines.failure();
        }
        if (!request.machine->enabled || !machines->machines.contains(*request.machine)) {
            co_return failure("The saved machine changed or is disabled. Refresh Connections.");
        }
        creation.target = QStringList{QStringLiteral("--machine"), request.machine->id};
        creation.session = request.machine->session;
        co_return Done{};
    }
    if (request.resumeID) {
        // Kept in a named local so that the callable, with whatever it holds, lives until the
        // awaited listing has ended.
        const HerdrClient::AgentListing scan = self->m_hub.scanExternal();
        const Result<QList<HerdrAgent>> outside = co_await scan();
        if (task.stale()) {
            co_return cancelledFailure();
        }
        if (!outside) {
            co_return outside.failure();
        }
        const bool conflict = std::any_of(outside->cbegin(), outside->cend(), [&](const HerdrAgent& agent) {
            // An outside agent with no transcript reference cannot be matched to a conversation,
            // so it does not block the resume.
            return agent.provider == request.provider && agent.transcriptReference
                   && HerdrProtocol::sameConversation(agent.transcriptReference, *request.resumeID, request.provider);
        });
        if (conflict) {
            co_return failure(
                "This conversation is still running externally. Stop it in its original terminal before resuming.");
        }
    }
    // Comes after the conflict test, so that a refused resume does not ask for a session.
    const Result<QString> session = co_await self->m_hub.ensureSession();
    if (task.stale()) {
        co_return cancelledFailure();
    }
    if (!session) {
        co_return session.failure();
    }
    creation.target = QStringList{QStringLiteral("--session"), *session};
    creation.session = *session;
    co_return Done{};
}

// With a conversation to resume: refuses when a Herdr pane already runs it (every running local session,
// or the one machine).
QCoro::Task<Status> AgentCreation::checkDuplicates(HubTask task, const Creation& creation)
{
    const Request& request = creation.request;
    // A new conversation cannot be running anywhere yet, so nothing is listed for it.
    if (!request.resumeID) {
        co_return Done{};
    }
    const Status alreadyRunning = failure("This conversation is already running in Herdr. Open its existing agent.");
    if (request.machine) {
        const HerdrAgentList::Place place{creation.session, request.machine};
        const Result<QList<HerdrAgent>> agents = co_await HerdrAgentList::list(creation.program, place, listTimeout);
        if (task.stale()) {
            co_return cancelledFailure();
        }
        if (!agents) {
            co_return agents.failure();
        }
        co_return runsConversation(*agents, request.provider, *request.resumeID) ? alreadyRunning : Status(Done{});
    }
    const QStringList listSessions{QStringLiteral("session"), QStringLiteral("list"), QStringLiteral("--json")};
    const Result<QByteArray> sessionReply = co_await HerdrClientRun::run(creation.program, listSessions, listTimeout);
    if (task.stale()) {
        co_return cancelledFailure();
    }
    if (!sessionReply) {
        co_return sessionReply.failure();
    }
    const Result<QStringList> sessions = HerdrProtocol::sessions(*sessionReply);
    if (!sessions) {
        co_return sessions.failure();
    }
    // The sessions are asked one after another, and the first match ends the search. No sessions
    // at all means no duplicate.
    for (const QString& session : *sessions) {
        const HerdrAgentList::Place place{session, std::nullopt};
        const Result<QList<HerdrAgent>> agents = co_await HerdrAgentList::list(creation.program, place, listTimeout);
        if (task.stale()) {
            co_return cancelledFailure();
        }
        // A session that cannot be listed refuses the resume, since the conversation might be
        // running in it.
        if (!agents) {
            co_return agents.failure();
        }
        if (runsConversation(*agents, request.provider, *request.resumeID)) {
            co_return alreadyRunning;
        }
    }
    co_return Done{};
}

// On a saved machine: its agent list must answer before anything is installed or created there.
QCoro::Task<Status> AgentCreation::probeMachine(HubTask task, const Creation& creation)
{
    const std::optional<HerdrMachine>& machine = creation.request.machine;
    if (!machine) {
        co_return Done{};
    }
    const HerdrAgentList::Place place{creation.session, machine};
    // Only the fact of an answer counts; the rows are dropped. A resume has already listed this
    // machine in checkDuplicates, but a new conversation reaches the machine's agent list here for
    // the first time.
    const Result<QList<HerdrAgent>> agents = co_await HerdrAgentList::list(creation.program, place, probeTimeout);
    if (task.stale()) {
        co_return cancelledFailure();
    }
    if (!agents) {
        co_return agents.failure();
    }
    co_return Done{};
}

// The program's Herdr integration must be current: installed once when it is not. On a saved machine
// the remote herdr is run over ssh.
QCoro::Task<Status> AgentCreation::ensureIntegration(HubTask task, const Creation& creation)
{
    AgentCreation* const self = task.existingOwner<AgentCreation>();
    // A provider that names no integration needs no check and no install.
    if (!creation.provider.integration) {
        co_return Done{};
    }
    const QString integration = *creation.provider.integration;
    const std::optional<HerdrMachine>& machine = creation.request.machine;
    // For a machine the program started is ssh, and the herdr command line becomes part of its
    // arguments. Locally herdr itself is run.
    const QString runner = machine ? self->m_ssh.ssh : creation.program;
    HerdrMachine::Access access;
    if (machine) {
        access = MachineAccess::read(*machine, self->m_ssh);
    }
    // Captures `machine` and `access` by reference, so `access` has to be filled in before the
    // first call. Both argument lists are built before the loop waits.
    const auto integrationArgs = [&](const QStringList& arguments) {
        return machine ? machine->remoteArguments(arguments, access) : arguments;
    };
    const QStringList statusArguments =
        integrationArgs(QStringList{QStringLiteral("integration"), QStringLiteral("status")});
    const QStringList installArguments =
        integrationArgs(QStringList{QStringLiteral("integration"), QStringLiteral("install"), integration});

    // Limits the loop to one install. An integration that is not current gives status, install,
    // status; if the second status still does not show it current, the creation fails instead of
    // installing again.
    bool installed = false;
    for (;;) {
        const Result<QByteArray> output = co_await HerdrClientRun::run(runner, statusArguments, statusTimeout);
        if (task.stale()) {
            co_return cancelledFailure();
        }
        if (!output) {
            co_return output.failure();
        }
        const Result<QList<HerdrIntegration>> status = HerdrIntegration::parse(*output);
        if (!status) {
            co_return status.failure();
        }
        if (hasCurrent(*status, integration)) {
            // Only the local status is published: a machine's status describes another computer
            // and would overwrite the local one.
            if (!machine) {
                self->m_hub.integrationSetup()->setIntegrations(*status);
            }
            co_return Done{};
        }
        if (installed) {
            co_return failure("The integration could not be verified. Check Connections before retrying.");
        }
        installed = true;
        // The reply is not judged here; the next status decides. An install that reports an error
        // but leaves the integration current therefore passes, and one that reports success
        // without effect does not.
        const Result<QByteArray> ignored = co_await HerdrClientRun::run(runner, installArguments, installTimeout);
        if (task.stale()) {
            co_return cancelledFailure();
        }
        (void)ignored;
    }
}

// Makes the workspace and returns its root pane.
QCoro::Task<Result<QString>> AgentCreation::createWorkspace(HubTask task, const Creation& creation)
{
    const Request& request = creation.request;
    // Absolute here too, so that no folder name can read as an option.
    const QString folder = request.machine ? request.remoteProjectPath.value_or(request.project)
                                           : QFileInfo(request.project).absoluteFilePath();
    if (request.machine && !HerdrMachine::absoluteRemotePath(folder)) {
        co_return failure("Enter an absolute project path on the remote machine.");
    }
    const QString title = request.title.trimmed();
    // cleanPath drops a trailing slash, after which fileName would be empty: "/home/me/app/"
    // becomes "/home/me/app" and gives the label "app". A title of blanks alone counts as no
    // title.
    const QString label = title.isEmpty() ? QFileInfo(QDir::cleanPath(request.project)).fileName() : title;
    // The target options precede the subcommand, as in "--session NAME workspace create --cwd
    // FOLDER".
    QStringList arguments = creation.target;
    arguments << QStringLiteral("workspace") << QStringLiteral("create") << QStringLiteral("--cwd") << folder
              << labelArguments(label) << QStringLiteral("--no-focus");
    const Result<QByteArray> reply = co_await HerdrClientRun::run(creation.program, arguments, workspaceTimeout);
    if (task.stale()) {
        co_return cancelledFailure();
    }
    if (!reply) {
        co_return reply.failure();
    }
    const Result<QJsonObject> result = HerdrProtocol::result(*reply);
    if (!result) {
        co_return result.failure();
    }
    // A reply without root_pane, or with something other than an object there, ends as an
    // undefined value and is refused by the test below.
    const QJsonValue root = result->value(QLatin1String("root_pane"));
    const QJsonValue pane = root.isObject() ? root.toObject().value(QLatin1String("pane_id")) : QJsonValue();
    // The id becomes an argument of the start command, so its form is checked before use. By now
    // the workspace exists, which the message says so that a retry does not blindly make another.
    if (!pane.isString() || !HerdrProtocol::isSafeIdentifier(pane.toString())) {
        co_return failure("Herdr created a workspace but did not return its pane identity. Check Connections "
                          "before retrying.");
    }
    co_return pane.toString();
}

// Starts the agent in `pane` once, then looks for it in the fresh agent list.
QCoro::Task<Result<HerdrAgent>> AgentCreation::startAndDetect(HubTask task, const Creation& creation,
                                                             QString pane)
{
    AgentCreation* const self = task.existingOwner<AgentCreation>();
    const Request& request = creation.request;
    QStringList start = creation.target;
    start << QStringLiteral("agent") << QStringLiteral("start") << agentName() << QStringLiteral("--kind")
          << request.provider << QStringLiteral("--pane") << pane << QStringLiteral("--timeout")
          << QStringLiteral("30000") << creation.resumeArguments;
    const Result<QByteArray> started = co_await HerdrClientRun::run(creation.program, start, startTimeout);
    if (task.stale()) {
        co_return cancelledFailure();
    }
    // A failed start is remembered, not returned, because the agent may be running all the same.
    // If the command times out but the list shows the agent in the pane, the creation succeeds and
    // this text is dropped; otherwise it explains the failure.
    std::optional<QString> launchFailure;
    if (!started) {
        launchFailure = started.error();
    } else if (const Result<QJsonObject> reply = HerdrProtocol::result(*started); !reply) {
        launchFailure = reply.error();
    }

    const HerdrAgentList::Place place{creation.session, request.machine};
    const Result<QList<HerdrAgent>> agents = co_await HerdrAgentList::list(creation.program, place, listTimeout);
    if (task.stale()) {
        co_return cancelledFailure();
    }
    // Without a list it cannot be told whether the agent started, so the listing's error is
    // returned even when the start command failed as well.
    if (!agents) {
        co_return agents.failure();
    }
    // A local agent can be created while the hub is not active; it is connected now that the
    // session has answered.
    if (!request.machine && !self->m_hub.active()) {
        self->m_hub.connect();
    }
    // Both pane and provider must match: a pane that still shows no agent, or a different one,
    // does not count as started.
    const auto found = std::find_if(agents->cbegin(), agents->cend(), [&](const HerdrAgent& agent) {
        return agent.paneID == pane && agent.provider == request.provider;
    });
    if (found == agents->cend()) {
        co_return HerdrProtocol::failure(QStringLiteral("The new Herdr pane ") + pane + QStringLiteral(" needs attention. ")
                                         + launchFailure.value_or(QStringLiteral("Agent not detected yet."))
                                         + QStringLiteral(" The launch was not retried."));
    }
    // The hub's rows change only once the new agent has been found; the failures above leave them
    // as they were.
    self->publishCreated(creation, *agents, *found);
    co_return *found;
}

// Only the rows of the one session (or machine) are replaced; the title is kept for the new row.
void AgentCreation::publishCreated(const Creation& creation, const QList<HerdrAgent>& listed, const HerdrAgent& created)
{
    // The title first, so that the rows the new lists bring show it.
    if (!creation.request.title.trimmed().isEmpty()) {
        AgentTitles::store(created.id(), creation.request.title);
    }
    const std::optional<HerdrMachine>& machine = creation.request.machine;
    if (machine) {
        QList<HerdrAgent> remote = m_hub.remoteAgents();
        // The fresh list is complete for this machine, so its old rows go first, or they would
        // appear twice. With rows A1 and B1 and a list of A1 and A2 for machine A, the result is
        // B1, A1, A2.
        remote.removeIf([&](const HerdrAgent& agent) { return agent.machine && agent.machine->id == machine->id; });
        m_hub.setRemoteAgents(remote + listed);
    } else {
        QList<HerdrAgent> local = m_hub.agents();
        // The same replacement keyed by session: rows of other local sessions are kept, in front
        // of the new ones.
        local.removeIf([&](const HerdrAgent& agent) { return agent.session == creation.session; });
        m_hub.setAgents(local + listed);
    }
}

// ---- Linking ----

QCoro::Task<> AgentCreation::chooseConversation() { return link(HubTask(*this, platform::TaskHandle())); }

QCoro::Task<> AgentCreation::link(HubTask task)
{
    AgentCreation* const self = task.existingOwner<AgentCreation>();
    const std::optional<QString> selected = self->m_hub.selectedID();
    // With no selected agent or no file chooser set, the request ends quietly.
    if (!selected || !self->m_chooser) {
        co_return;
    }
    const QList<HerdrAgent> all = self->m_hub.inventory().all;
    const auto row = std::find_if(all.cbegin(), all.cend(), [&](const HerdrAgent& entry) { return entry.id() == *selected; });
    if (row == all.cend()) {
        co_return;
    }
    // A copy that stays valid while the dialog is open. The link goes to the agent selected when
    // the dialog opened, even if the selection changes meanwhile.
    const HerdrAgent agent = *row;
    const std::optional<QString> key = HerdrClient::manualLinkKey(agent);
    // Without a key there is nowhere to store a link for this agent, so no dialog is shown.
    if (!key) {
        co_return;
    }
    // Only the folder the dialog starts in; a file from elsewhere can still be chosen, and resolve
    // judges it afterwards.
    const QString history = mentionsProvider(agent.provider, AgentProvider::codex)
                                ? QStringLiteral("/.codex/sessions")
                                : QStringLiteral("/.claude/projects");
    platform::FileChooser::Request request{
        QString::fromUtf8("Link this agent\u2019s conversation"),
        QStringLiteral("Choose the exact session JSONL file for this terminal."),
        QDir::homePath() + history,
    };
    // Held here: the chooser may be replaced while it is open.
    const std::shared_ptr<platform::FileChooser> chooser = self->m_chooser;
    const std::optional<QString> chosen = co_await chooser->chooseFile(std::move(request));
    // A closed dialog gives no value and leaves an existing link untouched.
    if (task.stale() || !chosen) {
        co_return;
    }
    const Result<QString> resolved = AgentTranscript::resolve(*chosen, QStringLiteral("path"), agent.provider);
    if (!resolved) {
        // The notice belongs to the agent on show; another one may have been selected meanwhile.
        if (self->m_hub.selectedID() == agent.id()) {
            self->m_hub.setTranscriptNotice(resolved.error());
        }
        co_return;
    }
    // resolve serves here only as a check; the path is stored as the user chose it.
    SkelbrunePreferences::shared().setValue(*key, *chosen);
    // Invalidated before the refresh, so that the history is not looked up from rows built without
    // the new link.
    self->m_hub.invalidateInventory();
    self->m_hub.refreshHistory(agent);
}

// ---- Migration ----

QCoro::Task<Result<HerdrAgent>> AgentCreation::migrate(HerdrAgent agent, QString conversationID, QString project)
{
    return resumeMigrated(HubTask(*this, platform::TaskHandle()), std::move(agent), std::move(conversationID),
                          std::move(project));
}

QCoro::Task<Result<HerdrAgent>> AgentCreation::resumeMigrated(HubTask task, HerdrAgent agent,
                                                             QString conversationID, QString project)
{
    AgentCreation* const self = task.existingOwner<AgentCreation>();
    // Only an outside agent that Herdr does not own can be migrated, and only with a full
    // conversation UUID, so that the resume names one exact conversation.
    if (!agent.isExternal() || agent.herdrOwned || !ConversationReference::isUUID(conversationID)) {
        co_return failure("Connect Herdr to control this session, or select an exact conversation UUID.");
    }
    if (!QFileInfo(project).isDir()) {
        co_return failure("Choose an existing project folder.");
    }
    // Scanned afresh because `agent` is a copy from an earlier list, and its process may have
    // ended since.
    const HerdrClient::AgentListing scan = self->m_hub.scanExternal();
    const Result<QList<HerdrAgent>> outside = co_await scan();
    if (task.stale()) {
        co_return cancelledFailure();
    }
    if (!outside) {
        co_return outside.failure();
    }
    // The dereference rests on the isExternal() test above.
    const QString identity = processIdentity(*agent.externalProcess);
    const bool stillRunning = std::any_of(outside->cbegin(), outside->cend(), [&](const HerdrAgent& row) {
        return row.externalProcess && processIdentity(*row.externalProcess) == identity;
    });
    // The process is never ended from here. While the same pid with the same start time is still
    // listed, the migration is refused, and the user has to stop it first.
    if (stillRunning) {
        co_return failure("The original terminal is still running. Stop that agent yourself before resuming here.");
    }
    // The two empty values are the machine and the remote project path, so the conversation always
    // resumes locally.
    Request request{agent.provider, project, AgentTitles::shown(agent), conversationID, std::nullopt, std::nullopt};
    // Goes through the full creation, so chooseTarget scans the outside terminals again and also
    // refuses when a different process runs this conversation.
    co_return co_await self->createAgent(std::move(request));
}

// ---- Published state ----

void AgentCreation::setCreatingAgent(bool creating)
{
    // Setting the same value emits nothing, so listeners hear real changes only.
    if (m_creatingAgent == creating) {
        return;
    }
    // Stored before the signals, so that a slot reading the flag sees the new value. The specific
    // signal comes first, then the general one.
    m_creatingAgent = creating;
    emit creatingAgentChanged();
    emit changed();
}

void AgentCreation::setLaunchError(const std::optional<QString>& error)
{
    // Two empty values compare equal, so clearing an error that is not set stays silent.
    if (m_launchError == error) {
        return;
    }
    m_launchError = error;
    emit launchErrorChanged();
    emit changed();
}
