#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The marks programs put before their input line and before the option selected in a list ("❯", "›", ">"),
// and how a row of a terminal's screen reads around one. One rule for the typing of replies, which types only
// onto an input line that holds nothing yet, and for the terminal controls, which keep a question's options
// in view. Pure.
namespace PromptMark {

// "❯" (U+276F), "›" (U+203A) or ">".
[[nodiscard]] bool isMark(QChar c);
// A box-drawing character (U+2500 to U+257F): the frames and rules around input lines and dialogs.
[[nodiscard]] bool isBoxDrawing(QChar c);
// The row less the blanks and box-drawing characters at either end.
[[nodiscard]] QStringView words(QStringView row);
// What follows one mark that begins `words`, past the blanks after it: empty for a mark alone. Nothing when
// `words` does not begin with a mark followed by a blank or by nothing ("->", ">>" are no marks).
[[nodiscard]] std::optional<QStringView> afterMark(QStringView words);
// What an input line holds: the row's words, with box-drawing characters inside them as blanks and one
// leading mark left out. Empty when the line holds nothing.
[[nodiscard]] QString held(QStringView row);

} // namespace PromptMark
