/*
 * Checks the onboarding page that looks for running agents and then reveals them, along with the
 * art that draws a light for them. Time comes from a manual clock, so tests can stand one
 * millisecond before and after a change. The page looks for 900 ms, reveals row after row, and
 * from then on follows the model. New agent lists travel from the test hub to the model, which
 * publishes them to the page after its throttle.
 */
#include "onboarding/AgentsPage.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingTestSupport.h"
#include "onboarding/ScanArt.h"
#include "platform/OutsideText.h"
#include "services/SkelbruneModel.h"
#include "support/ManualClock.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Titles are outside text, shown isolated.
QStringList plain(const QStringList& titles)
{
    QStringList shown;
    for (const QString& title : titles) {
        shown << OutsideText::line(title);
    }
    return shown;
}

class AgentsPageTest : public testing::Test {
protected:
    AgentsPage& open()
    {
        page = std::make_unique<AgentsPage>(model, [this] { ++moves; });
        page->resize(460, 560);
        page->show();
        return *page;
    }

    // The hub lists `count` agents after its next pass; the model publishes it.
    void nextPassLists(int count)
    {
        // The order matters: the hub must really hold the new list before the manual clock passes
        // the throttle, or the model would publish the old one. A failed ASSERT leaves just this
        // helper, and the calling test carries on.
        herdr.setScenario(count);
        model.herdr().connect();
        ASSERT_TRUE(HerdrTestKit::waitUntil([&] { return model.herdr().inventory().primary.size() == count; }));
        clock.advance(SkelbruneModel::hubThrottle);
    }

    // Members are destroyed in reverse order, so the page goes before the model it was built on,
    // and the clock outlives both.
    ManualClock clock;
    HerdrAgents herdr;
    SkelbruneModel model{false, HerdrAgents::services()};
    std::unique_ptr<AgentsPage> page;
    int moves = 0;
};

} // namespace

TEST_F(AgentsPageTest, withNoneItSaysSoAndAnAgentStartedLaterShowsAtOnce)
{
    herdr.connect(model.herdr(), 0);
    AgentsPage& shown = open();
    EXPECT_EQ(shown.title(), "Looking for your agents…");
    EXPECT_TRUE(shown.art()->scanning());
    EXPECT_TRUE(shown.art()->isPulsing());
    clock.advance(899ms);
    EXPECT_TRUE(shown.scanning());
    clock.advance(1ms);
    EXPECT_EQ(shown.title(), "No agents running yet");
    EXPECT_EQ(shown.subtitle(), "Start Claude Code, Codex, Gemini or any other agent in a terminal, and it'll "
                                "appear here on its own.");
    EXPECT_FALSE(shown.art()->isPulsing());
    for (int dot = 0; dot < 3; ++dot) {
        EXPECT_EQ(shown.art()->placeholderOpacity(dot), 0.5);
    }
    // With no agents the reveal still takes one step, which ends it. That is why the agent below
    // appears without a further wait for its row.
    clock.advance(260ms);
    EXPECT_EQ(shown.shown(), 1) << "the reveal counts at least one";
    EXPECT_TRUE(shown.rowTitles().isEmpty());

    nextPassLists(1);
    EXPECT_EQ(shown.title(), "Found 1 agent");
    EXPECT_EQ(shown.rowTitles(), plain({"Fix the flaky login test"}));
    EXPECT_EQ(shown.art()->lights(), QList<AgentLight>({AgentLight::needsYou}));
    EXPECT_EQ(shown.overflow(), "");
    QTest::keyClick(&shown, Qt::Key_Return);
    EXPECT_EQ(moves, 1);
}

