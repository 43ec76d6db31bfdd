#include "ui/Spinner.h"

#include "conversation/ComposerTheme.h"
#include "support/Gallery.h"
#include "support/ManualClock.h"
#include "ui/SpinnerView.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

// Spinners step on one shared tick: one started later takes its first step with the others, so a step of
// many spinners is one wake-up (and one paint of each window) instead of one each.
TEST(Spinner, RunningSpinnersStepTogether)
{
    ManualClock clock;
    QWidget firstOwner;
    QWidget secondOwner;
    Spinner first;
    Spinner second;
    const platform::Millis period = Theme::spinner.revolution / Theme::spinner.spokes;
    const platform::Millis late(40);
    first.setRunning(true, firstOwner);
    clock.advance(period - late);
    second.setRunning(true, secondOwner);
    EXPECT_EQ(clock.pendingCount(), 1u);
    clock.advance(late);
    EXPECT_EQ(first.step(), 1);
    EXPECT_EQ(second.step(), 1);
    clock.advance(period);
    EXPECT_EQ(first.step(), 2);
    EXPECT_EQ(second.step(), 2);

    first.setRunning(false, firstOwner);
    clock.advance(period);
    EXPECT_EQ(first.step(), 2);
    EXPECT_EQ(second.step(), 3);
    second.setRunning(false, secondOwner);
    EXPECT_FALSE(second.isRunning());
    EXPECT_EQ(clock.pendingCount(), 0u);
    // A spinner that goes while running leaves no tick behind either.
    {
        Spinner brief;
        brief.setRunning(true, firstOwner);
        EXPECT_EQ(clock.pendingCount(), 1u);
    }
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// The widget turns while it is shown and only then: a hidden one (a finished upload's, a closed panel's)
// costs no wake-ups.
TEST(SpinnerView, TurnsOnlyWhileShown)
{
    ManualClock clock;
    QWidget window;
    auto* spinner = new SpinnerView(16, Qt::white, &window);
    spinner->setFixedSize(16, 16);
    EXPECT_FALSE(spinner->isRunning());
    window.show();
    EXPECT_TRUE(spinner->isRunning());
    const QImage first = Gallery::render(*spinner);
    clock.advance(Theme::spinner.revolution / Theme::spinner.spokes);
    EXPECT_NE(Gallery::render(*spinner), first);
    spinner->hide();
    EXPECT_FALSE(spinner->isRunning());
    spinner->show();
    EXPECT_TRUE(spinner->isRunning());
    window.hide();
    EXPECT_FALSE(spinner->isRunning());
}

namespace {

double luminance(const QColor& colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

} // namespace

// The small spinner reads as a whole on the disc it turns on: its mean spoke, as drawn (the middle pixel
// of each spoke, averaged), stands 3:1 off the disc at 1x and 2x. The stop button's light disc while the
// agent stops is the hardest ground: the dark spinner there blurred into it at its thin, faded spokes.
TEST(Spinner, ItsMeanSpokeReadsOnItsDisc)
{
    const QColor overlay(28, 28, 32);
    const auto over = [](const QColor& top, const QColor& below) {
        const double a = top.alphaF();
        return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
                                float(top.blueF() * a + below.blueF() * (1 - a)));
    };
    const QColor disc = over(ConversationTheme::composer.stopFill.color(), overlay);
    const Theme::Spinner& look = Theme::spinner;
    for (const double scale : {1.0, 2.0}) {
        const double side = look.miniSide;
        QImage image(QSize(40, 40) * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(disc);
        {
            QPainter painter(&image);
            Spinner::paint(painter, QRectF(0, 0, 40, 40), side, ConversationTheme::composer.stopSpinner.color(), 0);
        }
        double red = 0, green = 0, blue = 0;
        for (int i = 0; i < look.spokes; ++i) {
            const double angle = 2 * std::numbers::pi * i / look.spokes - std::numbers::pi / 2;
            const double along = side * (look.spokeInner + look.spokeOuter) / 2;
            const QColor spoke = Gallery::at(image, QPointF(20 + along * std::cos(angle), 20 + along * std::sin(angle)));
            red += spoke.redF() / look.spokes;
            green += spoke.greenF() / look.spokes;
            blue += spoke.blueF() / look.spokes;
        }
        const double mean = luminance(QColor::fromRgbF(float(red), float(green), float(blue)));
        const double ground = luminance(disc);
        EXPECT_GE((std::max(mean, ground) + 0.05) / (std::min(mean, ground) + 0.05), 3.0) << "at " << scale << "x";
    }
}
