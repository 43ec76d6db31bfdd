#include "conversation/GiveWay.h"

#include <algorithm>

namespace GiveWay {

QList<int> heights(const QList<Part>& parts, int over)
{
    QList<int> result;
    for (const Part& part : parts) {
        result.append(part.natural);
    }
    const auto giveDownTo = [&](int i, int limit) {
        const int take = std::clamp(result[i] - limit, 0, std::max(over, 0));
        result[i] -= take;
        over -= take;
    };
    for (int i = 0; i < parts.size(); ++i) {
        giveDownTo(i, std::min(parts[i].natural, parts[i].floor));
    }
    for (int i = 0; i < parts.size(); ++i) {
        giveDownTo(i, std::min({parts[i].natural, parts[i].floor, parts[i].least}));
    }
    return result;
}

} // namespace GiveWay
