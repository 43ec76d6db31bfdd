/*
 * Carries out what the user asks of the selected agent: sending or queuing its draft, passing keys
 * or text to its terminal, or closing its pane. A plain method checks what is already known, marks
 * the agent as sending and starts a coroutine. Except for queuing, the coroutine lists the agents
 * again before it runs its command, because the row on display may be out of date. After a wait,
 * the hub is touched only once the task is known not to be stale. Each path that ends with a
 * current task takes the mark off again.
 */
#include "actions/AgentActions.h"

#include "actions/SavedMachines.h"
#include "bridges/CodexLive.h"
#include "hub/AgentSelection.h"
#include "hub/AgentTitles.h"
#include "hub/HerdrAgentList.h"
#include "hub/HerdrClient.h"
#include "hub/HerdrClientRun.h"
#include "hub/HerdrConnection.h"
#include "hub/HubTask.h"
#include "local_agents/AgentSends.h"
#include "local_agents/ExternalAgents.h"
#include "model/AgentProvider.h"
#include "model/ConversationReference.h"
#include "model/HerdrProtocol.h"
#include "model/TypedText.h"
#include "platform/Spawn.h"
#include "preferences/SkelbrunePreferences.h"

#include <QJsonArray>
#include <QStringDecoder>

#include <algorithm>

namespace {

using HerdrProtocol::failure;

// What a draft types into the agent, or nothing when it types nothing; a draft that cannot be typed says why.
std::optional<QString> typedDraft(AgentSends& sends, const QString& id, const QString& draft)
{
    const Result<QString> text = TypedText::of(draft);
    if (!text) {
        sends.setSendStatus(id, text.error());
        return std::nullopt;
    }
    if (text->trimmed().isEmpty()) {
        // The draft held something, but nothing typable was left of it, so the user is told. A
        // draft that was blank from the start ends quietly.
        if (!draft.trimmed().isEmpty()) {
            sends.setSendStatus(id, TypedText::nothingLeft());
        }
        return std::nullopt;
    }
    return *text;
}

// A message travels as one argument of a command line: one the system would not start is refused before
// anything runs, measured on the arguments as built.
bool fitsCommandLine(AgentSends& sends, const QString& id, const QStringList& arguments)
{
    // Each argument is measured by itself and in UTF-8 bytes, not characters: an "é" counts as
    // two.
    const bool fits = std::all_of(arguments.cbegin(), arguments.cend(), [](const QString& argument) {
        return argument.toUtf8().size() <= platform::longestArgument;
    });
    if (!fits) {
        sends.setSendStatus(id, HerdrProtocol::tooLongToSend(platform::longestArgument));
    }
    return fits;
}

// The "--" keeps a message that begins with a dash from being read as an option. The length check
// and the send both build their arguments here, so what is measured is what runs.
QStringList promptCommand(const HerdrAgent& agent, const QString& text)
{
    return agent.commandPrefix()
        + QStringList{QStringLiteral("agent"), QStringLiteral("prompt"), agent.paneID, QStringLiteral("--"), text};
}

const char* const notReadyForMessage = "This agent isn\u2019t ready for a new message. Use the terminal controls below.";
const char* const changedOrBusy = "Agent changed or is busy. Review its terminal before sending.";
const char* const setupMenu = "Codex is showing a setup menu, not its message prompt. Your draft is kept.";
const char* const unconfirmedDelivery =
    "Could not confirm delivery. Check the conversation before retrying; your draft is kept.";
// This line and the closure line below end in a space because the failure's own text is appended
// to them.
const char* const unconfirmedQueue =
    "Could not confirm queuing. Check the conversation before retrying; your draft is kept. ";
const char* const unconfirmedClosure = "Could not confirm closure. Check the refreshed list before retrying. ";
const char* const changedBeforeResponding = "The agent changed. Reopen it before responding.";
const char* const terminalChanged = "The terminal changed. Review the current options and try again.";

// The texts above are not all ASCII (one has a curly apostrophe), so they are decoded as UTF-8.
QString sentence(const char* text) { return QString::fromUtf8(text); }

// Fails on malformed bytes instead of quietly putting replacement characters into the text. Being
// stateless, the decoder also counts a character cut off at the end as an error, rather than
// holding it back for a next chunk.
Result<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this conversion to QString, so it must come before hasError() is
    // asked.
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return failure(HerdrProtocol::notUtf8);
    }
    return text;
}

