#pragma once

#include <QObject>
#include <QPointer>

class ConversationPanel;
class QWidget;

// Files and images dragged onto `target` are attached to the selected agent; while they hover, the
// window's `dropTargeted` is set and a tint covers `target`.
class ConversationDropTarget final : public QObject {
    Q_OBJECT
public:
    ConversationDropTarget(ConversationPanel& panel, QWidget* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    ConversationPanel& m_panel;
    QWidget* m_target;
    QWidget* m_hint;
};
