#include "onboarding/ProviderButton.h"

#include "onboarding/OnboardingStyle.h"
#include "ui/Symbols.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double disabledOpacity = 0.5;

// The desktop has no glyph for Apple's mark, and a plain disc reads as a missing image: an apple, its
// leaf above, drawn in `box`.
QPainterPath apple(const QRectF& box)
{
    const auto at = [&box](double x, double y) { return QPointF(box.left() + x * box.width(), box.top() + y * box.height()); };
    QPainterPath fruit;
    fruit.moveTo(at(0.50, 0.32));
    fruit.cubicTo(at(0.62, 0.24), at(0.92, 0.24), at(0.93, 0.54));
    fruit.cubicTo(at(0.94, 0.80), at(0.74, 0.99), at(0.62, 0.98));
    fruit.cubicTo(at(0.56, 0.975), at(0.54, 0.95), at(0.50, 0.95));
    fruit.cubicTo(at(0.46, 0.95), at(0.44, 0.975), at(0.38, 0.98));
    fruit.cubicTo(at(0.26, 0.99), at(0.06, 0.80), at(0.07, 0.54));
    fruit.cubicTo(at(0.08, 0.24), at(0.38, 0.24), at(0.50, 0.32));
    fruit.closeSubpath();
    QPainterPath leaf;
    leaf.moveTo(at(0.52, 0.26));
    leaf.cubicTo(at(0.52, 0.13), at(0.62, 0.04), at(0.75, 0.02));
    leaf.cubicTo(at(0.75, 0.15), at(0.65, 0.25), at(0.52, 0.26));
    leaf.closeSubpath();
    return fruit.united(leaf);
}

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
    painter.fillPath(apple(box.adjusted(box.width() * 0.08, 0, -box.width() * 0.08, -box.height() * 0.04)), Qt::black);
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