// A prompt reads the screen with the verb "pane", terminal input with "agent". Both ask for the
// visible part as plain text.
QStringList screenRead(const HerdrAgent& agent, const char* verb)
{
    return agent.commandPrefix()
        + QStringList{QString::fromLatin1(verb), QStringLiteral("read"), agent.paneID, QStringLiteral("--source"),
                      QStringLiteral("visible"), QStringLiteral("--format"), QStringLiteral("text")};
}

} // namespace

// Tells whether a fresh listing still shows the terminal the user acted on. The pane's id alone is
// not enough, as the terminal behind it may differ by now. An agent missing from the listing gives
// false.
bool AgentActions::samePane(const std::optional<HerdrAgent>& listed, const HerdrAgent& agent, const QString& terminal,
                            bool compareProvider)
{
    return listed && listed->terminalID == terminal && (!compareProvider || listed->provider == agent.provider);
}

AgentActions::AgentActions(HerdrClient& hub, EventSink& events, QObject* parent)
    : QObject(parent), m_hub(hub), m_events(events)
{
}

// Each task started here is built on m_work, so this cancels what is still under way.
AgentActions::~AgentActions() { m_work.cancel(); }

QUuid AgentActions::generation() const { return m_hub.m_connection->generation(); }

// The generation is the one noted when the send began. If the connection has moved on to another
// since, the send belongs to the earlier one and must not continue.
bool AgentActions::stillCurrent(const HerdrAgent& agent, const QUuid& generation) const
{
    return this->generation() == generation && m_hub.agentConnected(agent);
}

// ---- Prompts ----

void AgentActions::sendPrompt()
{
    // Live Codex conversations are looked up first, so they win over a managed agent with the same
    // id. A selection found in neither list sends nothing.
    const std::optional<QString>& selected = m_hub.selectedID();
    for (const HerdrAgent& live : m_hub.codexAgents()) {
        if (selected && live.id() == *selected) {
            sendToCodex(live);
            return;
        }
    }
    if (!selected) {
        return;
    }
    if (const std::optional<HerdrAgent> agent = findByID(m_hub.managedAgents(), *selected)) {
        sendToHerdr(*agent);
    }
}

void AgentActions::sendToCodex(const HerdrAgent& live)
{
    AgentSends& sends = m_hub.sends();
    const QString id = live.id();
    if (!m_hub.codexRequests().connectedThreads().contains(live.paneID)) {
        sends.setSendStatus(id, QStringLiteral("Connecting conversation controls. Your draft is kept."));
        return;
    }
    const QString draft = m_hub.draftStore()->draft(id);
    // An agent already marked as sending is passed over, so a second press cannot queue the same
    // draft twice.
    if (sends.sendingIDs().contains(id) || draft.trimmed().isEmpty()) {
        return;
    }
    const std::optional<QString> text = typedDraft(sends, id, draft);
    if (!text) {
        return;
    }
    // Only the length is judged here. If the arguments cannot be built at all, the send goes on
    // and the outcome of the queue call is what gets reported.
    if (const Result<QStringList> arguments = CodexLive::queueArguments(live.paneID, *text);
        arguments && !fitsCommandLine(sends, id, *arguments)) {
        return;
    }
    sends.begin(id);
    sends.setSendStatus(id, QStringLiteral("Queuing\u2026"));
    queue(HubTask(m_hub, m_work), live, draft, *text);
}

