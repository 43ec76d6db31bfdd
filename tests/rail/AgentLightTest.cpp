/*
 * Pins down AgentLight: the conversion from raw integers, the sort order, the labels and the
 * lights that count as unread.
 */
#include "rail/AgentLight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(AgentLight, RawValuesOrderAndLabels)
{
    EXPECT_EQ(agentLightFromRawValue(0), AgentLight::needsYou);
    EXPECT_EQ(agentLightFromRawValue(3), AgentLight::idle);
    // 4 and -1 lie just outside the range 0 to 3, and give nullopt rather than the nearest light.
    EXPECT_EQ(agentLightFromRawValue(4), std::nullopt);
    EXPECT_EQ(agentLightFromRawValue(-1), std::nullopt);

    std::vector<AgentLight> lights{AgentLight::idle, AgentLight::done, AgentLight::needsYou, AgentLight::working};
    // No comparator is passed, so the lights' own order decides which one comes first in a sorted
    // list.
    std::sort(lights.begin(), lights.end());
    EXPECT_EQ(lights, (std::vector<AgentLight>{AgentLight::needsYou, AgentLight::working, AgentLight::done,
                                               AgentLight::idle}));

    EXPECT_EQ(label(AgentLight::needsYou), "Needs you");
    EXPECT_EQ(label(AgentLight::working), "Working");
    EXPECT_EQ(label(AgentLight::done), "Done");
    EXPECT_EQ(label(AgentLight::idle), "Idle");
    EXPECT_TRUE(isUnread(AgentLight::needsYou));
    EXPECT_TRUE(isUnread(AgentLight::done));
    EXPECT_FALSE(isUnread(AgentLight::working));
    EXPECT_FALSE(isUnread(AgentLight::idle));
}
