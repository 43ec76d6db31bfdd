#pragma once

#include "platform/UrlOpener.h"
#include "ui/Theme.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class CodexDailyButton;
class OpenLink;
class QFont;
class QLabel;

// The small pieces the setup panel and the catalogue are built from. Every text is shown as plain text;
// callers prepare outside text with OutsideText first.
namespace SetupParts {

// A label in `font` and `color`; `wraps` lets it take as many lines as it needs. Dims with its parent
// while disabled.
[[nodiscard]] QLabel* label(const QString& text, const QFont& font, Theme::Rgba color, bool wraps = false);
// The same label, selectable and copyable with the mouse.
[[nodiscard]] QLabel* selectable(const QString& text, const QFont& font, Theme::Rgba color);
// A plain push button: its title on a faint rounded fill, faded while disabled.
[[nodiscard]] CodexDailyButton* button(const QString& title, std::function<void()> action);
// A link in the accent colour that opens Herdr's documentation page at `path` through `opener`, and says
// so under it when no browser took the page.
[[nodiscard]] OpenLink* link(const QString& title, const QFont& font, const QString& path, platform::UrlOpener opener);
// The address of Herdr's documentation page at `path` ("/docs/install/").
[[nodiscard]] QUrl documentation(const QString& path);
// Shows `text`, a sentence that may quote outside text, in `label` (TextLabel::setSentence), or hides the
// label when there is none.
void setOptional(QLabel& label, const std::optional<QString>& text);

} // namespace SetupParts
