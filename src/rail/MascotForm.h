#pragma once

#include <optional>

// The five forms of the mascot.
enum class MascotForm { first = 0, second = 1, third = 2, fourth = 3, fifth = 4 };

inline constexpr int mascotFormCount = 5;

// The form of raw value `raw`; none outside 0 to 4.
[[nodiscard]] inline std::optional<MascotForm> mascotForm(int raw)
{
    if (raw < 0 || raw >= mascotFormCount) {
        return std::nullopt;
    }
    return static_cast<MascotForm>(raw);
}
