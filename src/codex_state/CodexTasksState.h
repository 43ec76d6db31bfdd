#pragma once

#include "codex_state/CodexTabState.h"

// The Tasks tab's state: the conversation's background commands.
class CodexTasksState final : public CodexTabState {
    Q_OBJECT
public:
    using Action = QCoro::Task<Status> (CodexTasksState::*)(HubTask, QString);

    using CodexTabState::CodexTabState;

    [[nodiscard]] const QList<QJsonObject>& backgroundTasks() const { return m_backgroundTasks; }

    void perform(Action action, QString argument = {});

    // Every page of the background commands.
    QCoro::Task<Status> load(HubTask task) override;
    // Stops the background command of row `row` (its "processId" must be a text), then reloads.
    QCoro::Task<Status> stopTask(HubTask task, QString row);

private:
    QList<QJsonObject> m_backgroundTasks;
};
