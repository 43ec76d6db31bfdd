#include "onboarding/ProviderButton.h"

#include "onboarding/OnboardingStyle.h"
#include "ui/Symbols.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double disabledOpacity = 0.5;
// The desktop has no free glyph for the Apple mark; a plain disc stands in for it.
constexpr double neutralMark = 0.7;

} // namespace

ProviderButton::ProviderButton(Account::Provider provider, QWidget* parent) : QAbstractButton(parent), m_provider(provider)
{
    setText(provider == Account::Provider::apple ? QStringLiteral("Sign in with Apple")
                                                 : QStringLiteral("Sign in with Google"));
    setFont(OnboardingStyle::system(OnboardingStyle::account.titleSize, QFont::DemiBold));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(int(OnboardingStyle::account.buttonHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ProviderButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + int(OnboardingStyle::account.buttonHeight * 2),
            int(OnboardingStyle::account.buttonHeight)};
}

void ProviderButton::setSpinning(bool spinning) { m_spinner.setRunning(spinning, *this); }

bool ProviderButton::hitButton(const QPoint& position) const
{
    return OnboardingStyle::capsule(rect()).contains(position);
}

void ProviderButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
}

void ProviderButton::paintMark(QPainter& painter, const QRectF& box) const
{
    if (m_spinner.isRunning()) {
        Spinner::paint(painter, box, OnboardingStyle::account.spinner, Qt::black, m_spinner.step());
        return;
    }
    if (m_provider == Account::Provider::google) {
        QFont letter = OnboardingStyle::system(OnboardingStyle::account.letterSize, QFont::Bold);
        painter.setFont(letter);
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("G"));
        return;
    }
    if (Symbols::find(QStringLiteral("applelogo"))) {
        Symbols::draw(painter, QStringLiteral("applelogo"), box, Qt::black);
        return;
    }
    const double side = box.height() * neutralMark;
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
}

void ProviderButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(disabledOpacity);
    }
    painter.fillPath(OnboardingStyle::capsule(rect()), Qt::white);
    painter.setPen(Qt::black);
    painter.setFont(font());
    const double markSide = Symbols::side(OnboardingStyle::account.titleSize);
    const double textWidth = fontMetrics().horizontalAdvance(text());
    const double rowWidth = markSide + OnboardingStyle::account.iconSpacing + textWidth;
    const double left = (width() - rowWidth) / 2;
    const QRectF mark(left, (height() - markSide) / 2, markSide, markSide);
    paintMark(painter, mark);
    painter.setPen(Qt::black);
    painter.setFont(font());
    painter.drawText(QRectF(mark.right() + OnboardingStyle::account.iconSpacing, 0, textWidth + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}
