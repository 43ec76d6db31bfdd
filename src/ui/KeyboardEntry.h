#pragma once

class QWidget;

// Where the keyboard lands when a window, sheet or page opens: in its first field, so that typing at once
// is never lost; a view without a field takes it itself (or its focus proxy does).
namespace KeyboardEntry {

// The first enabled text field inside `root` in Tab order that `root` shows, or null. Read-only editors
// are not fields.
[[nodiscard]] QWidget* firstField(const QWidget& root);
// Gives the keyboard to `root`'s first field, else to `root`. In a window not yet active it is where the
// keyboard lands once the window is.
void enter(QWidget& root);
// Gives the keyboard to `root`'s first field, if it has one; otherwise leaves it where it is.
void enterField(QWidget& root);

} // namespace KeyboardEntry
