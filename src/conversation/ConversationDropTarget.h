#pragma once

#include <QObject>
#include <QPointer>

class ConversationPanel;
class QWidget;

// Makes `target` (the conversation window's content) take dropped files and images for the selected
// agent: while a drag of either is over it the window's `dropTargeted` is set and the "Drop to attach"
// overlay covers it; a drop without an agent row is refused. It also keeps the window's Ctrl+V monitor
// installed while `target` is shown. A child of `target`, filtering its events. Main thread.
class ConversationDropTarget final : public QObject {
    Q_OBJECT
public:
    ConversationDropTarget(ConversationPanel& panel, QWidget* target);

    // The overlay, shown while `dropTargeted` is set; it takes no mouse events.
    [[nodiscard]] QWidget* overlay() const { return m_overlay; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTargeted(bool targeted);
    void refresh();

    ConversationPanel& m_panel;
    QWidget* m_target;
    QPointer<QWidget> m_overlay;
};
