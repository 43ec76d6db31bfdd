/*
 * Paints a permission card whose "Yes" button can be seen going down and up. A single number, the
 * press amount, links the two halves: changing the tapped state moves it towards 0 or 1, at once
 * or through a tween, and asks for a repaint; painting reads it to scale the button and its ring.
 * Painting runs from back to front and from top to bottom, shadow, card, header, command, buttons,
 * with heights measured from the fonts, so the layout follows the font metrics.
 */
#include "onboarding/PermissionCardArt.h"

#include "onboarding/OnboardingStyle.h"
#include "ui/OverlayStyle.h"
#include "ui/Symbols.h"

#include <QPainter>
#include <QPainterPath>


namespace {

// The card's height: header, command and buttons with their gaps and padding.
double cardHeight()
{
    // This sum has to match the blocks that paintEvent stacks, or the card's bottom padding comes
    // out wrong. The fixed parts are 24 of card padding, 1 between the header lines, 16 of command
    // padding, 25 for the buttons and 18 for two gaps, 84 in all; three line heights come on top.
    const double header =
        QFontMetricsF(OnboardingStyle::system(OnboardingStyle::answers.headingSize, QFont::Medium)).height() + 1
        + QFontMetricsF(OnboardingStyle::system(OnboardingStyle::answers.toolSize)).height();
    const double command = QFontMetricsF(OverlayStyle::monospaced(OnboardingStyle::answers.commandSize)).height()
        + 2 * OnboardingStyle::answers.command.padding;
    return 2 * OnboardingStyle::answers.card.padding + header + command + OnboardingStyle::answers.pillHeight
        + 2 * OnboardingStyle::answers.cardSpacing;
}

} // namespace

// The result is 340 by 160: the 300 wide card with 20 on either side.
PermissionCardArt::PermissionCardArt(QWidget* parent) : QWidget(parent)
{
    // Room around the card for its shadow, within the page's art box.
    setFixedSize(int(OnboardingStyle::answers.cardWidth + 2 * OnboardingStyle::answers.cardShadowRadius),
                 int(OnboardingStyle::page.artHeight));
}

void PermissionCardArt::setTapped(bool tapped, bool animated)
{
    // Asking for the current state again leaves a running tween to finish undisturbed.
    if (tapped == m_tapped) {
        return;
    }
    m_tapped = tapped;
    // Starting from the present amount, not from 0 or 1, lets a release in the middle of a press
    // turn round without a jump.
    const double from = m_press;
    const double to = tapped ? 1 : 0;
    if (!animated) {
        // A tween left running would overwrite the amount set here on its next step.
        m_tween.stop();
        m_press = to;
        update();
        return;
    }
    // Pressed with a bouncy spring, released with an ease-out.
    m_tween.start(tapped ? OnboardingStyle::answers.pressSpring : OnboardingStyle::answers.press, this,
                  [this, from, to, tapped](double x) {
                      // The spring takes seconds, so progress is multiplied by the 0.5 s that
                      // `pressSpring` lasts. A spring damped at 0.6 swings past its target, so the
                      // amount can briefly exceed 1; the last step uses exactly 1 so that it ends
                      // on the target.
                      const double f = x >= 1 ? 1
                          : tapped            ? Transition::spring(x * 0.5, 0.3, 0.6)
                                              : Transition::easeOut(x);
                      m_press = from + (to - from) * f;
                      update();
                  });
}

