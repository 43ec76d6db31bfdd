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

// The column's plan: the conversation takes what the others leave while that is at least its strip;
// less, it goes with its rule and the spacing around it, and the room it leaves goes to the part that
// takes spare room (the pad's excerpt) or to nothing. A row gives way whole; what it gives beyond the
// need goes back to the parts that gave way, the last first, and only then to that part.
TEST(GiveWay, TheConversationTakesTheRestOrGoesAndLeavesItsRoomBelow)
{
    // The draft, the pad, the attention banner's row; the column needs 400 with the conversation at nothing.
    GiveWay::Column column{.natural = 400, .conversationSpace = 21, .strip = 30,
                           .parts = {{100, 38, 38}, {200, 60, 30}, {40, 0, 0, true}}, .spare = 1};
    const struct {
        int room;
        qsizetype spare;
        GiveWay::Plan plan;
    } cases[] = {
        {500, 1, {100, {100, 200, 40}}},  // the conversation takes the rest
        {430, 1, {30, {100, 200, 40}}},   // down to its strip
        {420, 1, {0, {100, 241, 40}}},    // less: it goes, and the pad takes its room and its rule's
        {420, -1, {0, {100, 200, 40}}},   // with no pad, nothing does
        {350, 1, {0, {71, 200, 40}}},     // then the draft's extra lines give way
        {300, 1, {0, {38, 183, 40}}},     // then the pad
        {167, 1, {0, {38, 90, 0}}},       // the banner goes whole, though less would do: what it gives
        {167, -1, {0, {38, 90, 0}}},      // beyond the need goes back to what gave way last, the pad
        {117, 1, {0, {38, 40, 0}}},       // below every floor, the pad towards its last resort
    };
    for (const auto& c : cases) {
        column.room = c.room;
        column.spare = c.spare;
        const GiveWay::Plan plan = GiveWay::plan(column);
        EXPECT_EQ(plan.conversation, c.plan.conversation) << c.room;
        EXPECT_EQ(plan.heights, c.plan.heights) << c.room;
    }
}
