/*
 * Turns raw numbers into lights, and lights into display text and an unread flag.
 */
#include "model/AgentLight.h"

namespace AgentLights {

std::optional<AgentLight> fromRaw(int raw)
{
    // Tested while still signed, since -1 cast to std::size_t would become a huge index. The array
    // position equals the raw value, so `all` must keep the enum's order.
    if (raw < 0 || raw >= static_cast<int>(all.size())) {
        return std::nullopt;
    }
    return all[static_cast<std::size_t>(raw)];
}

QString label(AgentLight light)
{
    switch (light) {
    case AgentLight::needsYou:
        return QStringLiteral("Needs you");
    case AgentLight::working:
        return QStringLiteral("Working");
    case AgentLight::done:
        return QStringLiteral("Done");
    case AgentLight::idle:
        return QStringLiteral("Idle");
    }
    return {};
}

QString label(AgentLight light, AgentState state)
{
    // The state wins over the light here, whatever the light is.
    return state == AgentState::suspended ? QStringLiteral("Suspended") : label(light);
}

bool isUnread(AgentLight light) { return light == AgentLight::needsYou || light == AgentLight::done; }

} // namespace AgentLights
