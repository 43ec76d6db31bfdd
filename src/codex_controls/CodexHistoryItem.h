#pragma once

#include <QJsonObject>
#include <QWidget>

class QLabel;
class QAbstractButton;

// One saved history item: messages and plans open in a group box, everything else in a disclosure
// group that starts collapsed and keeps its own expanded state while shown.
class CodexHistoryItem final : public QWidget {
    Q_OBJECT
public:
    explicit CodexHistoryItem(QJsonObject item, QWidget* parent = nullptr);

    // The item of a history entry: its "item" object, else the entry itself.
    [[nodiscard]] static QJsonObject itemOf(const QJsonObject& entry);
    // The item's "type", else "History item".
    [[nodiscard]] static QString kind(const QJsonObject& item);
    // The item's display text.
    [[nodiscard]] static QString text(const QJsonObject& item);

    [[nodiscard]] bool collapsible() const { return m_toggle != nullptr; }
    [[nodiscard]] QAbstractButton* toggle() const { return m_toggle; }
    // A selectable label in a group, or an unwrapped text view under the toggle.
    [[nodiscard]] QWidget* body() const { return m_body; }

private:
    QAbstractButton* m_toggle = nullptr;
    QWidget* m_body = nullptr;
};
