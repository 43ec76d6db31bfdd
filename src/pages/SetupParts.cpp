/*
 * Builds the labels, buttons and links of the setup pages with their shared look. The functions
 * keep no state and return new widgets without a parent, so the caller must place them in a layout
 * or give them an owner.
 */
#include "pages/SetupParts.h"

#include "BuildConfig.h"
#include "ui/CodexDailyButton.h"
#include "pages/SetupTheme.h"
#include "ui/OpenLink.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTextButton.h"
#include "ui/TextLabel.h"

#include <QLabel>

namespace SetupParts {

namespace {
}

QLabel* label(const QString& text, const QFont& font, Theme::Rgba color, bool wraps)
{
    auto* label = TextLabel::plain(text, font, color.color(), wraps ? TextLabel::Lines::wrapped : TextLabel::Lines::one);
    QPalette shades = label->palette();
    // Qt switches to the Disabled colours by itself when the label or a parent is disabled; the
    // faded shade uses the theme's opacity of 0.4.
    shades.setColor(QPalette::Disabled, QPalette::WindowText, color.opacity(Theme::setup.disabledOpacity).color());
    label->setPalette(shades);
    if (!wraps) {
        // One line: a long text is cut by the row, never widens the page.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    return label;
}

QLabel* selectable(const QString& text, const QFont& font, Theme::Rgba color)
{
    QLabel* shown = label(text, font, color, true);
    TextLabel::makeSelectable(*shown);
    return shown;
}

CodexDailyButton* button(const QString& title, std::function<void()> action)
{
    return new CodexDailyButton(title, std::move(action));
}

QUrl documentation(const QString& path)
{
    // The site and path are joined as they stand, with no slash added between them.
    return QUrl(QString::fromUtf8(BuildConfig::herdrSite) + path);
}

OpenLink* link(const QString& title, const QFont& font, const QString& path, platform::UrlOpener opener)
{
    return new OpenLink(title, font, Theme::setup.link.color(), documentation(path), std::move(opener));
}

void setOptional(QLabel& label, const std::optional<QString>& text)
{
    // Visibility follows whether there is a value, not its length: an empty string still shows the
    // label.
    TextLabel::setSentence(label, text.value_or(QString()));
    label.setVisible(text.has_value());
}

} // namespace SetupParts
