#pragma once

#include "model/AgentLight.h"
#include "model/HerdrAgent.h"
#include "rail/AgentRowButtonStyle.h"
#include "ui/FrameTicker.h"
#include "ui/Spinner.h"
#include "ui/Transition.h"

#include <QAbstractButton>

#include <functional>

class AgentStatusLine;
class QPainter;

// One clickable row of the agent selector: the agent's provider mark, its name (semibold when unread)
// over its status line, and at the end a spinner while it works, else a chevron that shows only under
// the pointer. 54 tall; the whole rectangle takes clicks, which call `open`. The status line's age moves
// on every 30 seconds. The row keeps its hover state across updates of its agent; hover begins with the
// pointer moving over the row, never with the row appearing under a pointer at rest.
class HerdrAgentRow final : public QAbstractButton {
    Q_OBJECT
public:
    HerdrAgentRow(const HerdrAgent& agent, AgentLight light, bool selected, std::function<void()> open,
                  QWidget* parent = nullptr);
    ~HerdrAgentRow() override;

    // Shows a newer state of the same row.
    void set(const HerdrAgent& agent, AgentLight light, bool selected);

    [[nodiscard]] const HerdrAgent& agent() const { return m_agent; }
    [[nodiscard]] AgentLight light() const { return m_light; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] AgentRowButtonStyle style() const { return {m_selected, m_hovered}; }
    [[nodiscard]] const AgentStatusLine& statusLine() const { return *m_status; }

    // The title shown: the agent's name, made plain.
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QFont titleFont() const;
    [[nodiscard]] static QFont titleFont(AgentLight light);
    // "<provider> · <project label>"; "<title>, <light label>, open conversation".
    [[nodiscard]] static QString toolTipText(const HerdrAgent& agent);
    [[nodiscard]] static QString accessibleText(const HerdrAgent& agent, AgentLight light);

    enum class Trailing { spinner, chevron, nothing };
    // What the end of the row shows now: the spinner while working, the chevron while hovered.
    [[nodiscard]] Trailing trailing() const;
    // How far a change of light has faded in, 0 to 1 (1 at rest).
    [[nodiscard]] double lightFade() const { return m_lightFade.value(); }

    // Where the parts are drawn, in row coordinates, before any press scale.
    struct Layout {
        QRectF mark;       // the mark's square (icon size plus 6)
        QRectF title;
        QRectF status;
        QRectF trailing;
    };
    [[nodiscard]] Layout layout() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    // The pointer moved onto (true) or left (false) the row; a row that appears under a pointer at rest
    // is not entered until the pointer moves.
    void hoverChanged(bool inside);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] Trailing trailing(AgentLight light) const;
    [[nodiscard]] QRectF trailingBox(AgentLight light) const;
    void paintLightParts(QPainter& painter, const QRectF& titleBox, AgentLight light);
    void setHovered(bool hovered);
    void animateStyle();
    void refreshStatus();
    void updateMotion();

    HerdrAgent m_agent;
    AgentLight m_light;
    AgentLight m_previousLight;
    bool m_selected;
    bool m_hovered = false;
    AgentStatusLine* m_status;
    Transition m_hover;
    Transition m_press;
    Transition m_lightFade;
    Spinner m_spinner;
    FrameTicker::Subscription m_timeline = 0;
};
