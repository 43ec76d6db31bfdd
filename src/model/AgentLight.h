#pragma once

#include "model/AgentState.h"

#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

// An agent's status light. The raw values fix the order: sorting ascending puts needs-you first and idle
// last (scoped enums compare by their raw values).
enum class AgentLight : int {
    needsYou = 0,
    working = 1,
    done = 2,
    idle = 3,
};

namespace AgentLights {

// Every light, in order.
inline constexpr std::array<AgentLight, 4> all{AgentLight::needsYou, AgentLight::working, AgentLight::done,
                                               AgentLight::idle};

// The light of a raw value 0 to 3; nothing for any other value.
[[nodiscard]] std::optional<AgentLight> fromRaw(int raw);
[[nodiscard]] constexpr int raw(AgentLight light) { return static_cast<int>(light); }
// "Needs you", "Working", "Done", "Idle".
[[nodiscard]] QString label(AgentLight light);
// The light's label, or "Suspended" for an agent stopped in its terminal (whose light is idle).
[[nodiscard]] QString label(AgentLight light, AgentState state);
// Needs-you and done are unread; working and idle are not.
[[nodiscard]] bool isUnread(AgentLight light);

} // namespace AgentLights

Q_DECLARE_METATYPE(AgentLight)
