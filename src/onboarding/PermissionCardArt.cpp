#include "onboarding/PermissionCardArt.h"

#include "onboarding/OnboardingStyle.h"
#include "ui/OverlayStyle.h"
#include "ui/Symbols.h"

#include <QPainter>
#include <QPainterPath>


namespace {

const OnboardingStyle::Answers& look = OnboardingStyle::answers;

// The card's height: header, command and buttons with their gaps and padding.
double cardHeight()
{
    const double header = QFontMetricsF(OnboardingStyle::system(look.headingSize, QFont::Medium)).height() + 1
                          + QFontMetricsF(OnboardingStyle::system(look.toolSize)).height();
    const double command = QFontMetricsF(OverlayStyle::monospaced(look.commandSize)).height() + 2 * look.command.padding;
    return 2 * look.card.padding + header + command + look.pillHeight + 2 * look.cardSpacing;
}

} // namespace

PermissionCardArt::PermissionCardArt(QWidget* parent) : QWidget(parent)
{
    // Room around the card for its shadow, within the page's art box.
    setFixedSize(int(look.cardWidth + 2 * look.cardShadowRadius), int(OnboardingStyle::page.artHeight));
}

void PermissionCardArt::setTapped(bool tapped, bool animated)
{
    if (tapped == m_tapped) {
        return;
    }
    m_tapped = tapped;
    const double from = m_press;
    const double to = tapped ? 1 : 0;
    if (!animated) {
        m_tween.stop();
        m_press = to;
        update();
        return;
    }
    // Pressed with a bouncy spring, released with an ease-out.
    m_tween.start(tapped ? look.pressSpring : look.press, this, [this, from, to, tapped](double x) {
        const double f = x >= 1 ? 1 : tapped ? Transition::spring(x * 0.5, 0.3, 0.6) : Transition::easeOut(x);
        m_press = from + (to - from) * f;
        update();
    });
}

double PermissionCardArt::pill(QPainter& painter, double x, double y, const QString& title, bool prominent,
                               double scale)
{
    const QFont font = OnboardingStyle::system(look.pillSize, QFont::DemiBold);
    const double width = QFontMetricsF(font).horizontalAdvance(title) + 2 * look.pillSide;
    const QRectF capsule(x, y, width, look.pillHeight);
    painter.save();
    painter.translate(capsule.center());
    painter.scale(scale, scale);
    painter.translate(-capsule.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(prominent ? Theme::palette.accent.color() : look.quietPill.color());
    painter.drawRoundedRect(capsule, look.pillHeight / 2, look.pillHeight / 2);
    painter.setFont(font);
    painter.setPen(prominent ? Theme::palette.white.color() : Theme::palette.primary.color());
    painter.drawText(capsule, Qt::AlignCenter, title);
    painter.restore();
    return width;
}

void PermissionCardArt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card((width() - look.cardWidth) / 2, (height() - cardHeight()) / 2, look.cardWidth, cardHeight());

    // The shadow: a few widening translucent plates below the card.
    const int steps = 8;
    for (int step = steps; step >= 1; --step) {
        const double spread = look.cardShadowRadius * step / steps;
        QColor shade = look.cardShadow.color();
        shade.setAlphaF(shade.alphaF() / steps * 1.2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        const QRectF plate = card.adjusted(-spread / 2, -spread / 2 + look.cardShadowDrop, spread / 2,
                                           spread / 2 + look.cardShadowDrop);
        painter.drawRoundedRect(plate, look.card.radius + spread / 2, look.card.radius + spread / 2);
    }
    painter.setBrush(look.card.fill.color());
    painter.drawRoundedRect(card, look.card.radius, look.card.radius);
    painter.setPen(QPen(look.card.border.color(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), look.card.radius - 0.5, look.card.radius - 0.5);

    const QRectF inner = card.adjusted(look.card.padding, look.card.padding, -look.card.padding, -look.card.padding);
    double y = inner.top();
    // Header: the raised hand, then the request and its tool.
    const QFont heading = OnboardingStyle::system(look.headingSize, QFont::Medium);
    const QFont tool = OnboardingStyle::system(look.toolSize);
    const double headingHeight = QFontMetricsF(heading).height();
    const double headerHeight = headingHeight + 1 + QFontMetricsF(tool).height();
    const double hand = Symbols::side(look.handSize);
    Symbols::draw(painter, QStringLiteral("hand.raised.fill"),
                  QRectF(inner.left(), y + (headerHeight - hand) / 2, hand, hand),
                  Theme::palette.systemOrange.color());
    const double textLeft = inner.left() + hand + look.headerSpacing;
    painter.setFont(heading);
    painter.setPen(Theme::palette.primary.color());
    painter.drawText(QRectF(textLeft, y, inner.right() - textLeft, headingHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Claude wants to push the branch"));
    painter.setFont(tool);
    painter.setPen(Theme::palette.secondary.color());
    painter.drawText(QRectF(textLeft, y + headingHeight + 1, inner.right() - textLeft, QFontMetricsF(tool).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Bash"));
    y += headerHeight + look.cardSpacing;

    // The command on its faint plate.
    const QFont mono = OverlayStyle::monospaced(look.commandSize);
    const QRectF plate(inner.left(), y, inner.width(), QFontMetricsF(mono).height() + 2 * look.command.padding);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.command.fill.color());
    painter.drawRoundedRect(plate, look.command.radius, look.command.radius);
    painter.setFont(mono);
    painter.setPen(Theme::palette.primary.color());
    painter.drawText(plate.adjusted(look.command.padding, 0, -look.command.padding, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("git push origin checkout-redesign"));
    y += plate.height() + look.cardSpacing;

    // The buttons; "Yes" shrinks while pressed and a ring grows out around its unscaled capsule.
    double x = inner.left();
    const double yesScale = 1 - (1 - look.pressedScale) * m_press;
    const double yesWidth = pill(painter, x, y, QStringLiteral("Yes"), true, yesScale);
    if (m_press > 0) {
        const QRectF capsule(x, y, yesWidth, look.pillHeight);
        const double ring = 1 + (look.ringScale - 1) * m_press;
        painter.save();
        painter.translate(capsule.center());
        painter.scale(ring, ring);
        painter.translate(-capsule.center());
        QColor accent = Theme::palette.accent.color();
        accent.setAlphaF(float(look.ringOpacity * m_press));
        painter.setPen(QPen(accent, look.ringWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(capsule, look.pillHeight / 2, look.pillHeight / 2);
        painter.restore();
    }
    x += yesWidth + look.pillSpacing;
    x += pill(painter, x, y, QStringLiteral("Yes, don't ask again"), false, 1) + look.pillSpacing;
    pill(painter, x, y, QStringLiteral("No"), false, 1);
}
