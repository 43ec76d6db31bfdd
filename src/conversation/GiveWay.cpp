#include "conversation/GiveWay.h"

#include <algorithm>

namespace GiveWay {

QList<int> heights(const QList<Part>& parts, int over)
{
    QList<int> result;
    for (const Part& part : parts) {
        result.append(part.natural);
    }
    const auto giveDownTo = [&](qsizetype i, int limit) {
        if (over <= 0 || result[i] <= limit) {
            return;
        }
        const int take = parts[i].whole ? result[i] - limit : std::min(result[i] - limit, over);
        result[i] -= take;
        over -= take;
    };
    for (qsizetype i = 0; i < parts.size(); ++i) {
        giveDownTo(i, std::min(parts[i].natural, parts[i].floor));
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        giveDownTo(i, std::min({parts[i].natural, parts[i].floor, parts[i].least}));
    }
    return result;
}

Plan plan(const Column& column)
{
    Plan plan;
    int over = column.natural - column.room;
    if (-over >= std::max(column.strip, 1)) {
        plan.conversation = -over;
        over = 0;
    } else {
        over -= column.conversationSpace;
    }
    plan.heights = heights(column.parts, over);
    // What is left over: the room the conversation left, or what a row gave way beyond the need.
    int left = -over;
    for (qsizetype i = 0; i < plan.heights.size(); ++i) {
        left += column.parts[i].natural - plan.heights[i];
    }
    // It goes back first to the parts that gave way, the last in order first: what gives way last
    // matters most. A row shows whole or not at all.
    for (qsizetype i = plan.heights.size() - 1; i >= 0 && left > 0; --i) {
        if (!column.parts[i].whole && plan.heights[i] < column.parts[i].natural) {
            const int back = std::min(left, column.parts[i].natural - plan.heights[i]);
            plan.heights[i] += back;
            left -= back;
        }
    }
    if (left > 0 && column.spare >= 0 && column.spare < plan.heights.size()) {
        plan.heights[column.spare] += left;
    }
    return plan;
}

} // namespace GiveWay
