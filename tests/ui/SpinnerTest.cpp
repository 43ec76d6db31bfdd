#include "ui/Spinner.h"

#include "support/Gallery.h"
#include "support/ManualClock.h"
#include "ui/SpinnerView.h"
#include "ui/Theme.h"

#include <QWidget>

#include <gtest/gtest.h>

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
