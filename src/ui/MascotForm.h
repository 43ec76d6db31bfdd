#pragma once

#include <array>
#include <optional>

// The five outlines of the mascot, in order. Raw values 0 to 4 are what "mascot.form" stores.
enum class MascotForm { triangle = 0, circle = 1, squircle = 2, hexagon = 3, cloud = 4 };

namespace MascotForms {

inline constexpr std::array<MascotForm, 5> allCases{MascotForm::triangle, MascotForm::circle, MascotForm::squircle,
                                                    MascotForm::hexagon, MascotForm::cloud};
// Directions sampled around the outline; sample k points at angle 2πk/samples (y grows downwards).
inline constexpr int samples = 180;

// The form of raw value `raw`; none outside 0 to 4.
[[nodiscard]] constexpr std::optional<MascotForm> fromRaw(int raw)
{
    if (raw < 0 || raw >= int(allCases.size())) {
        return std::nullopt;
    }
    return allCases[std::size_t(raw)];
}
[[nodiscard]] constexpr int raw(MascotForm form) { return static_cast<int>(form); }

// The outline's radius of `form` at sample k, in mascot units; computed once for all forms on first
// use (from any thread) and never changed.
[[nodiscard]] double radius(MascotForm form, int k);

} // namespace MascotForms
