#pragma once

#include <QString>
#include <QWidget>

class CodexControlsStatus;
class ConversationPanel;
class PanelTextButton;
class QHBoxLayout;

// For a live Codex conversation: whether its request channel is connected, and "Controls…", which
// opens the conversation controls on their "Queue" tab once the channel is connected.
class CodexControlsRow final : public QWidget {
    Q_OBJECT
public:
    explicit CodexControlsRow(ConversationPanel& panel, QWidget* parent = nullptr);

    void refresh();
    [[nodiscard]] PanelTextButton* controlsButton() const { return m_controls; }
    [[nodiscard]] CodexControlsStatus* status() const { return m_status; }

private:
    ConversationPanel& m_panel;
    QHBoxLayout* m_row;
    QString m_thread;
    CodexControlsStatus* m_status = nullptr;
    PanelTextButton* m_controls;
};