// The parameters are taken by value because the coroutine can outlast the caller's own variables.
QCoro::Task<> AgentActions::queue(HubTask task, HerdrAgent live, QString draft, QString text)
{
    const Status queued = co_await CodexLive::queue(live.paneID, text, task.token());
    if (task.stale()) {
        co_return;
    }
    HerdrClient& hub = task.hub();
    const QString id = live.id();
    if (queued) {
        // The draft is cleared only if it is still the one that was queued. If "fix it" was sent
        // and the user has since typed "fix it and test", the longer text stays.
        if (hub.draftStore()->draft(id) == draft) {
            hub.draftStore()->setDraft(id, QString());
        }
        hub.sends().setSentStatus(id, QStringLiteral("Queued in the existing Codex session."));
        // Codex may hold the queue (after an interrupted turn): the hub looks at it from the next listing.
        hub.watchCodexQueue(live.paneID);
    } else if (queued.failure().kind == FailureKind::notStarted) {
        // The program did not start, so the user can be told that nothing went out. Any other
        // failure leaves open whether the message arrived, and the line below says so.
        hub.sends().setSendStatus(id, HerdrProtocol::nothingSent(queued.error()));
    } else {
        hub.sends().setSendStatus(id, sentence(unconfirmedQueue) + queued.error());
    }
    hub.sends().end(id);
}

void AgentActions::sendToHerdr(const HerdrAgent& agent)
{
    AgentSends& sends = m_hub.sends();
    const QString id = agent.id();
    if (!m_hub.agentConnected(agent) || sends.sendingIDs().contains(id)) {
        return;
    }
    const std::optional<QString> program = m_hub.resolveExecutable();
    const QString draft = m_hub.draftStore()->draft(id);
    if (!program || draft.trimmed().isEmpty()) {
        return;
    }
    const std::optional<QString> text = typedDraft(sends, id, draft);
    if (!text) {
        return;
    }
    // A missing terminal id counts as not ready, even when the agent's state would allow a
    // message.
    if (!isReady(agent.agentState()) || !agent.terminalID) {
        sends.setSendStatus(id, sentence(notReadyForMessage));
        return;
    }
    if (!fitsCommandLine(sends, id, promptCommand(agent, *text))) {
        return;
    }
    sends.begin(id);
    sends.setSendStatus(id, QStringLiteral("Sending\u2026"));
    // The generation is read now, before the first wait, so that the coroutine can tell a later
    // connection from this one.
    prompt(HubTask(m_hub, m_work), agent, *program, generation(), draft, *text);
}

// Delivers the draft in three waits: list the agent again, read its screen, then run the prompt
// command. A refusal at either of the first two leaves the draft as it was, since it is cleared
// only after an acknowledged send.
QCoro::Task<> AgentActions::prompt(HubTask task, HerdrAgent agent, QString program, QUuid generation, QString draft,
                                   QString text)
{
    const QString id = agent.id();
    // Drop: the task ends without a new status line; fail: the line, then the mark goes.
    const auto drop = [&task, &id] { task.hub().sends().end(id); };
    const auto fail = [&task, &id](const QString& line) {
        task.hub().sends().setSendStatus(id, line);
        task.hub().sends().end(id);
    };

    const Result<std::optional<HerdrAgent>> listed = co_await relist(task, agent, program);
    if (task.stale()) {
        co_return;
    }
    if (!listed) {
        fail(listed.error());
        co_return;
    }
    AgentActions& self = *task.hub().m_actions;
    if (!self.stillCurrent(agent, generation)) {
        drop();
        co_return;
    }
    // The decision rests on the fresh listing, not on the row held since the button was pressed.
    if (!HerdrProtocol::canPrompt(*listed, agent)) {
        fail(sentence(changedOrBusy));
        co_return;
    }

    const Result<QString> screen = co_await readScreen(task, program, screenRead(agent, "pane"));
    if (task.stale()) {
        co_return;
    }
    if (!screen) {
        fail(screen.error());
        co_return;
    }
    // On these screens Codex is not at its message prompt, so the text would land in a menu. The
    // screen is put on display if the agent is still selected, to let the user see what is in the
    // way.
    if (HerdrProtocol::isHookManager(*screen) || screen->contains(QLatin1String("Hooks need review"))
        || screen->contains(QLatin1String("Background server has incompatible"))) {
        if (task.hub().selectedID() == id) {
            task.hub().m_selection->showScreen(*screen);
        }
        fail(sentence(setupMenu));
        co_return;
    }
    // Reading the screen took time, so the connection is checked again. The selection must be
    // unchanged too: a user who has moved to another agent ends the send here.
    if (!self.stillCurrent(agent, generation) || task.hub().selectedID() != id) {
        drop();
        co_return;
    }

    const QStringList command = promptCommand(agent, text);
    const Result<QByteArray> reply = co_await HerdrClientRun::run(program, command, commandTimeout, task.token());
    if (task.stale()) {
        co_return;
    }
    if (!reply && reply.failure().kind == FailureKind::notStarted) {
        fail(HerdrProtocol::nothingSent(reply.error()));
        co_return;
    }
    const Result<QJsonObject> acknowledgement =
        reply ? HerdrProtocol::result(*reply) : Result<QJsonObject>(reply.failure());
    // Only a reply of the type "agent_prompted" counts as delivered. A time-out, an error or
    // another reply may come after the message has arrived, so the draft is kept and the user is
    // asked to look first.
    if (!acknowledgement || acknowledgement->value(QLatin1String("type")).toString() != QLatin1String("agent_prompted")) {
        fail(sentence(unconfirmedDelivery));
        co_return;
    }
    DraftStore& drafts = *task.hub().draftStore();
    if (drafts.draft(id) == draft) {
        drafts.setDraft(id, QString());
    }
    task.hub().sends().setSentStatus(id, QStringLiteral("Sent to ") + AgentTitles::shown(agent));
    task.hub().sends().end(id);
}

