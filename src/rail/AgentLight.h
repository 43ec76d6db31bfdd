#pragma once

#include <QString>

#include <optional>

// An agent's status light. Lights order by raw value, so an ascending sort puts needsYou first.
enum class AgentLight : int {
    needsYou = 0,
    working = 1,
    done = 2,
    idle = 3,
};

// The light of a raw value, nothing outside 0 to 3.
[[nodiscard]] inline std::optional<AgentLight> agentLightFromRawValue(int raw)
{
    if (raw < 0 || raw > 3) {
        return std::nullopt;
    }
    return static_cast<AgentLight>(raw);
}

[[nodiscard]] inline int rawValue(AgentLight light) { return static_cast<int>(light); }

// Needs-you and done ask for the user's attention; working and idle do not.
[[nodiscard]] inline bool isUnread(AgentLight light) { return light == AgentLight::needsYou || light == AgentLight::done; }

[[nodiscard]] inline QString label(AgentLight light)
{
    switch (light) {
    case AgentLight::needsYou:
        return QStringLiteral("Needs you");
    case AgentLight::working:
        return QStringLiteral("Working");
    case AgentLight::done:
        return QStringLiteral("Done");
    case AgentLight::idle:
        break;
    }
    return QStringLiteral("Idle");
}
