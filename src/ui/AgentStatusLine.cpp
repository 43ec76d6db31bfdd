/*
 * Turns an agent, its light and the current time into one line of indicator, label and details,
 * and paints it. set builds a Content value and, when it differs from the one shown, stores it and
 * refreshes the accessible name, spinner, size hint and picture. layout places the three boxes
 * from left to right, and paintEvent draws into exactly those, shortening text that does not fit.
 * The spinner's motion depends on both the light and the visibility, so it is reconsidered
 * whenever either changes.
 */
#include "ui/AgentStatusLine.h"

#include "platform/OutsideText.h"
#include "ui/AgentHostBadge.h"
#include "ui/LightStyle.h"
#include "ui/OverlayStyle.h"
#include "ui/ShortAge.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QPainter>

#include <algorithm>

namespace {

// Measuring and painting both take the font from here; if they differed, a semibold label could be
// cut short in a box measured for the lighter weight.
QFont labelFont(const AgentStatusLine::Content& content)
{
    QFont font = OverlayStyle::metadata();
    if (content.semibold) {
        font.setWeight(Theme::statusLine.unreadWeight);
    }
    return font;
}

// The spinner has a frame of its own, so the label's left edge can shift when the light changes to
// or from working.
double indicatorSide(AgentLight light)
{
    return light == AgentLight::working ? Theme::statusLine.spinnerFrame
                                        : Symbols::side(Theme::statusLine.indicatorFontSize);
}

} // namespace

// Reads no widget state, so it can be called without a line. Parts are joined after the missing
// ones are left out: an agent with just a host gives the lead and the host, with no separator.
AgentStatusLine::Content AgentStatusLine::content(const HerdrAgent& agent, AgentLight light, const QDateTime& now)
{
    QStringList parts;
    if (agent.since) {
        parts << shortAge(*agent.since, now);
    }
    if (const std::optional<QString> host = AgentHostBadge::shownLabel(agent)) {
        parts << *host;
    }
    if (agent.machine) {
        parts << TextLabel::outsideLine(agent.machine->label);
    }
    const QString details = parts.isEmpty()
        ? QString()
        : QString::fromUtf8(Theme::statusLine.detailsLead) + parts.join(QString::fromUtf8(Theme::statusLine.separator));
    return Content{light, AgentLights::label(light, agent.agentState()), AgentLights::isUnread(light), details};
}

AgentStatusLine::AgentStatusLine(QWidget* parent) : QWidget(parent), m_details(Theme::palette.secondary.color())
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void AgentStatusLine::set(const HerdrAgent& agent, AgentLight light, const QDateTime& now)
{
    const Content next = content(agent, light, now);
    // The time enters Content only through the age text, so a tick that leaves this text unchanged
    // causes no relayout or repaint.
    if (next == m_content) {
        return;
    }
    // Must be stored before the calls below, since the motion, the size hint and the painting all
    // read m_content.
    m_content = next;
    TextLabel::setAccessibleName(*this, m_content.details.isEmpty() ? m_content.label : m_content.label + ' ' + m_content.details);
    updateMotion();
    updateGeometry();
    update();
}

void AgentStatusLine::setInks(double lift, const QColor& details)
{
    // Within 0 to 1 the mix in paintEvent stays between the light's colour and white; a larger
    // lift would push channels past 1.
    m_lift = std::clamp(lift, 0.0, 1.0);
    m_details = details;
    update();
}

AgentStatusLine::Layout AgentStatusLine::layout() const
{
    const double side = indicatorSide(m_content.light);
    const double middle = height() / 2.0;
    Layout result;
    result.indicator = QRectF(0, middle - side / 2, side, side);
    const QFontMetricsF labelMetrics(labelFont(m_content));
    const double labelLeft = result.indicator.right() + Theme::statusLine.spacing;
    // The label takes space before the details. At a width of 100 with the label starting at 20, a
    // text of 120 gets 80; the details then start past the edge, get a width of 0 and are not
    // painted.
    const double labelWidth = std::min(labelMetrics.horizontalAdvance(m_content.label), std::max(0.0, width() - labelLeft));
    result.label = QRectF(labelLeft, 0, labelWidth, height());
    if (!m_content.details.isEmpty()) {
        const double detailsLeft = result.label.right() + Theme::statusLine.spacing;
        result.details = QRectF(detailsLeft, 0, std::max(0.0, width() - detailsLeft), height());
    }
    return result;
}

QSize AgentStatusLine::sizeHint() const
{
    const QFontMetricsF label(labelFont(m_content));
    const QFontMetricsF details(OverlayStyle::metadata());
    double width =
        indicatorSide(m_content.light) + Theme::statusLine.spacing + label.horizontalAdvance(m_content.label);
    if (!m_content.details.isEmpty()) {
        width += Theme::statusLine.spacing + details.horizontalAdvance(m_content.details);
    }
    const double height = std::max({label.height(), details.height(), indicatorSide(m_content.light)});
    // toSize rounds to the nearest whole number, so 80.4 would become 80 and the text would be
    // shortened at its own preferred size; the extra point prevents that.
    return QSizeF(width, height).toSize() + QSize(1, 1);
}

void AgentStatusLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (m_transform) {
        // Passing true combines the holder's transform with the painter's current one instead of
        // replacing it.
        painter.setTransform(m_transform(), true);
    }
    const Layout boxes = layout();
    const auto lifted = [this](const QColor& colour) {
        // Moves a channel part of the way to 1: 0.2 with a lift of 0.5 becomes 0.6. A lift of 0
        // leaves the colour as it is, and alpha is kept either way.
        const auto toWhite = [this](float channel) { return float(channel + (1 - channel) * m_lift); };
        return QColor::fromRgbF(toWhite(colour.redF()), toWhite(colour.greenF()), toWhite(colour.blueF()), colour.alphaF());
    };
    const QColor tint = lifted(LightStyle::color(m_content.light));
    if (m_content.light == AgentLight::working) {
        Spinner::paint(painter, boxes.indicator, Theme::spinner.miniSide * Theme::statusLine.spinnerScale, tint,
                       m_spinner.step());
    } else {
        Symbols::draw(painter, LightStyle::symbol(m_content.light), boxes.indicator, tint);
    }
    const QFont font = labelFont(m_content);
    painter.setFont(font);
    painter.setPen(lifted(LightStyle::textColor(m_content.light)));
    // The box may be narrower than the text, so the label is shortened to it with an ellipsis
    // before drawing.
    const QString label = QFontMetricsF(font).elidedText(m_content.label, Qt::ElideRight, boxes.label.width());
    painter.drawText(boxes.label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    if (!boxes.details.isEmpty()) {
        // The details keep the regular weight even beside a semibold label, and their colour is
        // used as given, without the lift.
        painter.setFont(OverlayStyle::metadata());
        painter.setPen(m_details);
        const QString details = QFontMetricsF(OverlayStyle::metadata())
                                    .elidedText(m_content.details, Qt::ElideRight, boxes.details.width());
        painter.drawText(boxes.details, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, details);
    }
}

void AgentStatusLine::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A light set while the line was hidden did not start the spinner, so showing the line has to
    // check again.
    updateMotion();
}

void AgentStatusLine::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateMotion();
}

// Each change of content or visibility ends here, so the spinner does not keep running for a
// hidden line or a light other than working.
void AgentStatusLine::updateMotion() { m_spinner.setRunning(isVisible() && m_content.light == AgentLight::working, *this); }
