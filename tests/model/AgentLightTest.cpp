/*
 * Pins the integer, label and unread flag of the four lights, and the order they sort in. The
 * table checks the integer conversion both ways, so renumbering a light shows up here.
 */
#include "model/AgentLight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(AgentLight, RawValuesLabelsAndUnread)
{
    struct Case {
        int raw;
        AgentLight light;
        const char* label;
        bool unread;
    };
    const Case cases[] = {
        {0, AgentLight::needsYou, "Needs you", true},
        {1, AgentLight::working, "Working", false},
        {2, AgentLight::done, "Done", true},
        {3, AgentLight::idle, "Idle", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AgentLights::fromRaw(c.raw), c.light) << c.raw;
        EXPECT_EQ(AgentLights::raw(c.light), c.raw);
        EXPECT_EQ(AgentLights::label(c.light), QString::fromUtf8(c.label));
        EXPECT_EQ(AgentLights::isUnread(c.light), c.unread);
    }
    // The integers just outside 0 to 3 give no light instead of the nearest one.
    EXPECT_EQ(AgentLights::fromRaw(4), std::nullopt);
    EXPECT_EQ(AgentLights::fromRaw(-1), std::nullopt);
}

TEST(AgentLight, SortsNeedsYouFirstAndIdleLast)
{
    std::vector<AgentLight> lights{AgentLight::idle, AgentLight::done, AgentLight::needsYou, AgentLight::working};
    // No comparator is passed, so the order comes from the light type's own less-than.
    std::sort(lights.begin(), lights.end());
    EXPECT_EQ(lights, (std::vector<AgentLight>{AgentLight::needsYou, AgentLight::working, AgentLight::done,
                                               AgentLight::idle}));
}
