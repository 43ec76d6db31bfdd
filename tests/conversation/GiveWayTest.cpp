#include "conversation/GiveWay.h"

#include <gtest/gtest.h>

// The draft's lines, the terminal controls and a card's body, in the order they give way.
TEST(GiveWay, EachPartGivesWayInTurnToItsFloorThenInTurnToItsLastResort)
{
    const QList<GiveWay::Part> parts{{100, 38, 38}, {200, 60, 30}, {120, 71, 30}};
    const struct {
        int over;
        QList<int> heights;
    } cases[] = {
        {-5, {100, 200, 120}},   // room to spare
        {40, {60, 200, 120}},    // the draft's extra lines first
        {100, {38, 162, 120}},   // then the terminal controls
        {250, {38, 60, 72}},     // then the card's body, down to its floor
        {220, {38, 60, 102}},
        {270, {38, 41, 71}},     // below every floor: the terminal controls scroll first
        {310, {38, 30, 42}},     // then the card's body scrolls in what is left
        {400, {38, 30, 30}},     // never below their last resort
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GiveWay::heights(parts, c.over), c.heights) << c.over;
    }
    // A part already lower than its floor keeps its height.
    EXPECT_EQ(GiveWay::heights({{20, 38, 38}, {50, 10, 10}}, 30), (QList<int>{20, 20}));
}
