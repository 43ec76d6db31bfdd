#pragma once

#include "codex_state/CodexTabState.h"

#include <optional>

// The Queue tab's state: the queued messages, the running turn, the edit area and the steer prompt.
class CodexQueueState final : public CodexTabState {
    Q_OBJECT
public:
    // One action of this tab: a coroutine member given the runner's task and one text argument (an id, a
    // row, or nothing).
    using Action = QCoro::Task<Status> (CodexQueueState::*)(HubTask, QString);

    using CodexTabState::CodexTabState;

    [[nodiscard]] const QList<QJsonObject>& queue() const { return m_queue; }
    [[nodiscard]] const std::optional<QString>& activeTurn() const { return m_activeTurn; }
    [[nodiscard]] const std::optional<QString>& editing() const { return m_editing; }
    [[nodiscard]] const QString& queueText() const { return m_queueText; }
    [[nodiscard]] const QList<QJsonObject>& queuedAttachments() const { return m_queuedAttachments; }
    [[nodiscard]] const QString& prompt() const { return m_prompt; }

    void setEditing(const std::optional<QString>& id);
    void setQueueText(const QString& text);
    void setQueuedAttachments(const QList<QJsonObject>& items);
    void setPrompt(const QString& prompt);

    // Runs `action` in the panel's runner.
    void perform(Action action, QString argument = {});

    // A queued item's id: its "id" when a text, else empty.
    [[nodiscard]] static QString queueID(const QJsonObject& item);
    // The row's text: each input part's "text", else its "path", one per line.
    [[nodiscard]] static QString queueRowText(const QJsonObject& item);
    // "Move up" on row `row`: not the first row, and only while every item has a text id (otherwise the
    // id list would not line up with the rows).
    [[nodiscard]] bool canMoveUp(int row) const;
    // Opens the edit area on `item`: its id, its text parts joined, its other parts kept.
    void edit(const QJsonObject& item);

    // The queue, every page, then the newest turn: kept as the running turn while in progress.
    QCoro::Task<Status> load(HubTask task) override;
    void fillPreview() override;
    // Actions; each reloads the queue after success (the steer does not).
    QCoro::Task<Status> interrupt(HubTask task, QString = {});
    QCoro::Task<Status> moveUp(HubTask task, QString row);
    QCoro::Task<Status> startQueued(HubTask task, QString id);
    QCoro::Task<Status> removeQueued(HubTask task, QString id);
    QCoro::Task<Status> saveQueued(HubTask task, QString id);
    QCoro::Task<Status> steer(HubTask task, QString = {});

private:
    // Sends a queue method for one queued item, then reloads the queue.
    QCoro::Task<Status> queueItemCall(HubTask task, QString method, QString id);
    // Stores the queue and whether every item has a text id (asked for every row, so kept).
    void setQueue(QList<QJsonObject> queue);

    QList<QJsonObject> m_queue;
    bool m_allHaveIds = true;
    std::optional<QString> m_activeTurn;
    std::optional<QString> m_editing;
    QString m_queueText;
    QList<QJsonObject> m_queuedAttachments;
    QString m_prompt;
};
