/*
 * Shows the whole tour window on a fake screen and checks where it stands, how it opens, fades and
 * finishes, and whether its controls stay in reach on short screens. The tests show a tour, act on
 * its card or on the placement, advance the manual clock past the animation and then read frames,
 * visibility and events. Frames are in points with y growing upwards, so a bar at the top of the
 * screen shortens the usable area without moving its origin.
 */
#include "onboarding/AnswersPage.h"
#include "onboarding/MorphingMascot.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingCard.h"
#include "onboarding/OnboardingPlacement.h"
#include "onboarding/OnboardingStyle.h"
#include "onboarding/OnboardingTestSupport.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/SkyBackdrop.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/LocalSky.h"
#include "services/SkelbruneModel.h"
#include "support/FakeWindowSystem.h"
#include "support/ManualClock.h"
#include "ui/PanelScrollArea.h"
#include "ui/SettingsSwitch.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The order of the members matters: the window system and the account are built before the tour
// that takes them, and are destroyed after it.
class Tour : public testing::Test {
protected:
    void show(OnboardingStep start = OnboardingStep::welcome)
    {
        // The notch is passed as a function that reads the member at each call, so a test can set
        // `notch` before or after showing the tour.
        tour.show(model, [this] { return notch; }, start);
    }

    ManualClock clock;
    WeatherService weather;
    RecordedEvents recorded;
    SkelbruneModel model{false};
    // The last number is taken off the top: of 900 points 875 stay usable.
    FakeWindowSystem windows{1440, 900, 25};
    MemorySecretStore secrets;
    Account account{secrets};
    OnboardingWindow tour{windows, account};
    QRectF notch;
};

} // namespace

TEST_F(Tour, isTheSharedInstanceWhileItLives)
{
    EXPECT_EQ(OnboardingWindow::shared(), &tour);
    {
        // A second instance neither takes over as the shared one nor clears it when it is
        // destroyed at the end of this block.
        OnboardingWindow second(windows, account);
        EXPECT_EQ(OnboardingWindow::shared(), &tour);
    }
    EXPECT_EQ(OnboardingWindow::shared(), &tour);
}

TEST_F(Tour, firstShowIsCentredAndLaterShowsKeepThePlaceAndRestart)
{
    show();
    ASSERT_NE(tour.window(), nullptr);
    // x is (1440 - 460) / 2 = 490. y is (875 - 600) / 2 = 137.5, which the window rounds to 138.
    EXPECT_EQ(tour.window()->cardFrame(), QRectF(490, 138, 460, 600)) << "centred on the usable area";
    EXPECT_TRUE(windows.isKey(*tour.window()));
    EXPECT_TRUE(tour.window()->isVisible());
    // Leaves the first step, so that the second show has a tour to restart.
    tour.card()->go(OnboardingStep::answers);

    tour.window()->setCardFrame(QRectF(100, 100, 460, 600));
    // Held weakly, so the check below can tell that the old card was deleted and not reused.
    const QPointer<OnboardingCard> first = tour.card();
    show(OnboardingStep::agents);
    EXPECT_EQ(tour.window()->cardFrame(), QRectF(100, 100, 460, 600));
    EXPECT_FALSE(first) << "a fresh card";
    EXPECT_EQ(tour.card()->step(), OnboardingStep::agents);
}

TEST_F(Tour, finishWithoutAWindowStillStoresAndSends)
{
    // Nothing has been shown, so finishing has to do its storing and sending without creating a
    // window.
    tour.finish();
    EXPECT_TRUE(SkelbrunePreferences::shared().boolValue(QStringLiteral("onboarding.done")));
    EXPECT_EQ(recorded.events(), QStringList({"onboarding_finished"}));
    EXPECT_EQ(tour.window(), nullptr);
}

