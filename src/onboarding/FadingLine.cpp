#include "onboarding/FadingLine.h"

#include <QPainter>

FadingLine::FadingLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(fontMetrics().height());
}

QSize FadingLine::sizeHint() const { return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()}; }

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
    painter.setFont(font());
    painter.setPen(m_color);
    const auto draw = [&](const QString& text, double opacity) {
        if (opacity <= 0 || text.isEmpty()) {
            return;
        }
        painter.setOpacity(opacity);
        painter.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(text, Qt::ElideRight, width()));
    };
    draw(m_previous, 1 - m_blend);
    draw(m_text, m_blend);
}
