#pragma once

#include <QString>

class QPushButton;

// The push button of the settings' forms and the pages laid out like them: a label on a faint rounded fill
// that brightens under the pointer; a `prominent` one is filled with the accent colour. Disabled, the whole
// button dims: its label and its fill. Tab reaches it and rings it; a click leaves the keyboard where it was.
namespace FormButton {

[[nodiscard]] QPushButton* make(const QString& text, bool prominent = false);

} // namespace FormButton
