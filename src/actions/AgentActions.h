#pragma once

#include "actions/OutsideTerminal.h"
#include "model/HerdrAgent.h"
#include "platform/Result.h"
#include "platform/TaskHandle.h"
#include "services/EventSink.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class HerdrClient;
class HubTask;

// The hub's actions on one agent that end in a status line: delivering the draft (to a Herdr pane, or
// queued into a live Codex conversation), keys and text typed into a Herdr pane, closing a pane and
// stopping an agent wherever it runs. Every action but a stop holds the agent's id in the hub's
// `sendingIDs` while it runs; stops hold it in `stopping`. Main thread only; owned by the hub, whose
// public operations and collaborators it uses.
class AgentActions final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSet<QString> stopping READ stopping NOTIFY stoppingChanged)
public:
    // Every Herdr command line of these actions is given this long.
    static constexpr std::chrono::seconds commandTimeout{8};
    // The longest text typed into a pane, in UTF-8 bytes.
    static constexpr qsizetype textLimit = 16'000;

    // `hub` and `events` must outlive this object.
    AgentActions(HerdrClient& hub, EventSink& events, QObject* parent = nullptr);
    ~AgentActions() override;

    // Delivers the selected agent's draft: queued into its live Codex conversation, else typed into its
    // Herdr pane with "agent prompt" once the pane is re-listed unchanged and ready. Returns at once; the
    // draft is emptied only after an acknowledged delivery and only when unchanged meanwhile. Control
    // characters are never typed (TypedText::of); a draft holding NUL is refused with a status.
    void sendPrompt();
    // The Herdr pane, else the outside agent, that runs the conversation of the live row `live`.
    [[nodiscard]] std::optional<HerdrAgent> codexTerminal(const HerdrAgent& live) const;
    // One named key, or one line of text, into the selected agent's pane, only while its screen is still
    // the one the user saw. Refusals run nothing and write no status. Return at once.
    void sendTerminalKey(const QString& key);
    void sendTerminalText(const QString& text);
    // Closes the selected agent's Herdr pane and drops its rows and the selection at once. Returns at
    // once; `closed` fires once that is done.
    void closeSelectedAgent();
    // Interrupts what `agent` does: its running Codex turn, its outside tab or pane, or its Herdr pane.
    // Records "agent_stopped"; ignored while a stop of the same agent runs. Returns at once.
    void stop(const HerdrAgent& agent);

    // Where the conversation window's screen notice finds, fronts and presses keys in an outside agent's
    // terminal; lives as long as these actions.
    [[nodiscard]] OutsideTerminal& outsideTerminal() { return m_outsideTerminal; }

    // Ids of the agents whose stop is in flight.
    [[nodiscard]] const QSet<QString>& stopping() const { return m_stopping; }

    // The keys a pane accepts, and whether a text may be typed (not empty, at most `textLimit` bytes,
    // no control or format character).
    [[nodiscard]] static bool isTerminalKey(const QString& key);
    [[nodiscard]] static bool isTerminalText(const QString& text);
    // "ctrl+c" for aider, else "esc".
    [[nodiscard]] static QString stopKey(const HerdrAgent& agent);

signals:
    void stoppingChanged();
    // `agentID`'s pane was closed as `closeSelectedAgent` asked: the window that showed it closes.
    void closed(const QString& agentID);

private:
    struct Input {
        HerdrAgent agent;
        QString terminal;
        QString program;
        QString expectedScreen;
        QUuid generation;
        std::optional<QString> key;
        QString text;
    };

    void sendTerminalInput(const std::optional<QString>& key, const QString& text);
    void sendToCodex(const HerdrAgent& live);
    void sendToHerdr(const HerdrAgent& agent);
    [[nodiscard]] QUuid generation() const;
    // The same pane with the same terminal, and (unless a stop asks) the same program.
    [[nodiscard]] static bool samePane(const std::optional<HerdrAgent>& listed, const HerdrAgent& agent,
                                       const QString& terminal, bool compareProvider);
    [[nodiscard]] bool stillCurrent(const HerdrAgent& agent, const QUuid& generation) const;
    void finishStop(const QString& id, const Status& outcome);

    // `draft` is the stored draft, emptied after delivery when unchanged; `text` is what is typed.
    static QCoro::Task<> queue(HubTask task, HerdrAgent live, QString draft, QString text);
    static QCoro::Task<> prompt(HubTask task, HerdrAgent agent, QString program, QUuid generation, QString draft,
                                QString text);
    static QCoro::Task<> input(HubTask task, Input input);
    static QCoro::Task<> close(HubTask task, HerdrAgent agent, QString terminal, QString program);
    static QCoro::Task<> stopTask(HubTask task, HerdrAgent agent);
    static QCoro::Task<Status> stopManaged(HubTask task, HerdrAgent agent);
    static QCoro::Task<Status> interruptCodex(QString thread, platform::CancelToken cancel);
    // Re-lists the agents of `agent`'s session or machine; the row with its id, else nothing.
    static QCoro::Task<Result<std::optional<HerdrAgent>>> relist(HubTask task, HerdrAgent agent, QString program);
    // Runs a screen read and decodes it as strict UTF-8.
    static QCoro::Task<Result<QString>> readScreen(HubTask task, QString program, QStringList command);

    HerdrClient& m_hub;
    EventSink& m_events;
    // Shared by every task of these actions; cancelled when this object goes.
    platform::TaskHandle m_work;
    QSet<QString> m_stopping;
    OutsideTerminal m_outsideTerminal;
};
