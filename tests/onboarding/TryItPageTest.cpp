/*
 * Checks the step that asks the user to find the panel, the looping demo it shows and its place in
 * the whole tour. The model joins the two sides: the page turns on highlightNotch() while it
 * searches, and setPanelVisible(true) tells it that the panel was found. It then swaps its content
 * and calls its callback after a delay. The clock is stepped by hand, so the tests pin these
 * moments to the millisecond.
 */
#include "onboarding/EdgeDemo.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingCard.h"
#include "onboarding/OnboardingPanel.h"
#include "onboarding/OnboardingPlacement.h"
#include "onboarding/OnboardingStyle.h"
#include "onboarding/OnboardingTestSupport.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/TryItPage.h"
#include "services/SkelbruneModel.h"
#include "support/FakeWindowSystem.h"
#include "support/ManualClock.h"
#include "ui/PanelTheme.h"
#include "ui/Spring.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class TryItPageTest : public testing::Test {
protected:
    TryItPage& open()
    {
        page = std::make_unique<TryItPage>(model, placement, [this] { ++finished; });
        page->resize(460, 560);
        page->show();
        return *page;
    }

    // The order of the members matters: the placement is built on the windows, and the page on the
    // model and the placement, so the page is destroyed first.
    ManualClock clock;
    SkelbruneModel model{false};
    FakeWindowSystem windows;
    OnboardingPlacement placement{windows};
    std::unique_ptr<TryItPage> page;
    int finished = 0;
};

} // namespace

TEST_F(TryItPageTest, findingThePanelEndsTheTourOnceAMomentLater)
{
    TryItPage& shown = open();
    EXPECT_TRUE(model.highlightNotch());
    EXPECT_FALSE(shown.found());
    EXPECT_EQ(shown.title(), "Now, find your agents");
    // Kept in a local because shown.demo() gives null as soon as the panel is found, while the
    // demo's loop is checked once more after the swap.
    EdgeDemo* demo = shown.demo();
    ASSERT_NE(demo, nullptr);
    EXPECT_TRUE(demo->isLooping());
    EXPECT_TRUE(shown.isNudging());

    model.setPanelVisible(true);
    EXPECT_TRUE(shown.found());
    EXPECT_EQ(shown.title(), "You found them.");
    EXPECT_EQ(shown.explanation(), "That's where your agents live. Hover the lights whenever you want them.");
    EXPECT_FALSE(model.highlightNotch());
    EXPECT_EQ(shown.demo(), nullptr);
    EXPECT_FALSE(shown.isNudging());
    EXPECT_FALSE(shown.skipButton()->isEnabled());
    // A click on the disabled button does nothing, so the tour still ends through the delay.
    // Hiding the panel on the next line does not undo the find either.
    shown.skipButton()->click();
    model.setPanelVisible(false);
    EXPECT_TRUE(shown.found());
    // The end comes at 1600 ms: one millisecond earlier the callback has not run, and five seconds
    // later it has still run once.
    clock.advance(1599ms);
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(demo->isLooping()) << "the demo is gone after the swap, and its loop with it";
    clock.advance(1ms);
    EXPECT_EQ(finished, 1);
    clock.advance(5s);
    EXPECT_EQ(finished, 1);
}

