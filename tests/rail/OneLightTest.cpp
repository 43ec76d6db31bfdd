/*
 * Follows one agent from the fake Herdr's answers through the hub to the places that show its
 * light. The hub polls on the manual clock, so the test moves time to trigger a pass, waits for
 * the answer to arrive, then moves time past the throttle before it reads the views. The agent
 * goes from working to done, is previewed, and is then opened, and the lights are compared after
 * each step.
 */
#include "rail/AgentSelectorPanel.h"
#include "rail/HerdrAgentRow.h"
#include "rail/RailAgentLight.h"
#include "rail/RailLightsButton.h"
#include "rail/RailView.h"
#include "services/Updates.h"

#include "support/HerdrTestKit.h"
#include "support/PanelWorld.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace HerdrTestKit;

namespace {

// Answers an agent listing with a single agent whose status alone varies, so two listings differ
// in nothing but the change under test.
QJsonObject oneAgent(const QString& status)
{
    return reply({{"agents", QJsonArray{QJsonObject{{"pane_id", "1"}, {"agent", "claude"}, {"agent_status", status},
                                                    {"cwd", "/work/api"}, {"terminal_id", "t1"}}}}});
}

// The panel's row, its summary line, the rail's light and the notch's light of the one agent.
struct Shown {
    AgentLight row;
    QString summary;
    AgentLight rail;
    AgentLight notch;
};

} // namespace

// Herdr reports the agent working, then done, and the user never opened it: every view shows it done,
// a hover preview leaves it so, and opening it quiets it everywhere.
TEST(OneLight, RowSummaryRailAndNotchAgreeOnAChangeHerdrReports)
{
    HerdrOnPath herdr;
    // The agent listing is a sequence: the first pass gets "working" and the next one "done".
    herdr.fake.setScenario({
        {"api schema --json", schema(3)},
        {"session list --json", reply(sessionList({{"main", {}}}))},
        {"--session main agent list", sequence({oneAgent("working"), oneAgent("done")})},
    });
    PanelWorld world;
    HerdrClient& hub = world.hub();
    world.model->setRailExpanded(true);
    Updates updates{[] { return false; },
                    [](platform::UpdateUserDriverDelegate&) -> platform::UpdateController* { return nullptr; }};
    RailView rail(*world.model, updates, [](PanelTab) {}, [](std::optional<PanelTab>) {});
    AgentSelectorPanel panel(*world.model, [] {}, 400);
    // The checks are EXPECT because ASSERT returns without a value, which a lambda returning Shown
    // cannot do. The guard then keeps first() from being called on an empty list.
    const auto shown = [&] {
        EXPECT_EQ(panel.rows().size(), 1);
        EXPECT_EQ(rail.lightsButton()->lights().size(), 1);
        EXPECT_EQ(world.model->notchLights().size(), 1);
        if (panel.rows().isEmpty() || rail.lightsButton()->lights().isEmpty() || world.model->notchLights().isEmpty()) {
            return Shown{};
        }
        return Shown{panel.rows().first()->light(), panel.summary(), rail.lightsButton()->lights().first()->light(),
                     world.model->notchLights().first()};
    };
    // An empty string stands for "no agent yet", so the waits below can poll before the first
    // listing has arrived.
    const auto state = [&] { return hub.agents().isEmpty() ? QString() : hub.agents().first().state; };

    hub.connect();
    ASSERT_TRUE(waitUntil([&] { return state() == "working"; }));
    // The hub already knows the new state here, but the views take it over only when the throttle
    // interval has passed.
    world.clock.advance(SkelbruneModel::hubThrottle);
    Shown now = shown();
    EXPECT_EQ(now.row, AgentLight::working);
    EXPECT_EQ(now.rail, AgentLight::working);

    world.clock.advance(2s);  // the heartbeat's next pass
    ASSERT_TRUE(waitUntil([&] { return state() == "done"; }));
    settle();
    world.clock.advance(SkelbruneModel::hubThrottle);
    now = shown();
    EXPECT_EQ(now.row, AgentLight::done);
    EXPECT_EQ(now.summary, QStringLiteral("1 done"));
    EXPECT_EQ(now.rail, AgentLight::done);
    EXPECT_EQ(now.notch, AgentLight::done);

    // The second argument separates a preview from an opening: false here leaves the agent done,
    // and true below turns it idle.
    hub.select(hub.agents().first(), false);
    world.clock.advance(SkelbruneModel::hubThrottle);
    now = shown();
    EXPECT_EQ(now.row, AgentLight::done) << "a preview marks nothing seen";
    EXPECT_EQ(now.rail, AgentLight::done);

    world.clock.advance(1s);
    hub.select(hub.agents().first(), true);
    world.clock.advance(SkelbruneModel::hubThrottle);
    now = shown();
    EXPECT_EQ(now.row, AgentLight::idle);
    // With no light left to report, the summary changes from counting the done agent to the quiet
    // wording.
    EXPECT_EQ(now.summary, QStringLiteral("1 agent \u00B7 all quiet"));
    EXPECT_EQ(now.rail, AgentLight::idle);
    EXPECT_EQ(now.notch, AgentLight::idle);
}
