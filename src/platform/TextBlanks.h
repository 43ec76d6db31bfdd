#pragma once

#include <QStringView>

// The blanks of a line as the peers' text formats mean them: tabs and spaces of any width, but no line
// breaks (a carriage return before a line feed stays part of the line).
namespace TextBlanks {

// `text` without the blanks at either end.
[[nodiscard]] QStringView trimmed(QStringView text);
// `text` without the ASCII spaces and tabs at either end, for formats whose only blanks those are (ps's
// columns, Markdown's rules): other spaces there are content.
[[nodiscard]] QStringView trimmedSpacesAndTabs(QStringView text);

} // namespace TextBlanks
