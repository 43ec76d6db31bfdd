/*
 * Draws the header's two kinds of button, a symbol or a short text, on capsules of equal height.
 * The content is stored as the button's text: a label for one kind, the name handed to
 * Symbols::draw for the other. Opacity affects the painting alone, so a button at 0 keeps its
 * place in the layout.
 */
#include "onboarding/OnboardingHeaderButton.h"

#include "onboarding/OnboardingStyle.h"
#include "ui/Symbols.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

OnboardingHeaderButton::OnboardingHeaderButton(Kind kind, const QString& content, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind)
{
    setText(content);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    if (kind == Kind::symbol) {
        setFixedSize(int(OnboardingStyle::card.backFrame), int(OnboardingStyle::card.backFrame));
    } else {
        setFont(OnboardingStyle::system(OnboardingStyle::card.skipSize, QFont::Medium));
        // The font has to be set before this, since sizeHint measures the label with it.
        setFixedSize(sizeHint());
    }
}

QSize OnboardingHeaderButton::sizeHint() const
{
    if (m_kind == Kind::symbol) {
        return {int(OnboardingStyle::card.backFrame), int(OnboardingStyle::card.backFrame)};
    }
    const int across = int(std::ceil(2 * OnboardingStyle::card.skipAcross));
    return {fontMetrics().horizontalAdvance(text()) + across, int(OnboardingStyle::card.backFrame)};
}

// Does not change whether the button can be clicked; the caller sets the enabled state separately.
void OnboardingHeaderButton::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void OnboardingHeaderButton::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    // Both stand on Skip's dark capsule, as high as Skip's.
    const double high = QFontMetricsF(OnboardingStyle::system(OnboardingStyle::card.skipSize, QFont::Medium)).height()
                        + 2 * OnboardingStyle::card.skipAlong;
    painter.setPen(Qt::NoPen);
    painter.setBrush(OnboardingStyle::card.skipBacking.color());
    if (m_kind == Kind::symbol) {
        const double side = Symbols::side(OnboardingStyle::card.backSize);
        // Never narrower than it is high, so the rounded ends always fit. With a height of 24 and
        // a side of 12, a `backAcross` of 4 gives 20 and is widened to 24, a circle, while 8 gives
        // 28.
        const double wide = std::max(high, side + 2 * OnboardingStyle::card.backAcross);
        const QRectF capsule((width() - wide) / 2, (height() - high) / 2, wide, high);
        painter.drawRoundedRect(capsule, high / 2, high / 2);
        const QRectF box(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
        Symbols::draw(painter, text(), box, OnboardingStyle::card.back.color());
        return;
    }
    // The label's capsule spans the whole width, as sizeHint has already added the side room. Its
    // height is centred: 22 in a frame of 28 starts at 3.
    const QRectF capsule(0, (height() - high) / 2, width(), high);
    painter.drawRoundedRect(capsule, high / 2, high / 2);
    painter.setFont(font());
    painter.setPen(OnboardingStyle::card.skip.color());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