TEST_F(AgentsPageTest, withFiveThreeRowsComeInTurnThenTheOverflowAndFiveLights)
{
    herdr.connect(model.herdr(), 5);
    AgentsPage& shown = open();
    clock.advance(900ms);
    EXPECT_EQ(shown.title(), "Found 5 agents");
    EXPECT_EQ(shown.subtitle(), "Every agent you start shows up by itself, wherever it runs: Ghostty, Terminal, "
                                "Herdr or another computer.");
    EXPECT_TRUE(shown.rowTitles().isEmpty());
    // Rows come 260 ms apart after the 900 ms of looking, that is at 1160, 1420 and 1680 ms. The
    // lights keep pace with the rows until the third, when all five show and the remaining 5 - 3 =
    // 2 agents go into the overflow line.
    for (int row = 1; row <= 3; ++row) {
        clock.advance(259ms);
        EXPECT_EQ(shown.rowTitles().size(), row - 1);
        clock.advance(1ms);
        EXPECT_EQ(shown.rowTitles().size(), row);
        EXPECT_EQ(shown.art()->lights().size(), row == 3 ? 5 : row);
        EXPECT_EQ(shown.overflow(), row == 3 ? "+ 2 more, all in your Agents list" : "");
    }
    EXPECT_EQ(shown.rowTitles(), plain({"Fix the flaky login test", "Refactor the billing module", "Write release notes"}));
    EXPECT_EQ(shown.art()->lights()[0], AgentLight::needsYou);
    EXPECT_EQ(shown.art()->lights()[1], AgentLight::working);

    // After the reveal the page follows the hub, down and up again. A row that goes slides and fades
    // out as it came in, rather than vanishing.
    clock.advance(600ms);
    // rowTitles() gives the new list at once, while drawnRows() still counts a row that is
    // animating out.
    nextPassLists(2);
    EXPECT_EQ(shown.rowTitles().size(), 2);
    EXPECT_EQ(shown.overflow(), "");
    EXPECT_EQ(shown.drawnRows(), 3) << "the third row is still on its way out";
    clock.advance(700ms);  // past the last frame of the exit
    // deleteLater() takes effect when its event is delivered, and a test body doesn't return to
    // the event loop by itself, so it is done by hand before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown.drawnRows(), 2);
    nextPassLists(5);
    EXPECT_EQ(shown.rowTitles().size(), 3);
}

TEST_F(AgentsPageTest, changesWhileLookingChangeNothingAndTheRevealUsesTheCountAtItsEnd)
{
    herdr.connect(model.herdr(), 1);
    AgentsPage& shown = open();
    // Each pass also moves the clock by hubThrottle. The test relies on 400 ms plus three
    // throttles staying under 900 ms, and on the last 450 ms then reaching that mark.
    clock.advance(400ms);
    nextPassLists(5);
    EXPECT_EQ(shown.shown(), 0);
    EXPECT_EQ(shown.title(), "Looking for your agents…");
    nextPassLists(0);
    nextPassLists(2);
    EXPECT_EQ(shown.shown(), 0);
    clock.advance(450ms);  // 0.9 s after showing
    EXPECT_EQ(shown.title(), "Found 2 agents");
    clock.advance(2s);
    EXPECT_EQ(shown.rowTitles().size(), 2);
}

TEST(AgentsPage, foundTitle)
{
    EXPECT_EQ(AgentsPage::foundTitle(1), "Found 1 agent");
    EXPECT_EQ(AgentsPage::foundTitle(2), "Found 2 agents");
    EXPECT_EQ(AgentsPage::foundTitle(5), "Found 5 agents");
}

// A light that goes shrinks away as it came, and the capsule closes up after it.
TEST(ScanArt, aLightThatGoesShrinksAway)
{
    ManualClock clock;
    ScanArt art;
    art.set({AgentLight::needsYou, AgentLight::working, AgentLight::done}, false);
    clock.advance(700ms);
    // lights() changes to the new list at once; drawnLights() drops when the exit has finished.
    art.set({AgentLight::needsYou, AgentLight::working}, false);
    EXPECT_EQ(art.lights().size(), 2);
    EXPECT_EQ(art.drawnLights(), 3) << "the third dot is still on its way out";
    clock.advance(700ms);
    EXPECT_EQ(art.drawnLights(), 2);
}

TEST(ScanArt, eachDotPulsesInTurn)
{
    const struct {
        int dot;
        double seconds;
        double opacity;
    } cases[] = {
        {0, 0, 0.25}, {0, 0.7, 1.0}, {0, 1.4, 0.25}, {0, 0.35, 0.625},
        {1, 0.15, 0.25}, {1, 0.85, 1.0}, {2, 0.3, 0.25}, {2, 1.0, 1.0}, {2, 2.0, 0.25},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ScanArt::pulse(c.dot, c.seconds), c.opacity, 1e-9) << c.dot << " at " << c.seconds;
    }
}
