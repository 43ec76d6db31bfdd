/*
 * Draws a ring of fading spokes and advances it by one spoke per tick of the shared frame ticker.
 * setRunning() holds the subscription that moves m_step and repaints the owner, while paint()
 * depends on its arguments alone and is given the step to show.
 */
#include "rail/Spinner.h"

#include "rail/Theme.h"

#include <QPainter>
#include <QWidget>

#include <cmath>
#include <numbers>

Spinner::~Spinner() { FrameTicker::shared().unsubscribe(m_subscription); }

void Spinner::setRunning(bool running, QWidget& owner)
{
    // Asking twice for the same state changes nothing, so a running spinner never takes a second
    // subscription and loses the id of the first.
    if (running == isRunning()) {
        return;
    }
    if (!running) {
        FrameTicker::shared().unsubscribe(m_subscription);
        m_subscription = 0;
        return;
    }
    const auto period = Theme::spinner.revolution / Theme::spinner.spokes;
    QWidget* widget = &owner;
    m_subscription = FrameTicker::shared().subscribe(period, widget, [this, widget] {
        m_step = (m_step + 1) % Theme::spinner.spokes;
        widget->update();
    });
}

void Spinner::paint(QPainter& painter, const QRectF& box, double side, const QColor& color, int step)
{
    const Theme::Spinner& look = Theme::spinner;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center());
    QPen pen(color);
    pen.setWidthF(side * look.spokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < look.spokes; ++i) {
        // Spoke i trails the lead by `behind` places; the lead turns clockwise.
        const int behind = ((step - i) % look.spokes + look.spokes) % look.spokes;
        // The lead is drawn at full strength and the last spoke at `faintest`: with 8 spokes and
        // 0.2, places 0 and 7 give 1.0 and 0.2. It needs at least two spokes, or the divisor is
        // zero.
        const double fade = 1.0 - (1.0 - look.faintest) * behind / (look.spokes - 1);
        QColor spoke = color;
        spoke.setAlphaF(float(color.alphaF() * fade));
        pen.setColor(spoke);
        painter.setPen(pen);
        // The quarter turn taken off puts spoke 0 at the top.
        const double angle = 2 * std::numbers::pi * i / look.spokes - std::numbers::pi / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(direction * side * look.spokeInner, direction * side * look.spokeOuter);
    }
    painter.restore();
}