double PermissionCardArt::pill(QPainter& painter, double x, double y, const QString& title, bool prominent,
                               double scale)
{
    const QFont font = OnboardingStyle::system(OnboardingStyle::answers.pillSize, QFont::DemiBold);
    // The width comes from the same font that draws the title, plus 11 on each side.
    const double width = QFontMetricsF(font).horizontalAdvance(title) + 2 * OnboardingStyle::answers.pillSide;
    const QRectF capsule(x, y, width, OnboardingStyle::answers.pillHeight);
    painter.save();
    // Moving the origin to the centre and back makes the scale act around the middle of the
    // capsule; without it the button would slide towards the widget's corner as it shrinks.
    painter.translate(capsule.center());
    painter.scale(scale, scale);
    painter.translate(-capsule.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(prominent ? Theme::palette.accentFill.color() : OnboardingStyle::answers.quietPill.color());
    painter.drawRoundedRect(capsule, OnboardingStyle::answers.pillHeight / 2, OnboardingStyle::answers.pillHeight / 2);
    painter.setFont(font);
    painter.setPen(prominent ? Theme::palette.white.color() : Theme::palette.primary.color());
    painter.drawText(capsule, Qt::AlignCenter, title);
    painter.restore();
    // The unscaled width is returned, so the buttons to the right stay put while this one shrinks.
    return width;
}

void PermissionCardArt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card((width() - OnboardingStyle::answers.cardWidth) / 2, (height() - cardHeight()) / 2,
                      OnboardingStyle::answers.cardWidth, cardHeight());

    // The shadow: a few widening translucent plates below the card.
    const int steps = 8;
    for (int step = steps; step >= 1; --step) {
        const double spread = OnboardingStyle::answers.cardShadowRadius * step / steps;
        QColor shade = OnboardingStyle::answers.cardShadow.color();
        // Each plate gets 0.4 / 8 * 1.2 = 0.06 alpha. Where all eight overlap they add up to about
        // 0.39, close to the full shadow colour, and the shade thins out towards the edge as fewer
        // plates cover it.
        shade.setAlphaF(shade.alphaF() / steps * 1.2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        // The widest plate has a spread of 20: it reaches 10 past the card at the left and right,
        // 20 below it, and level with its top, because the drop of 10 cancels the upward growth.
        const QRectF plate = card.adjusted(-spread / 2, -spread / 2 + OnboardingStyle::answers.cardShadowDrop,
                                           spread / 2, spread / 2 + OnboardingStyle::answers.cardShadowDrop);
        painter.drawRoundedRect(plate, OnboardingStyle::answers.card.radius + spread / 2,
                                OnboardingStyle::answers.card.radius + spread / 2);
    }
    // The pen is still off from the shadow loop, so this paints the fill without an outline.
    painter.setBrush(OnboardingStyle::answers.card.fill.color());
    painter.drawRoundedRect(card, OnboardingStyle::answers.card.radius, OnboardingStyle::answers.card.radius);
    painter.setPen(QPen(OnboardingStyle::answers.card.border.color(), 1));
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the half pixel inset keeps the 1 pixel border inside the
    // card, and the radius shrinks by the same half to stay concentric.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), OnboardingStyle::answers.card.radius - 0.5,
                            OnboardingStyle::answers.card.radius - 0.5);

    const QRectF inner = card.adjusted(OnboardingStyle::answers.card.padding, OnboardingStyle::answers.card.padding,
                                       -OnboardingStyle::answers.card.padding, -OnboardingStyle::answers.card.padding);
    // From here `y` is the top of the next block; each block adds its own height and one gap.
    double y = inner.top();
    // Header: the raised hand, then the request and its tool.
    const QFont heading = OnboardingStyle::system(OnboardingStyle::answers.headingSize, QFont::Medium);
    const QFont tool = OnboardingStyle::system(OnboardingStyle::answers.toolSize);
    const double headingHeight = QFontMetricsF(heading).height();
    const double headerHeight = headingHeight + 1 + QFontMetricsF(tool).height();
    // The symbol is centred on both header lines together, and its side also sets where the text
    // begins.
    const double hand = Symbols::side(OnboardingStyle::answers.handSize);
    Symbols::draw(painter, QStringLiteral("hand.raised.fill"),
                  QRectF(inner.left(), y + (headerHeight - hand) / 2, hand, hand),
                  Theme::palette.systemOrange.color());
    const double textLeft = inner.left() + hand + OnboardingStyle::answers.headerSpacing;
    painter.setFont(heading);
    painter.setPen(Theme::palette.primary.color());
    painter.drawText(QRectF(textLeft, y, inner.right() - textLeft, headingHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Claude wants to push the branch"));
    painter.setFont(tool);
    painter.setPen(Theme::palette.secondary.color());
    painter.drawText(QRectF(textLeft, y + headingHeight + 1, inner.right() - textLeft, QFontMetricsF(tool).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Bash"));
    y += headerHeight + OnboardingStyle::answers.cardSpacing;

    // The command on its faint plate.
    const QFont mono = OverlayStyle::monospaced(OnboardingStyle::answers.commandSize);
    const QRectF plate(inner.left(), y, inner.width(),
                       QFontMetricsF(mono).height() + 2 * OnboardingStyle::answers.command.padding);
    painter.setPen(Qt::NoPen);
    painter.setBrush(OnboardingStyle::answers.command.fill.color());
    painter.drawRoundedRect(plate, OnboardingStyle::answers.command.radius, OnboardingStyle::answers.command.radius);
    painter.setFont(mono);
    painter.setPen(Theme::palette.primary.color());
    painter.drawText(plate.adjusted(OnboardingStyle::answers.command.padding, 0,
                                    -OnboardingStyle::answers.command.padding, 0),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("git push origin checkout-redesign"));
    y += plate.height() + OnboardingStyle::answers.cardSpacing;

    // The buttons; "Yes" shrinks while pressed and a ring grows out around its unscaled capsule.
    double x = inner.left();
    // At a press of 0.5 the button is drawn at 0.95 of its size, at 1 at 0.9.
    const double yesScale = 1 - (1 - OnboardingStyle::answers.pressedScale) * m_press;
    const double yesWidth = pill(painter, x, y, QStringLiteral("Yes"), true, yesScale);
    if (m_press > 0) {
        const QRectF capsule(x, y, yesWidth, OnboardingStyle::answers.pillHeight);
        // Grows as the button shrinks: 1.075 at half a press, 1.15 at a full one. The pen is
        // scaled too, so the 4 wide stroke ends at 4.6.
        const double ring = 1 + (OnboardingStyle::answers.ringScale - 1) * m_press;
        painter.save();
        painter.translate(capsule.center());
        painter.scale(ring, ring);
        painter.translate(-capsule.center());
        QColor accent = Theme::palette.accent.color();
        // Opacity follows the press up to 0.5, so the ring fades in and out with it and needs no
        // timer of its own.
        accent.setAlphaF(float(OnboardingStyle::answers.ringOpacity * m_press));
        painter.setPen(QPen(accent, OnboardingStyle::answers.ringWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(capsule, OnboardingStyle::answers.pillHeight / 2,
                                OnboardingStyle::answers.pillHeight / 2);
        painter.restore();
    }
    x += yesWidth + OnboardingStyle::answers.pillSpacing;
    x += pill(painter, x, y, QStringLiteral("Yes, don't ask again"), false, 1) + OnboardingStyle::answers.pillSpacing;
    pill(painter, x, y, QStringLiteral("No"), false, 1);
}
