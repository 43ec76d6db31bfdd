/*
 * Draws a remaining percentage as a ring: the static paint() strokes a full track, then an arc on
 * top, and the widget's paintEvent() calls it with its own stored values. Other widgets can paint
 * a ring through it without creating a UsageRing.
 */
#include "rail/UsageRing.h"

#include "ui/PanelTheme.h"

#include <QPainter>
#include <QtMath>

namespace {
constexpr int fullTurn = 360 * 16;  // QPainter's arc angles are sixteenths of a degree
constexpr int top = 90 * 16;
} // namespace

UsageRing::UsageRing(int remaining, const QColor& tint, double size, QWidget* parent)
    : QWidget(parent), m_remaining(remaining), m_tint(tint), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

QColor UsageRing::arcColor(int remaining, const QColor& tint)
{
    return remaining <= Theme::rings.lowAt ? Theme::rings.low.color() : tint;
}

double UsageRing::arcLength(int remaining) { return std::clamp(remaining / 100.0, 0.0, 1.0); }

void UsageRing::paint(QPainter& painter, const QRectF& box, int remaining, const QColor& tint)
{
    const double width = box.width() * Theme::rings.lineWidth;
    // A pen straddles its path, so the circle is inset by half the line width to keep the stroke
    // inside `box`.
    const QRectF circle = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QPen track(Theme::rings.track.color(), width, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(track);
    painter.drawEllipse(circle);
    const double length = arcLength(remaining);
    if (length > 0) {
        QPen arc(arcColor(remaining, tint), width, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(arc);
        // A closed ellipse has no ends, so no round caps show at 100 percent.
        if (length >= 1) {
            painter.drawEllipse(circle);
        } else {
            // Negative spans run clockwise: 25 percent gives 0.25 * 5760 = 1440, so -1440, a
            // quarter turn from the top.
            painter.drawArc(circle, top, -qRound(length * fullTurn));
        }
    }
    painter.restore();
}

QSize UsageRing::sizeHint() const { return QSize(qCeil(m_size), qCeil(m_size)); }

void UsageRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_size, m_size), m_remaining, m_tint);
}
