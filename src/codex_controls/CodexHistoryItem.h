#pragma once

#include <QJsonObject>
#include <QWidget>

class QAbstractButton;
class QLabel;

// One saved history item: messages and plans open in a group box, everything else in a disclosure
// group that starts collapsed and keeps its own expanded state while shown. A message's box is placed by
// hand, not by a layout: a layout asks its text's height at widths it is never shown at, and laying a
// long message out at each costs the main thread.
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
    // Its height at `width` before it is built, guessed from its text, never laid out.
    [[nodiscard]] static int estimate(const QJsonObject& item, int width);

    [[nodiscard]] bool collapsible() const { return m_toggle != nullptr; }
    [[nodiscard]] QAbstractButton* toggle() const { return m_toggle; }
    // A selectable text in a group (MessageText), or an unwrapped text view under the toggle.
    [[nodiscard]] QWidget* body() const { return m_body; }

    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* m_toggle = nullptr;
    QWidget* m_body = nullptr;
    // A message's or plan's title in its box; none for a disclosure group.
    QLabel* m_title = nullptr;
};
