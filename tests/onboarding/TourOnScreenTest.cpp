#include "onboarding/OnboardingCard.h"
#include "onboarding/OnboardingPlacement.h"
#include "onboarding/OnboardingStyle.h"
#include "onboarding/OnboardingTestSupport.h"
#include "services/SkelbruneModel.h"
#include "support/FakeWindowSystem.h"
#include "support/Gallery.h"
#include "support/ManualClock.h"
#include "support/ShownWindow.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The whole tour as its window shows it: every move between steps, the rows of found agents coming in and
// the found state springing in are drawn through the window's backing store, each page whole once it has
// settled, and nothing warns about painting.
TEST(TourOnScreen, EveryStepIsDrawnOnTheWayAndOnceSettled)
{
    ManualClock clock;
    WeatherService weather;
    RecordedEvents recorded;
    HerdrAgents herdr;
    SkelbruneModel model{false, HerdrAgents::services()};
    herdr.connect(model.herdr(), 2);
    clock.advance(SkelbruneModel::hubThrottle);
    FakeWindowSystem windows;
    OnboardingPlacement placement{windows};
    MemorySecretStore secrets;
    Account account(secrets);
    OnboardingCard card(model, account, OnboardingStep::welcome, placement, [] {});
    ShownWindow window(card);

    // A page as the window shows it, against the same page painted apart.
    const auto drawnWhole = [&](const char* step) {
        const QImage shown = window.pixels();
        const QRect area(card.page()->mapTo(&card, QPoint()), card.page()->size());
        const int painted = Gallery::brightPixels(Gallery::render(card), area);
        EXPECT_GT(painted, 500) << step;
        EXPECT_GT(Gallery::brightPixels(shown, area), painted * 9 / 10) << step;
    };
    drawnWhole("welcome");
    for (const OnboardingStep step : {OnboardingStep::agents, OnboardingStep::answers, OnboardingStep::replies,
                                      OnboardingStep::extras, OnboardingStep::tryIt}) {
        card.go(step);
        // The rows of the agents page fade in one after the other inside it, after the slide.
        const int frames = step == OnboardingStep::agents ? 24 : 7;
        for (int frame = 0; frame < frames; ++frame) {
            clock.advance(100ms);
            (void)window.pixels();
        }
        drawnWhole(OnboardingSteps::name(step).toUtf8().constData());
    }
    model.setPanelVisible(true);
    for (int frame = 0; frame < 9; ++frame) {
        clock.advance(100ms);
        (void)window.pixels();
    }
    drawnWhole("found");
    EXPECT_TRUE(window.painterWarnings().isEmpty()) << window.painterWarnings().join('\n').toStdString();
}
