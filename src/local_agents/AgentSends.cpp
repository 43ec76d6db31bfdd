/*
 * Tracks which keys have an action in flight and shows one status line per key, and types replies
 * into outside terminals. sendExternal screens the text and starts the coroutine reply(), which
 * waits for the typing, records the outcome for the next try, sets the final line and ends the
 * action. Every new line goes through setStatus, which first drops whatever timer, draft copy or
 * activity baseline belonged to the old line; the more specific setters add their own afterwards.
 * Lines then leave by timer, by a changed draft or by agent activity.
 */
#include "local_agents/AgentSends.h"

#include "hub/HubTask.h"
#include "local_agents/ExternalTerminalInput.h"
#include "local_agents/TmuxDelivery.h"
#include "model/TypedText.h"

#include <QJsonObject>

struct AgentSends::LastTries {
    QHash<QString, TmuxDelivery::Earlier> byDraft;

    [[nodiscard]] std::optional<TmuxDelivery::Earlier> of(const QString& draftKey) const
    {
        const auto found = byDraft.constFind(draftKey);
        return found != byDraft.constEnd() ? std::optional<TmuxDelivery::Earlier>(*found) : std::nullopt;
    }

    // Keeps or forgets what a try under `draftKey` did, by its outcome.
    void note(const QString& draftKey, const QString& text, const ExternalTerminalInput::Replied& typed)
    {
        // A success carries no failure to read, so `other` stands in and the first branch below
        // handles it.
        const FailureKind kind = typed.outcome ? FailureKind::other : typed.outcome.failure().kind;
        const bool unsure =
            kind == FailureKind::unconfirmed || kind == FailureKind::keysTaken || kind == FailureKind::unconfirmedSubmit;
        if (typed.outcome || kind == FailureKind::paneChanged) {
            // Sent, or the line said why nothing was typed: the next Send is a first try.
            byDraft.remove(draftKey);
        } else if (unsure && typed.before) {
            // An unsure try is stored only when it brings its `before` state along; without one,
            // an older entry under the key stays.
            byDraft.insert(draftKey,
                           {text, kind == FailureKind::unconfirmedSubmit, *typed.before, kind == FailureKind::keysTaken});
        }
        // Anything else typed nothing: what the last try left stays as it was.
    }
};

AgentSends::AgentSends(DraftStore* drafts, EventSink& events, QObject* parent)
    : QObject(parent), m_events(events), m_drafts(drafts), m_lastTries(std::make_unique<LastTries>())
{
    connect(m_drafts, &DraftStore::draftsChanged, this, &AgentSends::dropOutdatedLines);
}

// reply() checks for a stale task after its wait, before it touches this object again.
AgentSends::~AgentSends() { m_work.cancel(); }

bool AgentSends::begin(const QString& key)
{
    if (m_sendingIDs.contains(key)) {
        return false;
    }
    keepLine(key);  // a new action: its own line comes
    m_sendingIDs.insert(key);
    emit sendingIDsChanged();
    return true;
}

void AgentSends::end(const QString& key)
{
    if (m_sendingIDs.remove(key)) {
        emit sendingIDsChanged();
    }
    // A passing line set while the action ran has no timer yet; its four seconds start here.
    letPass(key);
}

// The old line's bookkeeping goes even when the text is equal, so a repeated line doesn't inherit
// an earlier expiry. Setters that add bookkeeping must do so after this call, or it would be
// wiped.
void AgentSends::setStatus(const QString& key, const QString& line)
{
    keepLine(key);
    m_draftSpokenOf.remove(key);
    if (const auto sent = m_sentLines.constFind(key); sent != m_sentLines.constEnd() && sent->ends) {
        platform::Clock::shared().cancel(*sent->ends);
    }
    m_sentLines.remove(key);
    const auto existing = m_sendStatus.constFind(key);
    if (existing != m_sendStatus.constEnd() && *existing == line) {
        return;
    }
    m_sendStatus.insert(key, line);
    emit sendStatusChanged();
}

