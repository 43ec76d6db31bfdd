#include "onboarding/OnboardingHeaderButton.h"

#include "onboarding/OnboardingStyle.h"
#include "ui/Symbols.h"

#include <QPainter>

namespace {
}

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
        setFixedSize(sizeHint());
    }
}

QSize OnboardingHeaderButton::sizeHint() const
{
    if (m_kind == Kind::symbol) {
        return {int(OnboardingStyle::card.backFrame), int(OnboardingStyle::card.backFrame)};
    }
    return {fontMetrics().horizontalAdvance(text()) + 2, int(OnboardingStyle::card.backFrame)};
}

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
    if (m_kind == Kind::symbol) {
        const double side = Symbols::side(OnboardingStyle::card.backSize);
        const QRectF box(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
        Symbols::draw(painter, text(), box, OnboardingStyle::card.back.color());
        return;
    }
    painter.setFont(font());
    painter.setPen(OnboardingStyle::card.skip.color());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
