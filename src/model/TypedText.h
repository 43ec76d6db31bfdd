#pragma once

#include "platform/Result.h"

#include <QString>

// A reply as it may be typed into an agent's input. Pure; callable from any thread.
namespace TypedText {

// `text` with the control characters that would act as keys removed (C0 but tab and line feed, DEL,
// C1, so ESC, Ctrl-U, Ctrl-C and a bracketed-paste end marker's ESC) and every carriage return read as a
// line break. Fails, with one sentence, on a NUL character, which no command-line argument can carry.
[[nodiscard]] Result<QString> of(const QString& text);

// Why a message that isn't blank types nothing: it held control characters and blanks alone.
[[nodiscard]] QString nothingLeft();

} // namespace TypedText