TEST_F(Tour, skipFadesTheWindowOutAndStopsItsAnimations)
{
    show(OnboardingStep::agents);
    OnboardingCard* card = tour.card();
    card->skipButton()->click();
    EXPECT_TRUE(SkelbrunePreferences::shared().boolValue(QStringLiteral("onboarding.done")));
    // Skipping sends two events in this order: the card's own, with the step, and then the tour's.
    EXPECT_EQ(recorded.events(), QStringList({"onboarding_skipped step=agents", "onboarding_finished"}));
    // The fade is still running after 200 ms and over by 500 ms; these two points leave its exact
    // length open.
    clock.advance(200ms);
    EXPECT_TRUE(tour.window()->isVisible());
    clock.advance(300ms);
    EXPECT_FALSE(tour.window()->isVisible());
    // The opacity is put back once the window is hidden, otherwise the next show would bring up a
    // transparent window.
    EXPECT_EQ(tour.window()->windowOpacity(), 1);
    // The hidden window keeps its card, so the pointer taken before the skip can still be used.
    EXPECT_FALSE(card->backdrop()->isTicking()) << "nothing paints an ordered-out window";
    for (const MorphingMascot* mascot : card->findChildren<MorphingMascot*>()) {
        EXPECT_FALSE(mascot->isTicking());
    }
}

TEST_F(Tour, showDuringTheFadeKeepsTheNewTourOnScreen)
{
    show(OnboardingStep::agents);
    tour.card()->skipButton()->click();
    clock.advance(200ms);
    // Comes in the middle of the fade. The second that follows runs past the point where the fade
    // would have hidden the window, so its ending must not touch the new tour.
    show();
    clock.advance(1s);
    EXPECT_TRUE(tour.window()->isVisible());
    EXPECT_EQ(tour.window()->windowOpacity(), 1);
    EXPECT_EQ(tour.card()->step(), OnboardingStep::welcome);
    EXPECT_TRUE(tour.card()->backdrop()->isTicking());
}

TEST(OnboardingPlacement, besideTheNotch)
{
    // The usable area of a 1440 by 900 screen with 25 points taken at the top.
    const QRectF visible(0, 0, 1440, 875);
    const QRectF card(490, 137.5, 460, 600);
    // The card's right edge goes 120 left of the notch, so x is 1400 - 120 - 460 = 820, and its
    // middle goes level with the notch's middle, so y is 450 - 300 = 150. Without a notch the
    // screen's right edge takes its place: 1440 - 120 - 460 = 860.
    const struct {
        const char* name;
        QRectF notch;
        QRectF visible;
        QRectF expected;
    } cases[] = {
        {"centred on the notch, 120 to its left", QRectF(1400, 400, 40, 100), visible, QRectF(820, 150, 460, 600)},
        {"no notch: from the right edge, height kept", QRectF(), visible, QRectF(860, 137.5, 460, 600)},
        {"a notch at the bottom keeps 20 from the bottom", QRectF(1400, 0, 40, 40), visible,
         QRectF(820, 20, 460, 600)},
        {"a notch at the top keeps 20 from the top", QRectF(1400, 860, 40, 15), visible, QRectF(820, 255, 460, 600)},
        {"a low screen: the top bound wins", QRectF(1400, 300, 40, 100), QRectF(0, 0, 1440, 620),
         QRectF(820, 0, 460, 600)},
        {"a narrow screen: 20 from the left", QRectF(500, 400, 40, 100), QRectF(0, 0, 600, 875),
         QRectF(20, 150, 460, 600)},
        {"a near-zero notch is a notch", QRectF(0, 0, 0, 0.5), visible, QRectF(20, 20, 460, 600)},
    };
    // The bounds are 20 from the left, the bottom and the top. On the 620-point screen the top one
    // allows at most 620 - 600 - 20 = 0 while the bottom one asks for 20; the result is 0, so the
    // top bound has to be applied last. The notch of width 0 and height 0.5 is empty to
    // QRectF::isEmpty() but not to isNull(), and it still counts as a notch.
    for (const auto& c : cases) {
        EXPECT_EQ(OnboardingPlacement::besideNotch(c.notch, c.visible, card), c.expected) << c.name;
    }
}