void AgentSends::setSendStatus(const QString& key, const QString& line)
{
    setStatus(key, line);
    m_draftSpokenOf.insert(key, m_drafts->draft(key));
}

// The cards and state at this moment are the baseline noteActivity compares with. With no activity
// known the baseline is empty, so the first card seen later ends the line.
void AgentSends::setSentStatus(const QString& key, const QString& line)
{
    setSendStatus(key, line);
    const std::optional<Activity> now = m_activity ? m_activity(key) : std::nullopt;
    SentLine sent;
    if (now) {
        sent.sawWorking = now->state == AgentState::working;
        sent.cards = now->cards;
    }
    m_sentLines.insert(key, sent);
}

void AgentSends::endSentLine(const QString& key)
{
    if (m_sentLines.contains(key)) {
        setStatus(key, QString());
    }
}

void AgentSends::setTypedStatus(const QString& key, const QString& line)
{
    setSentStatus(key, line);
    SentLine& sent = m_sentLines[key];
    const std::optional<Activity> now = m_activity ? m_activity(key) : std::nullopt;
    // With no agent listed, `state` stays unset and noteActivity skips the change-of-state rule
    // for this line.
    if (now) {
        sent.state = now->state;
    }
    sent.ends = platform::Clock::shared().schedule(typedShown, this, [this, key] {
        if (const auto typed = m_sentLines.find(key); typed != m_sentLines.end()) {
            // setStatus cancels a ticket it still finds here, so the one firing now is cleared
            // first.
            typed->ends.reset();  // spent
            setStatus(key, QString());
        }
    });
}

void AgentSends::setActivity(std::function<std::optional<Activity>(const QString& key)> activity)
{
    m_activity = std::move(activity);
}

void AgentSends::noteActivity()
{
    if (!m_activity) {
        return;
    }
    // Collected first, because setStatus removes entries from the hash being walked.
    QStringList over;
    for (auto it = m_sentLines.begin(); it != m_sentLines.end(); ++it) {
        const std::optional<Activity> now = m_activity(it.key());
        if (!now) {
            continue;
        }
        // Only additions count: from cards {a} to {a, b} gives {b} and ends the line, while {a} to
        // {} leaves it.
        const bool newCard = !(now->cards - it->cards).isEmpty();
        const bool waits = now->state == AgentState::blocked || isReady(now->state);
        const bool changed = it->state && now->state != *it->state;
        if (newCard || changed || (waits && it->sawWorking)) {
            over << it.key();
        }
        // Kept for later calls. A plain sent line that came at idle survives the step to working,
        // then goes at the next idle or blocked; a typed line that came at idle already goes at
        // the step to working.
        it->sawWorking = it->sawWorking || now->state == AgentState::working;
    }
    for (const QString& key : std::as_const(over)) {
        setStatus(key, QString());
    }
}

void AgentSends::dropOutdatedLines()
{
    QStringList outdated;
    for (auto it = m_draftSpokenOf.cbegin(); it != m_draftSpokenOf.cend(); ++it) {
        // A key in flight is passed over because a successful reply empties the draft itself,
        // which must not take its line away.
        if (!m_sendingIDs.contains(it.key()) && m_drafts->draft(it.key()) != it.value()) {
            outdated << it.key();
        }
    }
    for (const QString& key : std::as_const(outdated)) {
        setStatus(key, QString());
    }
}

void AgentSends::setPassingStatus(const QString& key, const QString& line)
{
    setStatus(key, line);
    // Entered after setStatus, which would erase it. The empty value means the countdown hasn't
    // started: end() starts it, or the lines below do when nothing is in flight.
    m_passing.insert(key, std::nullopt);
    if (!m_sendingIDs.contains(key)) {
        letPass(key);
    }
}

void AgentSends::letPass(const QString& key)
{
    const auto passing = m_passing.find(key);
    // A countdown already running is left alone, so a second end() doesn't prolong the line.
    if (passing == m_passing.end() || passing->has_value()) {
        return;
    }
    *passing = platform::Clock::shared().schedule(passingShown, this, [this, key] {
        // Removed before setStatus, whose keepLine would otherwise try to cancel the ticket that
        // has just fired.
        m_passing.remove(key);
        setStatus(key, QString());
    });
}

