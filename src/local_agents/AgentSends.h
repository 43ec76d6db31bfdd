#pragma once

#include "hub/DraftStore.h"
#include "model/HerdrAgent.h"
#include "platform/Clock.h"
#include "services/EventSink.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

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
    // Replaces the status line under `key`.
    void setStatus(const QString& key, const QString& line);
    // Replaces it with a line about sending the draft under `key` (its outcome, or why it wasn't sent): the
    // line goes once that draft changes, unless an action under `key` is in flight, or a new line comes.
    void setSendStatus(const QString& key, const QString& line);
    // A line that confirms for a moment ("Input sent."): `passingShown` after the action under `key` has
    // ended it is emptied, unless another line or another action came first. A failure is never passing.
    void setPassingStatus(const QString& key, const QString& line);

    // Types `text` into the terminal of `agent` and submits it; `conversation` keys the in-flight mark,
    // the status line and the draft. Returns at once; refuses silently while `conversation` is in flight
    // or when the text is blank. On success the draft is emptied only if it still equals `text`; a
    // failure leaves its sentence as the status and records "send_failed".
    void sendExternal(const QString& text, const HerdrAgent& agent, const QString& conversation);
    // Sends the agent's own draft, keyed by its id.
    void sendExternalPrompt(const HerdrAgent& agent);

    // The "send_failed" reason for a failure.
    [[nodiscard]] static QString failureReason(FailureKind kind);

signals:
    void sendingIDsChanged();
    void sendStatusChanged();

private:
    static QCoro::Task<> reply(HubTask task, QString key, QString text, HerdrAgent agent);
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
};
