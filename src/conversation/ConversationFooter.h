#pragma once

#include <QWidget>

class ConversationPanel;
class QLabel;

// The window's bottom row: where the agent runs.
class ConversationFooter final : public QWidget {
    Q_OBJECT
public:
    explicit ConversationFooter(ConversationPanel& panel, QWidget* parent = nullptr);

    void refresh();

private:
    ConversationPanel& m_panel;
    QLabel* m_label;
};