TEST_F(Tour, moveBesideNotchAnimatesToItsPlace)
{
    notch = QRectF(1400, 400, 40, 100);
    tour.placement().moveBesideNotch(); // no window yet: nothing
    show();
    // The window is on screen now, so the same call that did nothing before starts the move; the
    // clock then carries it to its end.
    tour.placement().moveBesideNotch();
    clock.advance(1s);
    EXPECT_EQ(tour.window()->cardFrame(), QRectF(820, 150, 460, 600));
    const QRect placed = tour.window()->geometry();
    // With no screen there is no usable area to place the window in, so the call must leave it
    // where it is.
    windows.setScreens({});
    tour.placement().moveBesideNotch();
    clock.advance(1s);
    EXPECT_EQ(tour.window()->geometry(), placed) << "no screen: stays";
}

// On a screen of 960 x 540 points (1920 x 1080 at scale 2) the tour's window stands within the usable
// area, shorter, and on every step Skip, Back and the page's buttons are whole in sight: the pages' middles
// scroll. The 600-point window used to stand above the screen's top, Skip and Back out of reach.
TEST(TourOnAShortScreen, TheWindowAndItsControlsStayInSight)
{
    ManualClock clock;
    WeatherService weather;
    RecordedEvents recorded;
    SkelbruneModel model{false};
    // Nothing is taken at the top, so all 540 points are usable, still 60 fewer than the window's
    // full height.
    FakeWindowSystem windows{960, 540, 0};
    MemorySecretStore secrets;
    Account account{secrets};
    OnboardingWindow tour{windows, account};
    tour.show(model, [] { return QRectF(); }, OnboardingStep::welcome);
    const QRectF room = windows.mainScreen()->visibleFrame;
    ASSERT_NE(tour.window(), nullptr);
    EXPECT_TRUE(room.contains(tour.window()->cardFrame())) << tour.window()->cardFrame().y();
    OnboardingCard* card = tour.card();
    // Two checks, as each misses something: the first finds a control that lies outside the card,
    // the second one that lies inside it but is cut by a parent such as a scroll area, since
    // visibleRegion() is clipped by the parents.
    const auto inSight = [card](QWidget* control, const QString& what) {
        const QRect at(control->mapTo(card, QPoint(0, 0)), control->size());
        EXPECT_TRUE(card->rect().contains(at)) << what.toStdString();
        EXPECT_EQ(control->visibleRegion().boundingRect(), control->rect()) << what.toStdString() << ": clipped";
    };
    for (const OnboardingStep step : OnboardingSteps::allCases) {
        if (step == OnboardingStep::account) {
            continue;  // no account backend here
        }
        card->go(step);
        // Lets the slide end first; in the middle of it the new page's controls are still off to
        // the side.
        clock.advance(OnboardingStyle::card.settle);
        const QString name = OnboardingSteps::name(step);
        // The header's Skip is at opacity 0 on tryIt, where the page has a button of its own.
        if (card->skipButton()->isEnabled() && step != OnboardingStep::tryIt) {
            inSight(card->skipButton(), name + " Skip");
        }
        if (card->backButton()->isEnabled()) {
            inSight(card->backButton(), name + " Back");
        }
        const auto buttons = card->page()->findChildren<OnboardingButton*>();
        // Without this, a page whose buttons were not found would pass the loop below unchecked.
        EXPECT_FALSE(buttons.isEmpty()) << name.toStdString();
        for (OnboardingButton* button : buttons) {
            // Leaves out buttons the page itself keeps hidden in its present state.
            if (button->isVisibleTo(card->page())) {
                inSight(button, name + " " + button->text());
            }
        }
    }
    // Reopened on a taller screen, the window takes its full height again, still on the screen.
    windows.setScreens({FakeWindowSystem::screen(QRectF(0, 0, 1440, 900), 25)});
    // The second show has to work out the height anew from the present screen, not keep the
    // shortened one.
    tour.show(model, [] { return QRectF(); }, OnboardingStep::welcome);
    EXPECT_EQ(tour.window()->cardFrame().height(), 600);
    EXPECT_TRUE(windows.mainScreen()->visibleFrame.contains(tour.window()->cardFrame()));
}

