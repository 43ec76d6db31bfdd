#pragma once

#include "ui/ScrolledStack.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QJsonObject>
#include <QString>

#include <functional>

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
// One row of a tab's list in a ScrolledStack: built when it comes near the panel's view, and built anew
// when what it shows changes. Lists from the app server have any length; only the rows on screen cost.
class RowEntry final : public ScrolledStack::Entry {
public:
    // `shown`: everything the row shows and how, compared to tell a change; `build` makes the row;
    // `estimate` tells its height at a width before then.
    RowEntry(QJsonObject shown, std::function<QWidget*()> build, std::function<int(int width)> estimate);

    QWidget* build(QWidget* parent) const override;
    int estimate(int width) const override;
    ScrolledStack::Change change(const Entry& before) const override;

private:
    QJsonObject m_shown;
    std::function<QWidget*()> m_build;
    std::function<int(int)> m_estimate;
};
// The height of a group row at `width` before it is built: its padding, `text` in the body font on at most
// `lines` lines, then each of `below` (heights of what stands under the text) a group's gap apart.
[[nodiscard]] int rowEstimate(int width, const QString& text, int lines, std::initializer_list<int> below);
// The height of a controls button, and of a line in the caption font, for estimates.
[[nodiscard]] int buttonHeight();
[[nodiscard]] int captionHeight();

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
