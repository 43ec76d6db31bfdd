#pragma once

#include <QWidget>

class ConversationPanel;
class PanelTextButton;
class QLabel;

// Above the field, what a reply would meet that the conversation shown does not tell: the terminal runs
// another conversation now, or Codex holds the live conversation's queue, with "Start now" to run it.
// Hidden when there is nothing to say.
class ReplyNotes final : public QWidget {
    Q_OBJECT
public:
    explicit ReplyNotes(ConversationPanel& panel, QWidget* parent = nullptr);

    void refresh();

    [[nodiscard]] QLabel& elsewhere() const { return *m_elsewhere; }
    [[nodiscard]] QLabel& held() const { return *m_held; }
    [[nodiscard]] PanelTextButton& startNow() const { return *m_startNow; }

private:
    ConversationPanel& m_panel;
    QLabel* m_elsewhere;
    QWidget* m_heldRow;
    QLabel* m_held;
    PanelTextButton* m_startNow;
};
