#pragma once

#include "hub/HerdrAgent.h"

#include <QWidget>

#include <functional>
#include <optional>

class HerdrClient;
class QLabel;
class QPushButton;

// The conversation window's content: the selected agent as text, a collapse toggle and a close button.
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_close;
    std::function<void(bool)> m_resize;
    std::optional<HerdrAgent> m_agent;
    QLabel* m_title;
    QLabel* m_details;
    QLabel* m_output;
    QPushButton* m_collapse;
    bool m_collapsed = false;
};