// A page's middle that lacks a few points on a short screen gives them up from its margins (the blank
// around its art, part of the gaps between its title, subtitle and content) before it scrolls: on 910 x
// 512 points (1366 x 768 at 1.5) the permission step showed either its example card or the switch below
// it, never both, and one wheel notch left a blank where the card stood. The replies and extras steps hid
// their last lines the same way, on 960 x 540 (1920 x 1080 at 2) too.
TEST(TourOnAShortScreen, AMiddleAFewPointsShortGivesUpItsGapsBeforeItScrolls)
{
    const struct {
        QSize screen;
        OnboardingStep step;
    } cases[] = {
        {{910, 512}, OnboardingStep::answers},
        {{910, 512}, OnboardingStep::replies},
        {{910, 512}, OnboardingStep::extras},
        {{960, 540}, OnboardingStep::answers},
        {{960, 540}, OnboardingStep::replies},
        {{960, 540}, OnboardingStep::extras},
    };
    for (const auto& c : cases) {
        const std::string name =
            OnboardingSteps::name(c.step).toStdString() + " at " + std::to_string(c.screen.width()) + "x" + std::to_string(c.screen.height());
        // Names the case in each failure below, since they share the same lines.
        SCOPED_TRACE(name);
        // Everything is built afresh for each case, so no window, preference of size or clock time
        // carries over from the screen before.
        ManualClock clock;
        WeatherService weather;
        RecordedEvents recorded;
        SkelbruneModel model{false};
        FakeWindowSystem windows{double(c.screen.width()), double(c.screen.height()), 0};
        MemorySecretStore secrets;
        Account account{secrets};
        OnboardingWindow tour{windows, account};
        tour.show(model, [] { return QRectF(); }, c.step);
        clock.advance(OnboardingStyle::card.settle);
        // If the window had its full height, the checks below would pass without showing anything
        // about short screens.
        ASSERT_LT(tour.window()->cardFrame().height(), OnboardingStyle::card.size.height()) << "a shorter window";
        PanelScrollArea* middle = nullptr;
        for (PanelScrollArea* each : tour.card()->page()->findChildren<PanelScrollArea*>()) {
            // A page may hold more than one scroll area; the visible one is taken, and the last if
            // several are.
            middle = each->isVisible() ? each : middle;
        }
        ASSERT_NE(middle, nullptr);
        // A maximum of 0 means the content fits its viewport and there is nothing to scroll.
        EXPECT_EQ(middle->verticalScrollBar()->maximum(), 0) << "scrolls";
        auto* answers = qobject_cast<AnswersPage*>(tour.card()->page());
        if (!answers) {
            continue;
        }
        // One notch of the wheel moves nothing: the card and the switch stay in view together.
        const QPoint at = middle->viewport()->rect().center();
        // An angle delta of 120 is one notch of a common wheel; the negative sign scrolls down.
        QWheelEvent notch(at, middle->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(middle->viewport(), &notch);
        for (QWidget* part : std::initializer_list<QWidget*>{answers->art(), answers->toggle()}) {
            const QRect shown(part->mapTo(middle->viewport(), QPoint(0, 0)), part->size());
            EXPECT_TRUE(middle->viewport()->rect().contains(shown)) << part->metaObject()->className();
            // A viewport may also carry a mask that hides part of it. An empty mask means none is
            // set, otherwise the part has to lie within its bounds too.
            EXPECT_TRUE(middle->viewport()->mask().isEmpty() || middle->viewport()->mask().boundingRect().contains(shown))
                << part->metaObject()->className();
        }
    }
}
