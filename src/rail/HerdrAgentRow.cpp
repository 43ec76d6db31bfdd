/*
 * A clickable list row for one agent: provider mark, title, status line and a trailing spinner or
 * chevron. set() brings in new data and starts a cross-fade when the light changes, while pointer
 * and button events steer the hover and press transitions through animateStyle(). paintEvent()
 * draws all but the status line, a child widget that layout() positions and that follows the press
 * scale by its own transform. Showing, hiding and changes of the data lead to updateMotion(),
 * which keeps the spinner and the periodic status refresh running only while they are needed.
 */
#include "rail/HerdrAgentRow.h"

#include "model/AgentProvider.h"
#include "model/HerdrProvider.h"
#include "platform/OutsideText.h"
#include "ui/AgentProviderMark.h"
#include "ui/AgentStatusLine.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTheme.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QPainter>
#include <QTextDocument>

namespace {

// Looks in the provider list first, then among the built-in providers, and last falls back to the
// agent's own text, reduced to a display line.
QString providerName(const HerdrAgent& agent)
{
    if (const std::optional<HerdrProvider> row = HerdrProvider::find(agent.provider)) {
        return row->name;
    }
    if (const std::optional<AgentProvider> known = agent.knownProvider()) {
        return rawValue(*known);
    }
    return TextLabel::outsideLine(agent.provider);
}

const QEasingCurve rowEaseOut(QEasingCurve::OutQuad);

} // namespace

HerdrAgentRow::HerdrAgentRow(const HerdrAgent& agent, AgentLight light, bool selected, std::function<void()> open,
                             QWidget* parent)
    : QAbstractButton(parent), m_agent(agent), m_light(light), m_previousLight(light), m_selected(selected), m_status(new AgentStatusLine(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // Hover starts with the pointer moving over the row (see mouseMoveEvent).
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(Theme::agentRow.height));
    m_status->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The press scale shrinks the whole row about its centre, the status line (a child) included.
    m_status->setTransformSource([this] {
        const double scale = 1 + (AgentRowButtonStyle::scale(true) - 1) * m_press.value();
        // The row's centre in the child's coordinates. In a row of 400 by 50 with the status line
        // at (40, 28), the centre (200, 25) becomes (160, -3), so both shrink towards the same
        // point.
        const QPointF centre = QRectF(rect()).center() - QPointF(m_status->pos());
        return QTransform::fromTranslate(centre.x(), centre.y()).scale(scale, scale).translate(-centre.x(), -centre.y());
    });
    connect(this, &QAbstractButton::clicked, this, [open = std::move(open)] {
        if (open) {
            open();
        }
    });
    connect(this, &QAbstractButton::pressed, this, &HerdrAgentRow::animateStyle);
    connect(this, &QAbstractButton::released, this, &HerdrAgentRow::animateStyle);
    m_press.jumpTo(0);
    m_hover.jumpTo(0);
    m_lightFade.jumpTo(1);
    refreshStatus();
    set(agent, light, selected);
    // The members already hold these same values, so set() finds no change and returns before it
    // reaches the tooltip and the accessible name; they are set here for the first time.
    const QString tip = toolTipText(m_agent);
    setToolTip(Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap));
    TextLabel::setAccessibleName(*this, accessibleText(m_agent, m_light));
}

// The refresh callback uses this row, so its subscription ends with it.
HerdrAgentRow::~HerdrAgentRow() { FrameTicker::shared().unsubscribe(m_timeline); }

void HerdrAgentRow::set(const HerdrAgent& agent, AgentLight light, bool selected)
{
    const bool changed = !(agent == m_agent) || light != m_light;
    if (light != m_light) {
        // The old light is saved before m_light is overwritten below, since paintEvent() needs
        // both during the fade. A second change in mid-fade starts over from the light that was
        // coming in.
        m_previousLight = m_light;
        m_lightFade.jumpTo(0);
        m_lightFade.animateTo(1, Theme::agentRow.lightChange, rowEaseOut, *this);
    }
    m_agent = agent;
    m_light = light;
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
    // A change of selection alone needs the repaint above, but no new texts, status or timers.
    if (!changed) {
        return;
    }
    setToolTip(Qt::convertFromPlainText(toolTipText(m_agent), Qt::WhiteSpaceNoWrap));
    TextLabel::setAccessibleName(*this, accessibleText(m_agent, m_light));
    refreshStatus();
    updateMotion();
    update();
}