// Found, the mascot grows in from 0.8 as it fades in, and the title and the explanation move from where they
// stood to their new places (the hint has left the column), all on one spring of 0.45 s and damping 0.8.
TEST_F(TryItPageTest, theFoundStateSpringsIn)
{
    TryItPage& shown = open();
    // Taken before the find, since these are the places from which the spring starts.
    const double titleWas = shown.titleShown().center().y();
    const double explanationWas = shown.explanationShown().center().y();
    model.setPanelVisible(true);
    struct Sample {
        double seconds;
        double artScale;
        double artOpacity;
        double title;
        double explanation;
    };
    QList<Sample> samples;
    std::chrono::milliseconds now{0};
    // Sampled on the animation's frames, when the page takes the spring's values.
    for (const std::chrono::milliseconds at : {0ms, 4 * Theme::animationFrame, 10 * Theme::animationFrame,
                                               19 * Theme::animationFrame}) {
        // The clock moves by the difference from the last sample, so each time in the list counts
        // from the moment of the find. The first step is zero and samples the very start.
        clock.advance(at - now);
        now = at;
        samples.append({double(at.count()) / 1000, shown.artScale(), shown.artOpacity(),
                        shown.titleShown().center().y(), shown.explanationShown().center().y()});
    }
    // The samples are judged after the swap, because the expected path needs the final places as
    // well as the first ones.
    clock.advance(OnboardingStyle::tryIt.swap);
    EXPECT_EQ(shown.artScale(), 1);
    EXPECT_EQ(shown.artOpacity(), 1);
    const double title = shown.titleShown().center().y();
    const double explanation = shown.explanationShown().center().y();
    // Without a real move the checks below would prove nothing: with no distance to cover, any
    // value of the spring would fit.
    EXPECT_GT(std::abs(title - titleWas), 5) << "the title has a new place";
    EXPECT_GT(std::abs(explanation - explanationWas), 5) << "and so has the explanation";
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.seconds);
        // The spring's share of the way, from 0 at the start to 1 at rest. At 0.5 the art has
        // scale 0.9 and opacity 0.5. A damping below 1 lets it overshoot, so at 1.01 the scale is
        // 1.002, while the opacity is clamped to 1.
        const double f = springStep(sample.seconds, 0.45, 0.8);
        EXPECT_NEAR(sample.artScale, 0.8 + 0.2 * f, 1e-6);
        EXPECT_NEAR(sample.artOpacity, std::clamp(f, 0.0, 1.0), 1e-6);
        EXPECT_NEAR(sample.title, titleWas + (title - titleWas) * f, 1e-6);
        EXPECT_NEAR(sample.explanation, explanationWas + (explanation - explanationWas) * f, 1e-6);
    }
}

TEST_F(TryItPageTest, withThePanelAlreadyOpenItIsFoundAtOnce)
{
    // The panel opens before the page exists, so the page has to read the model's state when it
    // starts and cannot wait for a change. The usual delay of 1600 ms still applies.
    model.setPanelVisible(true);
    TryItPage& shown = open();
    EXPECT_TRUE(shown.found());
    EXPECT_FALSE(model.highlightNotch());
    clock.advance(1600ms);
    EXPECT_EQ(finished, 1);
}

TEST_F(TryItPageTest, skipEndsAtOnceAndHidingStopsTheNudge)
{
    TryItPage& shown = open();
    EXPECT_TRUE(model.highlightNotch());
    // Hiding must also switch off the model's highlight, which others can see and which would
    // otherwise point at the notch with no page searching.
    shown.hide();
    EXPECT_FALSE(shown.isNudging());
    EXPECT_FALSE(shown.demo()->isLooping());
    EXPECT_FALSE(model.highlightNotch());
    shown.show();
    EXPECT_TRUE(shown.isNudging());
    EXPECT_TRUE(model.highlightNotch()) << "shown again while searching, the notch points the way again";
    // The clock is not stepped after this click: skipping ends the step at once, without the delay
    // that follows a find.
    shown.skipButton()->click();
    EXPECT_FALSE(model.highlightNotch());
    EXPECT_EQ(finished, 1);
}

