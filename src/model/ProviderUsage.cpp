/*
 * Picks the one usage window that stands for a provider, preferring a weekly window wherever it
 * sits in the list over the list's first.
 */
#include "model/ProviderUsage.h"

#include <algorithm>

std::optional<UsageWindow> ProviderUsage::headline() const
{
    static constexpr int kWeekMinutes = 10080;
    const auto weekly = std::find_if(windows.cbegin(), windows.cend(),
                                     [](const UsageWindow& window) { return window.minutes == kWeekMinutes; });
    if (weekly != windows.cend()) {
        return *weekly;
    }
    if (!windows.isEmpty()) {
        return windows.first();
    }
    return std::nullopt;
}
