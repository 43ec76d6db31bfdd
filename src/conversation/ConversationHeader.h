#pragma once

#include <QWidget>

#include <functional>

class CircleIconButton;
class ConversationPanel;
class PanelTextButton;
class QLabel;

// The window's top row: the agent's title and status, "Open terminal…" for a Herdr pane, the
// collapse button and the close button.
class ConversationHeader final : public QWidget {
    Q_OBJECT
public:
    ConversationHeader(ConversationPanel& panel, std::function<void()> close, QWidget* parent = nullptr);

    void refresh();

private:
    ConversationPanel& m_panel;
    QLabel* m_title;
    QLabel* m_status;
    PanelTextButton* m_openTerminal;
};
