#pragma once

#include <QWidget>

class ConversationPanel;
class QLabel;

// The live Codex conversation's row: its connection status and the way to its conversation controls.
class CodexControlsRow final : public QWidget {
    Q_OBJECT
public:
    explicit CodexControlsRow(ConversationPanel& panel, QWidget* parent = nullptr);

    void refresh();

private:
    ConversationPanel& m_panel;
    QLabel* m_label;
};
