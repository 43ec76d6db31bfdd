#pragma once

#include "conversation/HerdrTerminalSheet.h"
#include "hub/HerdrAgent.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class HerdrClient;
class QLabel;
class QPushButton;

// The conversation window's content: the selected agent as text, a collapse toggle, "Open terminal…"
// and a close button.
class HerdrOutputView final : public QWidget {
    Q_OBJECT
public:
    HerdrOutputView(HerdrClient& client, std::function<void()> close, std::function<void(bool collapsed)> resize,
                    QWidget* parent = nullptr);

    // Shows `agent` (the hub's selected agent).
    void showAgent(const HerdrAgent& agent);
    [[nodiscard]] QString text() const;
    // The agent last shown; none before the first.
    [[nodiscard]] const std::optional<HerdrAgent>& agent() const { return m_agent; }
    // "Open terminal…": shows the live terminal for the shown agent until its "Done".
    void openTerminal();
    // The open live terminal, if any.
    [[nodiscard]] HerdrTerminalSheet* terminalSheet() const { return m_sheet; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void presentTerminal();
    void closeTerminal();

    QPointer<HerdrClient> m_client;
    std::optional<HerdrAgent> m_agent;
    bool m_interactiveTerminal = false;
    QPointer<HerdrTerminalSheet> m_sheet;
    std::function<void()> m_close;
    std::function<void(bool)> m_resize;
    QLabel* m_title;
    QLabel* m_details;
    QLabel* m_output;
    QPushButton* m_collapse;
    bool m_collapsed = false;
};
