#pragma once

#include "hub/DraftStore.h"
#include "model/AgentState.h"
#include "model/HerdrAgent.h"
#include "platform/Clock.h"
#include "platform/TaskHandle.h"
#include "services/EventSink.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class HubTask;

// The hub's actions in flight and their status lines, shared by every action on one agent (replies,
// prompts, terminal input, closes), and the replies typed into outside terminals. Owned by the hub,
// which publishes both values as its own. Main thread only.
class AgentSends final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSet<QString> sendingIDs READ sendingIDs NOTIFY sendingIDsChanged)
    Q_PROPERTY(QHash<QString, QString> sendStatus READ sendStatus NOTIFY sendStatusChanged)
public:
    // `drafts` and `events` (not owned) must outlive this object; the hub owns `drafts`.
    AgentSends(DraftStore* drafts, EventSink& events, QObject* parent = nullptr);
    // Ends the replies still being typed.
    ~AgentSends() override;

    // Keys (agent ids or conversation keys) with an action in flight.
    [[nodiscard]] const QSet<QString>& sendingIDs() const { return m_sendingIDs; }
    // The last status line per key; never removed, but a passing line gives way to an empty one.
    [[nodiscard]] const QHash<QString, QString>& sendStatus() const { return m_sendStatus; }
    // How long a passing line stands once its action has ended.
    static constexpr platform::Millis passingShown{4000};

    // Marks `key` in flight; false, changing nothing, when it already is.
    bool begin(const QString& key);
    // Ends the action under `key`.
    void end(const QString& key);
    // Replaces the status line under `key`. Lines are only shown: what the last reply's try did, which the
    // next Send acts on, is kept apart and changes only with a send's outcome.
    void setStatus(const QString& key, const QString& line);
    // Replaces it with a line about sending the draft under `key` (its outcome, or why it wasn't sent): the
    // line goes once that draft changes, unless an action under `key` is in flight, or a new line comes.
    void setSendStatus(const QString& key, const QString& line);
    // Replaces it with a line saying the draft under `key` went out ("Sent to its tmux pane."): it goes as
    // setSendStatus's does, and also once a card arrives for the agent listed under `key`, or once that agent
    // waits (blocked, idle or done) after a working phase seen since the line came. A send that sets the
    // agent working leaves it.
    void setSentStatus(const QString& key, const QString& line);
    // Empties the line under `key` while it is still one setSentStatus set: the message it speaks of is
    // under way.
    void endSentLine(const QString& key);
    // Replaces it with a line saying a reply typed into the agent's terminal went out: it goes as
    // setSentStatus's does, and also at the agent's next change of state or `typedShown` after it came,
    // whichever is first, since the terminal may show another conversation than the window does.
    void setTypedStatus(const QString& key, const QString& line);
    static constexpr platform::Millis typedShown{30000};
    // What the hub lists of the agent under a key: its state and the keys of the cards it has pending.
    struct Activity {
        AgentState state = AgentState::unknown;
        QSet<QString> cards;
    };
    // How the hub reads it; nothing for a key no agent is listed under.
    void setActivity(std::function<std::optional<Activity>(const QString& key)> activity);
    // Reads the activity again of the agents whose sent line waits for their turn's end or a card.
    void noteActivity();
    // A line that confirms for a moment ("Input sent."): `passingShown` after the action under `key` has
    // ended it is emptied, unless another line or another action came first. A failure is never passing.
    void setPassingStatus(const QString& key, const QString& line);

    // Types `text` into the terminal of `agent` and submits it; `conversation` keys the in-flight mark,
    // the status line and the draft. Returns at once; refuses silently while `conversation` is in flight
    // or when the text is blank. On success the draft is emptied only if it still equals `text`; a
    // failure leaves its sentence as the status and records "send_failed". After a try that went
    // unconfirmed or whose keys the agent took (its outcome kept by the draft's key, whatever lines came since),
    // the next Send never types the reply twice: the same text, submitted then, is not typed again, and the line
    // says so; else an input line that holds exactly the reply gets only Enter, an empty one on the whole screen
    // as it was before that paste gets the paste, and any other gets nothing, the line saying why; the Send after
    // that is a first try again.
    void sendExternal(const QString& text, const HerdrAgent& agent, const QString& conversation);
    // Sends the agent's own draft, keyed by its id.
    void sendExternalPrompt(const HerdrAgent& agent);
    // The user stopped the agent under `key`: until a reply to it goes out, a reply that finds text standing in
    // its input line says that is the stopped message (some agents put it back there).
    void noteStopped(const QString& key);

    // The "send_failed" reason for a failure.
    [[nodiscard]] static QString failureReason(FailureKind kind);

signals:
    void sendingIDsChanged();
    void sendStatusChanged();

private:
    // Types `text`, after the last try kept under `draftKey` when there is one.
    static QCoro::Task<> reply(HubTask task, QString key, QString text, HerdrAgent agent, QString draftKey,
                               bool afterStop);
    // Starts the passing line's moment under `key`.
    void letPass(const QString& key);
    // Forgets the passing line under `key`, and its moment.
    void keepLine(const QString& key);
    // Empties the lines about drafts that have changed since.
    void dropOutdatedLines();

    EventSink& m_events;
    DraftStore* m_drafts;
    QSet<QString> m_sendingIDs;
    QHash<QString, QString> m_sendStatus;
    // Keys whose line is passing, with the moment it goes once started.
    QHash<QString, std::optional<platform::Clock::Ticket>> m_passing;
    // Keys whose line is about sending their draft, with the draft as it was when the line came.
    QHash<QString, QString> m_draftSpokenOf;
    // By the draft's key: the last try of a reply that went unconfirmed, until a try confirms, the pane
    // shows it need not be kept, or the user was told the next Send types it.
    struct LastTries;
    std::unique_ptr<LastTries> m_lastTries;
    // Keys whose agent the user stopped since its last reply went out.
    QSet<QString> m_stopped;
    // Keys whose line says their send went out, with the agent's cards then and whether it was seen working;
    // for a typed reply's line also its state then and the moment the line goes.
    struct SentLine {
        bool sawWorking = false;
        QSet<QString> cards;
        std::optional<AgentState> state;
        std::optional<platform::Clock::Ticket> ends;
    };
    QHash<QString, SentLine> m_sentLines;
    std::function<std::optional<Activity>(const QString& key)> m_activity;
    // The replies being typed.
    platform::TaskHandle m_work;
};
