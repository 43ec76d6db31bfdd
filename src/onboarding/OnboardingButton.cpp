/*
 * Draws a capsule button whose white fill eases between a resting and a hovered opacity. Enter and
 * leave events reach setHovered, whose transition stores each new fill and repaints. Painting and
 * hit testing use the same capsule path, so the corners outside it do not take clicks.
 */
#include "onboarding/OnboardingButton.h"

#include "onboarding/OnboardingStyle.h"

#include <QPainter>
#include <QPainterPath>

// restingFill reads m_prominent, so that field must stay declared before m_fill: members are
// initialised in declaration order.
OnboardingButton::OnboardingButton(const QString& title, bool prominent, QWidget* parent)
    : QAbstractButton(parent), m_prominent(prominent), m_fill(restingFill(false))
{
    setText(title);
    setFont(OnboardingStyle::system(OnboardingStyle::button.fontSize, QFont::DemiBold));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(int(OnboardingStyle::button.height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize OnboardingButton::sizeHint() const
{
    // One button height is added to the text's width, which leaves half a height for each rounded
    // end.
    return {fontMetrics().horizontalAdvance(text()) + int(OnboardingStyle::button.height),
            int(OnboardingStyle::button.height)};
}

double OnboardingButton::restingFill(bool hovered) const
{
    if (m_prominent) {
        return hovered ? OnboardingStyle::button.prominentHoverFill : OnboardingStyle::button.prominentFill;
    }
    return hovered ? OnboardingStyle::button.quietHoverFill : OnboardingStyle::button.quietFill;
}

void OnboardingButton::setHovered(bool hovered)
{
    if (m_hovered == hovered) {
        return;
    }
    m_hovered = hovered;
    // Starts from the fill on screen, not from the resting value, so a pointer that leaves halfway
    // through the ease turns it round without a jump.
    const double from = m_fill;
    const double to = restingFill(hovered);
    m_hover.start(OnboardingStyle::button.hover, this, [this, from, to](double x) {
        m_fill = from + (to - from) * Transition::easeOut(x);
        update();
    });
}

void OnboardingButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void OnboardingButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

bool OnboardingButton::hitButton(const QPoint& position) const
{
    return OnboardingStyle::capsule(rect()).contains(position);
}

void OnboardingButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(OnboardingStyle::capsule(rect()), Theme::palette.white.opacity(m_fill).color());
    painter.setPen((m_prominent ? OnboardingStyle::button.prominentText : OnboardingStyle::button.quietText).color());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