TEST(TryItTour, theWindowMovesBesideTheNotchAndAReopenedTourIsNotEndedByTheOldPage)
{
    ManualClock clock;
    RecordedEvents recorded;
    SkelbruneModel model{false};
    FakeWindowSystem windows;
    MemorySecretStore secrets;
    Account account(secrets);
    OnboardingWindow tour(windows, account);
    const QRectF notch(1880, 500, 40, 80);
    tour.show(model, [notch] { return notch; }, OnboardingStep::tryIt);
    clock.advance(1s);
    const auto screen = windows.mainScreen();
    ASSERT_TRUE(screen);
    // The expected frame is worked out from the card's present one, so this checks that the card
    // already stands where besideNotch() would put it.
    const QRectF expected = OnboardingPlacement::besideNotch(notch, screen->visibleFrame, tour.window()->cardFrame());
    EXPECT_EQ(tour.window()->cardFrame(), expected);
    EXPECT_TRUE(model.highlightNotch());

    // The first call makes the old page count down to its end. The second matters for the new
    // page, which would count as found at once if the panel were still visible.
    model.setPanelVisible(true);
    model.setPanelVisible(false);
    tour.show(model, [notch] { return notch; }, OnboardingStep::tryIt);  // reopened before the end
    EXPECT_TRUE(model.highlightNotch()) << "the new page searches";
    // Longer than the old page's 1600 ms, so an end that had survived the reopening would have
    // fired by now and started the fade.
    clock.advance(3s);
    EXPECT_FALSE(tour.isFading());
    EXPECT_EQ(recorded.events(), QStringList()) << "the old page's delayed end was dropped with it";

    // Going back clears the pulse.
    tour.card()->back();
    EXPECT_FALSE(model.highlightNotch());
    // The highlight is checked again after the slide, because the old page is still there while it
    // moves out and its removal must not bring the pulse back.
    clock.advance(OnboardingStyle::card.settle + 100ms);  // the old page leaves after its slide
    EXPECT_FALSE(model.highlightNotch());
}

TEST(EdgeDemo, loopsThroughItsPhasesWhileShown)
{
    ManualClock clock;
    EdgeDemo demo;
    EXPECT_EQ(demo.shown(), EdgeDemo::lookOf(0));
    EXPECT_EQ(demo.shown().pointer, QPointF(-150, 40));
    demo.show();
    EXPECT_EQ(demo.phase(), 1) << "the first glide starts at once";
    // The phase is already 1, but the glide has not moved yet, so the pointer is still at its
    // resting place.
    EXPECT_EQ(demo.shown().pointer, QPointF(-150, 40));
    clock.advance(950ms);  // the glide's 0.9 s and its last frame
    EXPECT_EQ(demo.shown().pointer, QPointF(-4, 8));
    EXPECT_EQ(demo.shown().panel, 0);
    // Times count from show(). Phase 1 lasts 1100 ms, phase 2 lasts 1900 ms and phase 0 lasts 900
    // ms, so a round takes 3900 ms and phase 2 comes again at 3900 + 1100 = 5000 ms. The pairs one
    // millisecond apart pin the borders.
    const struct {
        std::chrono::milliseconds at;
        int phase;
    } timeline[] = {{1099ms, 1}, {1100ms, 2}, {2999ms, 2}, {3000ms, 0}, {3899ms, 0}, {3900ms, 1}, {5000ms, 2}};
    // The clock has already run 950 ms since show(), so the first step is 1099 - 950 = 149 ms.
    std::chrono::milliseconds now = 950ms;
    for (const auto& moment : timeline) {
        clock.advance(moment.at - now);
        now = moment.at;
        EXPECT_EQ(demo.phase(), moment.phase) << moment.at.count();
    }
    // Now at 6000 ms, inside the second phase 2, which lasts until 6900 ms. Its movement has come
    // to rest on the phase's final look.
    clock.advance(1s);
    EXPECT_EQ(demo.shown(), EdgeDemo::lookOf(2));
    EXPECT_EQ(demo.shown().panelShift, QPointF(0, 0));

    demo.hide();
    EXPECT_FALSE(demo.isLooping());
    // More than two full rounds pass while hidden, yet the phase stays where it stopped. Showing
    // the demo again begins at phase 1 and does not resume.
    clock.advance(10s);
    EXPECT_EQ(demo.phase(), 2);
    demo.show();
    EXPECT_EQ(demo.phase(), 1);
    EXPECT_EQ(demo.shown().pointer, QPointF(-150, 40)) << "shown again it starts over at rest";
}
