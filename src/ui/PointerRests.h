#pragma once

class QWidget;

// Whether the pointer stands on `widget` now, as the window system says. A leave the toolkit reports while
// it does is none: a window manager that puts a window of its own over the pointer for a moment (Mutter,
// as the rail comes out) makes one, and no enter follows it, so a hover ended on it would stay lost until
// the pointer moved again.
[[nodiscard]] bool pointerRestsOn(const QWidget& widget);
