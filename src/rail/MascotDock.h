#pragma once

#include "rail/MascotForm.h"

// The mascot of the application icon. Linux has no Dock that shows it; the form is kept so the
// mascot advances at each launch as it does where the icon is shown.
namespace MascotDock {

// The current form: the saved "mascot.form" until set.
[[nodiscard]] MascotForm current();
void setCurrent(MascotForm form);
// Animates the icon from `from` to `to` (nothing to draw on Linux yet).
void morph(MascotForm from, MascotForm to);

} // namespace MascotDock
