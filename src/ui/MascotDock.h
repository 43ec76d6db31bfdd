#pragma once

#include "ui/MascotForm.h"

#include <QImage>

// The mascot as the application's window icon. Each advance moves it on to the next form (triangle,
// circle, squircle, hexagon, cloud, triangle), remembers the form in "mascot.form" and morphs the icon
// there in 14 frames over 0.4 seconds of the shared clock (one frame with Reduce Motion). Main thread only.
namespace MascotDock {

// Moves the icon on to the next form. The shell calls it at launch and on reopening while
// "settings.showInDock" is on; the settings window when that setting is turned on.
void advance();

// The form shown (or being morphed to): the saved "mascot.form" until the first advance; a missing or
// unknown value gives the triangle.
[[nodiscard]] MascotForm current();
// True while a morph still has frames to show.
[[nodiscard]] bool isMorphing();

// One frame of the icon: the mascot between the two forms at `progress`, 20 points in from every side of
// a 512 by 512 image.
[[nodiscard]] QImage iconImage(MascotForm from, MascotForm to, double progress);

// Tests only: stops a running morph and forgets the form read, so the next use reads it again.
void reset();

} // namespace MascotDock