QString HerdrAgentRow::titleText() const { return TextLabel::outsideLine(m_agent.displayTitle()); }

QFont HerdrAgentRow::titleFont() const { return titleFont(m_light); }

QFont HerdrAgentRow::titleFont(AgentLight light)
{
    // Unread lights get a heavier title, so a change of light can also change the title's width
    // and where it is cut.
    return OverlayStyle::system(Theme::agentRow.titleSize,
                                AgentLights::isUnread(light) ? std::optional(QFont::DemiBold) : std::nullopt);
}

QString HerdrAgentRow::toolTipText(const HerdrAgent& agent)
{
    return providerName(agent) + QStringLiteral(" \u00B7 ") + TextLabel::outsideLine(agent.projectLabel());
}

QString HerdrAgentRow::accessibleText(const HerdrAgent& agent, AgentLight light)
{
    return TextLabel::outsideLine(agent.displayTitle()) + QStringLiteral(", ") + AgentLights::label(light, agent.agentState()) +
           QStringLiteral(", open conversation");
}

HerdrAgentRow::Trailing HerdrAgentRow::trailing() const { return trailing(m_light); }

// A working light keeps its spinner even under the pointer; the chevron appears on hover for the
// other lights.
HerdrAgentRow::Trailing HerdrAgentRow::trailing(AgentLight light) const
{
    if (light == AgentLight::working) {
        return Trailing::spinner;
    }
    return m_hovered ? Trailing::chevron : Trailing::nothing;
}

HerdrAgentRow::Layout HerdrAgentRow::layout() const
{
    Layout result;
    const QRectF content = QRectF(rect()).adjusted(Theme::agentRow.padding, 0, -Theme::agentRow.padding, 0);
    const double middle = content.center().y();
    const double markSide = AgentProviderMark::side(Theme::agentRow.markSize);
    result.mark = QRectF(content.left(), middle - markSide / 2, markSide, markSide);
    result.trailing = trailingBox(m_light);
    const double textLeft = result.mark.right() + Theme::agentRow.spacing;
    // Room for the trailing item is kept even when nothing is drawn there, so the title does not
    // move or get cut anew when the chevron appears.
    const double textRight =
        result.trailing.left() - Theme::agentRow.spacing - Theme::agentRow.minimumSpacer - Theme::agentRow.spacing;
    const double textWidth = std::max(0.0, textRight - textLeft);
    const double titleHeight = QFontMetricsF(titleFont()).height();
    const double statusHeight = m_status->sizeHint().height();
    // Title and status are centred as one block. With the middle at 25, a title 18 high, a gap of
    // 2 and a status 14 high, the block is 34 high, starts at 8 and puts the status at 28.
    const double top = middle - (titleHeight + Theme::agentRow.lineSpacing + statusHeight) / 2;
    result.title = QRectF(textLeft, top, textWidth, titleHeight);
    result.status = QRectF(textLeft, result.title.bottom() + Theme::agentRow.lineSpacing,
                           std::min(textWidth, double(m_status->sizeHint().width())), statusHeight);
    return result;
}

// Takes the light as an argument because the outgoing and incoming lights are painted in the same
// frame, and a spinner and a chevron differ in size.
QRectF HerdrAgentRow::trailingBox(AgentLight light) const
{
    const double side =
        light == AgentLight::working ? Theme::agentRow.spinnerSide : Symbols::side(Theme::agentRow.chevronSize);
    const double right = width() - Theme::agentRow.padding;
    return QRectF(right - side, height() / 2.0 - side / 2, side, side);
}

QSize HerdrAgentRow::sizeHint() const
{
    return QSize(400, int(Theme::agentRow.height));
}

QSize HerdrAgentRow::minimumSizeHint() const
{
    return QSize(0, int(Theme::agentRow.height));
}

void HerdrAgentRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(rect());
    const double press = m_press.value();
    // Must stay the same formula as in the status line's transform, or the child would drift from
    // the row during a press.
    const double scale = 1 + (AgentRowButtonStyle::scale(true) - 1) * press;
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-box.center());
    style().paint(painter, box, m_hover.value(), press);

    const Layout boxes = layout();
    AgentProviderMark::paint(painter, boxes.mark, m_agent, Theme::agentRow.markSize);
    // A new light fades in over the old one.
    const double fade = m_lightFade.value();
    if (fade < 1) {
        painter.setOpacity(1 - fade);
        paintLightParts(painter, boxes.title, m_previousLight);
    }
    // At a fade of 0.25 the old parts were drawn at 0.75 and the new ones follow at 0.25. From 1
    // on, the old light is not painted.
    painter.setOpacity(fade);
    paintLightParts(painter, boxes.title, m_light);
}

void HerdrAgentRow::paintLightParts(QPainter& painter, const QRectF& titleBox, AgentLight light)
{
    const QFont font = titleFont(light);
    painter.setFont(font);
    painter.setPen(Theme::palette.primary.color());
    // Cut with the font of the light being painted, not the current one, as the two weights differ
    // in width.
    const QString title = QFontMetricsF(font).elidedText(titleText(), Qt::ElideRight, titleBox.width());
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    const QRectF box = trailingBox(light);
    switch (trailing(light)) {
    case Trailing::spinner:
        Spinner::paint(painter, box, Theme::agentRow.spinnerSide, Theme::palette.secondary.color(), m_spinner.step());
        break;
    case Trailing::chevron:
        Symbols::draw(painter, QStringLiteral("chevron.right"), box, Theme::agentRow.chevron.color());
        break;
    case Trailing::nothing:
        break;
    }
}

void HerdrAgentRow::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    m_status->setGeometry(layout().status.toAlignedRect());
}

// Qt reports an entry also when the row appears, or what covered it goes, under a pointer at rest: after a
// reconnect lists the agents again, or when the list changes. The user asked for nothing then; the row
// counts as hovered only once the pointer moves over it.
void HerdrAgentRow::mouseMoveEvent(QMouseEvent* event)
{
    // While a button is held, Qt keeps sending moves to the row even when the pointer has left it;
    // those must not count as hovering.
    if (rect().contains(event->position().toPoint())) {
        setHovered(true);
    }
    QAbstractButton::mouseMoveEvent(event);
}

void HerdrAgentRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void HerdrAgentRow::setHovered(bool hovered)
{
    // Repeated moves inside the row stop here, so hoverChanged is emitted once for each real
    // change.
    if (hovered == m_hovered) {
        return;
    }
    m_hovered = hovered;
    animateStyle();
    emit hoverChanged(hovered);
}

// Both targets are read from the present state, so hovering, pressing and releasing can share this
// method in whatever order they come.
void HerdrAgentRow::animateStyle()
{
    m_hover.animateTo(m_hovered ? 1 : 0, m_hovered ? Theme::rowStyle.hoverIn : Theme::rowStyle.hoverOut, rowEaseOut,
                      *this);
    m_press.animateTo(isDown() ? 1 : 0, Theme::rowStyle.press, rowEaseOut, *this);
    update();
}

void HerdrAgentRow::refreshStatus()
{
    // The time is passed in anew on each call, so the shown age moves on even when the agent
    // itself has not changed.
    m_status->set(m_agent, m_light, platform::now());
    // The line's box is as wide as its text: a longer age needs a wider box, or it is cut to "…".
    m_status->setGeometry(layout().status.toAlignedRect());
}

void HerdrAgentRow::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    updateMotion();
}

void HerdrAgentRow::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    updateMotion();
}

// Safe to call repeatedly: m_timeline is 0 while there is no subscription, so a second call
// neither subscribes twice nor unsubscribes twice. A hidden row refreshes nothing and turns no
// spinner.
void HerdrAgentRow::updateMotion()
{
    m_spinner.setRunning(isVisible() && m_light == AgentLight::working, *this);
    const bool ticking = isVisible();
    if (ticking && m_timeline == 0) {
        m_timeline = FrameTicker::shared().subscribe(Theme::agentRow.statusTick, this, [this] { refreshStatus(); });
    } else if (!ticking && m_timeline != 0) {
        FrameTicker::shared().unsubscribe(m_timeline);
        m_timeline = 0;
    }
}
