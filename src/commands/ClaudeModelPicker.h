#pragma once

#include "ui/KeyDownMonitor.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

// The card that answers "/model" and "/effort" for a Claude Code agent: the models and effort levels,
// the conversation's current ones marked; Apply hands "/model <alias>" and "/effort <level>" to the
// agent through the window's send path and closes. Picks live for one showing. Main thread.
class ClaudeModelPicker final : public QWidget {
    Q_OBJECT
public:
    using Send = std::function<void(const QString& text)>;
    // Gives the action that sends to the agent selected now; it sends nothing once another agent is
    // selected, so an effort that follows a model a moment later cannot reach another agent.
    using Sender = std::function<Send()>;

    struct Model {
        QString alias;
        QString name;
        QString note;
    };

    ClaudeModelPicker(std::optional<QString> current, std::optional<QString> currentEffort, Sender send,
                      std::function<void()> close, QWidget* parent = nullptr);
    ~ClaudeModelPicker() override;

    [[nodiscard]] static const QList<Model>& models();
    [[nodiscard]] static const QStringList& efforts();
    // "X-High" for "xhigh", else the level with a capital first letter.
    [[nodiscard]] static QString effortLabel(const QString& level);
    // The alias of a model text the conversation reports: the first family it names ("fable", "opus",
    // "sonnet", "haiku"), with "[1m]" for "opus" and "sonnet" when it contains "1m"; none otherwise.
    [[nodiscard]] static std::optional<QString> currentAlias(const std::optional<QString>& current);

    // How long the effort waits after a model was sent, so that the two commands do not collide.
    static constexpr int effortDelayMs = 1200;

    // For tests: the picks, what is highlighted, whether Apply would act, and the parts.
    [[nodiscard]] std::optional<QString> highlightedModel() const;
    [[nodiscard]] std::optional<QString> highlightedEffort() const;
    [[nodiscard]] bool changed() const;
    [[nodiscard]] std::optional<QString> subtitle() const;
    [[nodiscard]] QList<QAbstractButton*> modelRows() const { return m_rows; }
    [[nodiscard]] QList<QAbstractButton*> effortChips() const { return m_chips; }
    [[nodiscard]] QAbstractButton* applyButton() const { return m_apply; }

private:
    void pickModel(const QString& alias);
    void pickEffort(const QString& level);
    void apply();
    bool handleKey(KeyDownMonitor::Key key);
    void refresh();

    std::optional<QString> m_current;
    std::optional<QString> m_currentEffort;
    std::optional<QString> m_currentAlias;
    Sender m_send;
    std::function<void()> m_close;
    std::optional<QString> m_model;
    std::optional<QString> m_effort;
    QList<QAbstractButton*> m_rows;
    QList<QAbstractButton*> m_chips;
    QAbstractButton* m_apply = nullptr;
};
