#pragma once

#include "codex_state/CodexTabState.h"

#include <QStringList>

// The Model tab's state: the model catalogue, the selected model and reasoning effort.
class CodexModelState final : public CodexTabState {
    Q_OBJECT
public:
    using Action = QCoro::Task<Status> (CodexModelState::*)(HubTask, QString);

    using CodexTabState::CodexTabState;

    [[nodiscard]] const QList<QJsonObject>& models() const { return m_models; }
    [[nodiscard]] const QString& model() const { return m_model; }
    [[nodiscard]] const QString& effort() const { return m_effort; }
    // The first model whose "model" is `model`; empty when none.
    [[nodiscard]] QJsonObject selectedModel() const;
    // The selected model's reasoning efforts, in order.
    [[nodiscard]] QStringList efforts() const;
    // The ids offered by the model picker: each catalogue entry's "model" text, in order.
    [[nodiscard]] QStringList modelIDs() const;

    void setModel(const QString& model);
    void setEffort(const QString& effort);
    // Selects `model` and its default effort (empty when it has none).
    void pickModel(const QString& model);

    void perform(Action action, QString argument = {});

    // The catalogue, every page; the default model when none is selected, and its default effort.
    QCoro::Task<Status> load(HubTask task) override;
    void fillPreview() override;
    // Applies the selected model and effort to this conversation.
    QCoro::Task<Status> applyModel(HubTask task, QString = {});

private:
    QList<QJsonObject> m_models;
    QString m_model;
    QString m_effort;
};
