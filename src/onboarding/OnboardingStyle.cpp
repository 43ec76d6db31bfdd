/*
 * Builds the tour's gradient, fonts and button shape from the constants in its header, so changing
 * a size or colour there reaches each caller.
 */
#include "onboarding/OnboardingStyle.h"

#include "ui/OverlayStyle.h"

#include <QPainterPath>

namespace OnboardingStyle {

QLinearGradient sky(const QRectF& rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    gradient.setColorAt(0, skyColours.start.color());
    gradient.setColorAt(0.5, skyColours.middle.color());
    gradient.setColorAt(1, skyColours.end.color());
    return gradient;
}

QFont system(double pixelSize, QFont::Weight weight)
{
    // Pixel sizes are whole: half sizes (14.5, 12.5) round up.
    return OverlayStyle::system(pixelSize, weight);
}

QPainterPath capsule(const QRectF& rect)
{
    // A radius of half the height makes both ends semicircles: 42 high gives 21.
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    return path;
}

const QFont& title()
{
    // Made on the first call, then shared by reference.
    static const QFont font = OverlayStyle::serif(page.titleSize);
    return font;
}

const QFont& body()
{
    static const QFont font = system(page.bodySize);
    return font;
}

} // namespace OnboardingStyle