// Finds the terminal row that shows a live Codex conversation. The row's own transcript reference
// is used, or else the link stored in the preferences. It is reduced to a conversation id and
// compared with the live row's paneID, which holds such an id. The first match wins.
std::optional<HerdrAgent> AgentActions::codexTerminal(const HerdrAgent& live) const
{
    const QList<HerdrAgent> candidates = m_hub.agents() + m_hub.externalAgents();
    for (const HerdrAgent& candidate : candidates) {
        if (providerOfProgram(candidate.provider) != AgentProvider::codex) {
            continue;
        }
        std::optional<QString> reference = candidate.transcriptReference;
        if (!reference) {
            if (const std::optional<QString> key = HerdrClient::manualLinkKey(candidate)) {
                const QVariant stored = SkelbrunePreferences::shared().value(*key);
                // A stored value of another type is passed over rather than converted into a
                // string that could look like a reference.
                if (stored.typeId() == QMetaType::QString) {
                    reference = stored.toString();
                }
            }
        }
        if (!reference) {
            continue;
        }
        const std::optional<QString> key = ConversationReference::id(*reference);
        if (key && *key == live.paneID) {
            return candidate;
        }
    }
    return std::nullopt;
}

// ---- Keys and text ----

bool AgentActions::isTerminalKey(const QString& key)
{
    static const QStringList keys{QStringLiteral("up"),    QStringLiteral("down"),  QStringLiteral("left"),
                                  QStringLiteral("right"), QStringLiteral("enter"), QStringLiteral("esc"),
                                  QStringLiteral("tab"),   QStringLiteral("space"), QStringLiteral("backspace"),
                                  QStringLiteral("ctrl+c")};
    return keys.contains(key);
}

// Accepts text of 1 to textLimit bytes in UTF-8 without control or format characters. Line feed,
// tab and escape are thus refused and can go only as named keys. A zero-width joiner is a format
// character, so an emoji built with one is refused as well.
bool AgentActions::isTerminalText(const QString& text)
{
    if (text.isEmpty() || text.toUtf8().size() > textLimit) {
        return false;
    }
    // Whole code points are tested, because a character outside the basic plane is two units in a
    // QString and neither half has the character's category.
    const QList<uint> codePoints = text.toUcs4();
    return std::none_of(codePoints.cbegin(), codePoints.cend(), [](uint point) {
        const QChar::Category category = QChar::category(char32_t(point));
        return category == QChar::Other_Control || category == QChar::Other_Format;
    });
}

void AgentActions::sendTerminalKey(const QString& key) { sendTerminalInput(key, QString()); }

void AgentActions::sendTerminalText(const QString& text) { sendTerminalInput(std::nullopt, text); }

