#pragma once

#include <QWidget>

class ConversationPanel;
class QLabel;

// The keys and text field that answer a Herdr agent's terminal.
class TerminalControlsPad final : public QWidget {
    Q_OBJECT
public:
    explicit TerminalControlsPad(ConversationPanel& panel, QWidget* parent = nullptr);

    void refresh();

private:
    ConversationPanel& m_panel;
    QLabel* m_label;
};