void AgentSends::keepLine(const QString& key)
{
    const auto passing = m_passing.constFind(key);
    if (passing == m_passing.constEnd()) {
        return;
    }
    // Left running, the timer would later empty whatever line had replaced this one.
    if (passing->has_value()) {
        platform::Clock::shared().cancel(**passing);
    }
    m_passing.erase(passing);
}

void AgentSends::sendExternal(const QString& text, const HerdrAgent& agent, const QString& conversation)
{
    if (m_sendingIDs.contains(conversation) || text.trimmed().isEmpty()) {
        return;
    }
    // A refused text stops before the in-flight mark is set, so there is nothing to end.
    if (const Result<QString> typed = TypedText::of(text); !typed) {
        setSendStatus(conversation, typed.error());
        return;
    }
    const QString draftKey = m_drafts->keyOf(conversation);
    const std::optional<TmuxDelivery::Earlier> earlier = m_lastTries->of(draftKey);
    // Holds back once only. If "yes" was submitted but unconfirmed, the next Send of "yes" stops
    // here and forgets the try, and the one after types it. A different text goes on to reply(),
    // which hands the earlier try along.
    if (earlier && earlier->submitted && earlier->text == text) {
        m_lastTries->byDraft.remove(draftKey);  // the line says the next Send types it
        setSendStatus(conversation, TmuxDelivery::notTypedAgain());
        return;
    }
    begin(conversation);
    setSendStatus(conversation, QStringLiteral("Sending\u2026"));
    // Runs to its end unless the sends go first.
    reply(HubTask(*this, m_work), conversation, text, agent, draftKey, m_stopped.contains(conversation));
}

// Removed only when a reply succeeds, so the mark outlasts failed tries.
void AgentSends::noteStopped(const QString& key) { m_stopped.insert(key); }

void AgentSends::sendExternalPrompt(const HerdrAgent& agent)
{
    const QString id = agent.id();
    sendExternal(m_drafts->draft(id), agent, id);
}

QString AgentSends::failureReason(FailureKind kind)
{
    switch (kind) {
    case FailureKind::automationDenied:
        return QStringLiteral("automation_denied");
    case FailureKind::placeNotFound:
        return QStringLiteral("tab_not_found");
    case FailureKind::ambiguousPlace:
        return QStringLiteral("ambiguous_tab");
    // Failures without a reason of their own, an unconfirmed send among them, are recorded as
    // "other".
    default:
        return QStringLiteral("other");
    }
}

// Parameters are taken by value because the coroutine runs on after its caller returns, when
// references to the caller's strings could dangle.
QCoro::Task<> AgentSends::reply(HubTask task, QString key, QString text, HerdrAgent agent, QString draftKey,
                                bool afterStop)
{
    const std::optional<TmuxDelivery::Earlier> earlier = task.owner<AgentSends>().m_lastTries->of(draftKey);
    const ExternalTerminalInput::Replied typed =
        co_await ExternalTerminalInput::reply(text, earlier, afterStop, std::move(agent), task.token());
    // Once the sends are cancelled the owner may be gone, so nothing of it is touched.
    if (task.stale()) {
        co_return;
    }
    AgentSends* const self = &task.owner<AgentSends>();
    self->m_lastTries->note(draftKey, text, typed);
    if (typed.outcome) {
        self->m_stopped.remove(key);
        // The user may have typed on during the wait; a draft that differs from the sent text is
        // kept.
        if (self->m_drafts->draft(key) == text) {
            self->m_drafts->setDraft(key, QString());
        }
        self->setTypedStatus(key, ExternalTerminalInput::sentSentence(typed.outcome.value()));
    } else {
        self->setSendStatus(key, typed.outcome.error());
        self->m_events.record(QStringLiteral("send_failed"),
                              QJsonObject{{QStringLiteral("reason"), failureReason(typed.outcome.failure().kind)}});
    }
    // Comes last so that the draft is emptied and the final line set while the key still counts as
    // in flight.
    self->end(key);
}