// A set key means a key press and the text is ignored; without a key the text is sent.
void AgentActions::sendTerminalInput(const std::optional<QString>& key, const QString& text)
{
    if (key ? !isTerminalKey(*key) : !isTerminalText(text)) {
        return;
    }
    if (!m_hub.hasManagedConnection() || !m_hub.selectedID()) {
        return;
    }
    const std::optional<HerdrAgent> agent = findByID(m_hub.managedAgents(), *m_hub.selectedID());
    if (!agent || !agent->terminalID || !m_hub.agentConnected(agent)
        || m_hub.sends().sendingIDs().contains(agent->id())) {
        return;
    }
    const std::optional<QString> program = m_hub.resolveExecutable();
    // With no output on display there is nothing to compare the terminal with later, so no input
    // is accepted.
    if (!program || m_hub.visibleOutput().isEmpty()) {
        return;
    }
    m_hub.sends().begin(agent->id());
    // The output on display is kept as the screen the user was answering.
    input(HubTask(m_hub, m_work),
          Input{*agent, *agent->terminalID, *program, m_hub.visibleOutput(), generation(), key, text});
}

QCoro::Task<> AgentActions::input(HubTask task, Input input)
{
    const HerdrAgent& agent = input.agent;
    const QString id = agent.id();
    const auto fail = [&task, &id](const QString& line) {
        task.hub().sends().setStatus(id, line);
        task.hub().sends().end(id);
    };
    // This is asked before the send and again after it. The check for a connected agent is added
    // only before the send, where it decides whether input may go out.
    const auto current = [&task, &input, &id] {
        return task.hub().m_actions->generation() == input.generation && task.hub().selectedID() == id;
    };

    const Result<std::optional<HerdrAgent>> listed = co_await relist(task, agent, input.program);
    if (task.stale()) {
        co_return;
    }
    if (!listed) {
        fail(listed.error());
        co_return;
    }
    if (!samePane(*listed, agent, input.terminal, true)) {
        fail(sentence(changedBeforeResponding));
        co_return;
    }
    const Result<QString> screen = co_await readScreen(task, input.program, screenRead(agent, "agent"));
    if (task.stale()) {
        co_return;
    }
    if (!screen) {
        fail(screen.error());
        co_return;
    }
    if (!current() || !task.hub().agentConnected(agent)) {
        task.hub().sends().end(id);
        co_return;
    }
    // The two texts must match exactly. An "enter" meant for one menu option could otherwise
    // confirm another that has appeared since, so on a difference the new screen is shown and
    // nothing is sent.
    if (*screen != input.expectedScreen) {
        task.hub().m_selection->showScreen(*screen);
        fail(sentence(terminalChanged));
        co_return;
    }

    // Keys and text use different commands. Only free text needs the "--", since a key has already
    // been matched against the fixed list.
    const QStringList command = input.key
        ? agent.commandPrefix() + QStringList{QStringLiteral("agent"), QStringLiteral("send-keys"), agent.paneID, *input.key}
        : agent.commandPrefix()
              + QStringList{QStringLiteral("pane"), QStringLiteral("send-text"), agent.paneID, QStringLiteral("--"),
                            input.text};
    const Result<QByteArray> reply = co_await HerdrClientRun::run(input.program, command, commandTimeout, task.token());
    if (task.stale()) {
        co_return;
    }
    const Result<QJsonObject> sent = reply ? HerdrProtocol::result(*reply) : Result<QJsonObject>(reply.failure());
    if (!sent) {
        fail(sent.error());
        co_return;
    }
    // Set before the screen is read again, so the user learns of the send without waiting for that
    // read.
    task.hub().sends().setPassingStatus(id, QStringLiteral("Input sent."));

    const Result<QString> after = co_await readScreen(task, input.program, screenRead(agent, "agent"));
    if (task.stale()) {
        co_return;
    }
    if (!after) {
        // The input reached the pane: say so, so that it is not sent twice.
        fail(QStringLiteral("Input sent, but the terminal could not be read again: ") + after.error());
        co_return;
    }
    // If the user has selected another agent meanwhile, this screen must not replace the one now
    // on display.
    if (current()) {
        task.hub().m_selection->showScreen(*after);
    }
    task.hub().sends().end(id);
}

