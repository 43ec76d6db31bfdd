/*
 * Draws one line of text and, on a change, paints the old and the new text over each other with
 * opposite opacities. setText keeps the outgoing text and runs a blend from 0 to 1. paintEvent and
 * backingRect both read that blend, so the capsule's width moves in step with the text.
 */
#include "onboarding/FadingLine.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

FadingLine::FadingLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(fontMetrics().height());
}

FadingLine::FadingLine(const QString& text, const QFont& font, const QColor& color, Backing backing, QWidget* parent)
    : FadingLine(text, font, color, parent)
{
    m_backing = backing;
    // Replaces the height that the delegated constructor fixed from the font alone: a 16 high line
    // with an `along` of 3.5 becomes 23.
    setFixedHeight(fontMetrics().height() + int(std::ceil(2 * backing.along)));
}

QSize FadingLine::sizeHint() const
{
    const int room = m_backing ? int(std::ceil(2 * m_backing->across)) : 0;
    return {fontMetrics().horizontalAdvance(m_text) + room, height()};
}

QRectF FadingLine::backingRect() const
{
    if (!m_backing) {
        return {};
    }
    const QFontMetricsF metrics(font());
    // While the text cross-fades the capsule eases from the old text's width to the new one's.
    const double now = metrics.horizontalAdvance(m_text);
    // With no previous text there is no width to ease from, so the capsule takes the new width at
    // once. Otherwise, going from 100 to 60 wide at a blend of 0.25 gives 90.
    const double before = m_previous.isEmpty() ? now : metrics.horizontalAdvance(m_previous);
    const double text = before + m_blend * (now - before);
    const double wide = std::min(double(width()), text + 2 * m_backing->across);
    return {(width() - wide) / 2, 0, wide, double(height())};
}

void FadingLine::setText(const QString& text, platform::Millis duration)
{
    if (text == m_text) {
        return;
    }
    m_previous = m_text;
    m_text = text;
    if (duration.count() <= 0) {
        m_blend = 1;
        update();
        return;
    }
    m_blend = 0;
    m_fade.start(duration, this, [this](double x) {
        m_blend = Transition::easeInOut(x);
        update();
    });
}

void FadingLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_backing) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_backing->colour);
        const QRectF capsule = backingRect();
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    }
    painter.setFont(font());
    painter.setPen(m_color);
    const auto draw = [&](const QString& text, double opacity) {
        if (opacity <= 0 || text.isEmpty()) {
            return;
        }
        painter.setOpacity(opacity);
        const int across = m_backing ? int(std::ceil(m_backing->across)) : 0;
        // The capsule's side room comes off the box first, so a long text is elided before it
        // reaches the rounded ends.
        const QRect box = rect().adjusted(across, 0, -across, 0);
        painter.drawText(box, Qt::AlignCenter, fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
    };
    draw(m_previous, 1 - m_blend);
    draw(m_text, m_blend);
}
