#pragma once

#include <QWidget>

class ConversationPanel;
class QLabel;

// The note under an agent that runs in an outside terminal.
class OutsideTerminalNote final : public QWidget {
    Q_OBJECT
public:
    explicit OutsideTerminalNote(ConversationPanel& panel, QWidget* parent = nullptr);

    void refresh();

private:
    ConversationPanel& m_panel;
    QLabel* m_label;
};
