#pragma once

#include <QWidget>

class ConversationPanel;
class PanelTextButton;
class QLabel;

// For a Herdr agent that waits for the user: what it waits for, and "Open terminal…", which opens its
// live terminal.
class AttentionBanner final : public QWidget {
    Q_OBJECT
public:
    explicit AttentionBanner(ConversationPanel& panel, QWidget* parent = nullptr);

    void refresh();
    [[nodiscard]] QString text() const;
    [[nodiscard]] PanelTextButton* openTerminalButton() const { return m_open; }

private:
    ConversationPanel& m_panel;
    QLabel* m_text;
    PanelTextButton* m_open;
};
