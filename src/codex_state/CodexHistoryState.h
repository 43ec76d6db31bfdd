#pragma once

#include "codex_state/CodexTabState.h"

#include <optional>

// The History tab's state: the saved items newest first, page by page.
class CodexHistoryState final : public CodexTabState {
    Q_OBJECT
public:
    using Action = QCoro::Task<Status> (CodexHistoryState::*)(HubTask, QString);

    using CodexTabState::CodexTabState;

    [[nodiscard]] const QList<QJsonObject>& entries() const { return m_entries; }
    [[nodiscard]] const std::optional<QString>& historyCursor() const { return m_historyCursor; }

    void perform(Action action, QString argument = {});

    // The first page.
    QCoro::Task<Status> load(HubTask task) override;
    void fillPreview() override;
    // The first page, or the next one appended.
    QCoro::Task<Status> loadHistory(HubTask task, bool more);
    QCoro::Task<Status> moreHistory(HubTask task, QString = {});

private:
    QList<QJsonObject> m_entries;
    std::optional<QString> m_historyCursor;
};
