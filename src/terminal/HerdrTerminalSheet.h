#pragma once

#include "model/HerdrAgent.h"
#include "terminal_session/TerminalSession.h"

#include <QWidget>

#include <functional>
#include <memory>

class AgentOverlaySurface;
class HerdrClient;
class QLabel;
class QPushButton;
class StatusDot;
class HerdrTerminalSurface;
class SkelbruneTerminalView;

// The live terminal window's content, 900 × 620 on the overlay pane (916 × 636 with its margin; smaller
// only when the screen is): the agent's title, where it runs and "Done"; the connection dot, the status
// and the "Earlier" and "Later" buttons; the terminal; a hint. The terminal takes the keyboard the sheet is
// given; Ctrl+Shift+W closes it like "Done", also from the terminal, which keeps Escape for the agent. It owns the session the hub made for the agent,
// starts it when shown and stops it when hidden or destroyed.
class HerdrTerminalSheet final : public QWidget {
    Q_OBJECT
public:
    // `agent` as it was when the window opened; the sheet never follows later changes of it.
    HerdrTerminalSheet(HerdrClient& client, HerdrAgent agent, std::function<void()> close,
                       TerminalSessionSettings settings = {}, QWidget* parent = nullptr);
    ~HerdrTerminalSheet() override;

    // The identity the conversation window gives the sheet: another agent or terminal gets a new one.
    [[nodiscard]] static QString identity(const HerdrAgent& agent);

    [[nodiscard]] TerminalSession& session() { return *m_session; }
    [[nodiscard]] SkelbruneTerminalView* view() const;
    [[nodiscard]] const HerdrAgent& agent() const { return m_agent; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showStatus();

    HerdrAgent m_agent;
    std::function<void()> m_close;
    std::unique_ptr<TerminalSession> m_session;
    AgentOverlaySurface* m_pane;
    StatusDot* m_light;
    QLabel* m_status;
    QPushButton* m_earlier;
    QPushButton* m_later;
    HerdrTerminalSurface* m_surface;
};
