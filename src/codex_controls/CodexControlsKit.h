#pragma once

#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QString>

class QFont;
class QLabel;
class QLayout;
class QPlainTextEdit;
class QWidget;

// Small builders shared by the Codex controls' tabs, so every tab shows text and editors alike.
namespace CodexControlsKit {

// A plain-text label in `font` and `color`, faded with the content while an action runs.
[[nodiscard]] QLabel* label(const QString& text, const QFont& font, Theme::Rgba color, QWidget* parent = nullptr);
// A wrapped, selectable plain-text label as wide as its column and as tall as its lines there, its text
// at its top-left corner.
[[nodiscard]] QLabel* block(const QString& text, const QFont& font, Theme::Rgba color, QWidget* parent = nullptr);
// block() for outside text that shows about `lines` lines: as much as they can show, the rest in the
// tooltip (TextLabel::setOutside); `prepare` is OutsideText::selectableLine or selectableBlock.
[[nodiscard]] QLabel* outside(const QString& raw, int lines, TextLabel::Prepare prepare, const QFont& font,
                              Theme::Rgba color, QWidget* parent = nullptr);
// A plain-text editor framed by a thin border in the secondary colour.
[[nodiscard]] QPlainTextEdit* editor(const QString& placeholder, QWidget* parent = nullptr);
// A one-pixel divider line.
[[nodiscard]] QWidget* divider(QWidget* parent = nullptr);
// Empties `layout`: its widgets are hidden now and deleted later, since the press that led here may
// come from one of them.
void clear(QLayout& layout);
// Sets the editor's text only when it differs, so typing keeps its cursor.
void setEditorText(QPlainTextEdit& editor, const QString& text);

} // namespace CodexControlsKit
