#pragma once

#include "model/HerdrAgent.h"

#include <QWidget>

#include <optional>

class ConversationPanel;
class OverlayTextButton;

// "End this agent session?": "End session" closes the agent it was opened for, and only while that
// agent (the same row and terminal) is still the selected one; "Cancel" or Escape closes nothing.
// Either way the window's `confirmingClose` is cleared. Main thread.
class EndSessionConfirmation final : public QWidget {
    Q_OBJECT
public:
    // Remembers the window's agent now.
    explicit EndSessionConfirmation(ConversationPanel& panel, QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<HerdrAgent>& agent() const { return m_agent; }
    [[nodiscard]] OverlayTextButton* endButton() const { return m_end; }
    [[nodiscard]] OverlayTextButton* cancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void end();
    void dismiss();

    ConversationPanel& m_panel;
    std::optional<HerdrAgent> m_agent;
    OverlayTextButton* m_cancel;
    OverlayTextButton* m_end;
};