// ---- Shared steps ----

QCoro::Task<Result<std::optional<HerdrAgent>>> AgentActions::relist(HubTask task, HerdrAgent agent, QString program)
{
    const Status valid = co_await task.hub().savedMachines()->validateMachine(agent);
    if (task.stale()) {
        // This empty value does not mean that the agent is gone: the callers test for a stale task
        // before they look at the result.
        co_return std::optional<HerdrAgent>{};
    }
    if (!valid) {
        co_return valid.failure();
    }
    const HerdrAgentList::Place place = HerdrAgentList::Place::of(agent);
    const Result<QList<HerdrAgent>> listed = co_await HerdrAgentList::list(program, place, commandTimeout, task.token());
    if (!listed) {
        co_return listed.failure();
    }
    // An agent no longer listed gives a success without a value, which callers can tell from a
    // listing that failed.
    co_return findByID(*listed, agent.id());
}

QCoro::Task<Result<QString>> AgentActions::readScreen(HubTask task, QString program, QStringList command)
{
    const Result<QByteArray> reply = co_await HerdrClientRun::run(program, command, commandTimeout, task.token());
    if (!reply) {
        co_return reply.failure();
    }
    co_return strictUtf8(*reply);
}

// ---- Closing ----

void AgentActions::closeSelectedAgent()
{
    if (!m_hub.selectedID()) {
        return;
    }
    const std::optional<HerdrAgent> agent = findByID(m_hub.managedAgents(), *m_hub.selectedID());
    if (!agent || !agent->terminalID || !m_hub.agentConnected(agent)
        || m_hub.sends().sendingIDs().contains(agent->id())) {
        return;
    }
    const std::optional<QString> program = m_hub.resolveExecutable();
    if (!program) {
        return;
    }
    // The mark shared with prompts and input keeps either from starting while the pane is being
    // closed.
    m_hub.sends().begin(agent->id());
    close(HubTask(m_hub, m_work), *agent, *agent->terminalID, *program);
}

QCoro::Task<> AgentActions::close(HubTask task, HerdrAgent agent, QString terminal, QString program)
{
    const QString id = agent.id();
    // A refresh is asked for because the pane may have closed even though no good reply came back.
    const auto fail = [&task, &id](const QString& description) {
        task.hub().sends().setStatus(id, sentence(unconfirmedClosure) + description);
        task.hub().requestRefresh();
        task.hub().sends().end(id);
    };
    const Result<std::optional<HerdrAgent>> listed = co_await relist(task, agent, program);
    if (task.stale()) {
        co_return;
    }
    if (!listed) {
        fail(listed.error());
        co_return;
    }
    // The close command names only the pane, so its terminal and provider are compared first. A
    // pane that now holds something else stays open.
    if (!samePane(*listed, agent, terminal, true)) {
        fail(QStringLiteral("The agent changed. Nothing was closed."));
        co_return;
    }
    const QStringList command =
        agent.commandPrefix() + QStringList{QStringLiteral("pane"), QStringLiteral("close"), agent.paneID};
    const Result<QByteArray> reply = co_await HerdrClientRun::run(program, command, commandTimeout, task.token());
    if (task.stale()) {
        co_return;
    }
    const Result<QJsonObject> closed = reply ? HerdrProtocol::result(*reply) : Result<QJsonObject>(reply.failure());
    if (!closed) {
        fail(closed.error());
        co_return;
    }
    HerdrClient& hub = task.hub();
    // The rows are taken by value, so removal works on a copy and the hub's lists change only
    // through its setters.
    const auto without = [&id](QList<HerdrAgent> rows) {
        rows.removeIf([&id](const HerdrAgent& row) { return row.id() == id; });
        return rows;
    };
    // The row leaves both lists at once instead of staying until the refresh below. The signal
    // comes after that, so its receivers no longer find the agent there.
    hub.setAgents(without(hub.agents()));
    hub.setRemoteAgents(without(hub.remoteAgents()));
    hub.m_selection->forgetClosed(id);
    emit hub.actions().closed(id);
    hub.requestRefresh();
    hub.sends().end(id);
}
