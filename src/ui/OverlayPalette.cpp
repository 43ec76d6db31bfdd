/*
 * Translates the theme's control colours into Qt palette roles, so that standard controls draw
 * themselves in them. A palette is built afresh on each call and set on one widget, from where
 * Qt's own inheritance carries it down.
 */
#include "ui/OverlayPalette.h"

#include "ui/PanelTheme.h"
#include "ui/Theme.h"

#include <QWidget>

namespace OverlayPalette {

QPalette dark()
{
    const Theme::Controls& look = Theme::controls;
    QPalette palette;
    const auto set = [&palette](std::initializer_list<QPalette::ColorRole> roles, const Theme::Rgba& rgba) {
        for (const QPalette::ColorRole role : roles) {
            palette.setColor(role, rgba.color());
        }
    };
    set({QPalette::Window, QPalette::ToolTipBase}, Theme::glass.material);
    set({QPalette::Base, QPalette::AlternateBase, QPalette::Button, QPalette::Light, QPalette::Midlight}, look.field);
    set({QPalette::Dark, QPalette::Mid}, look.edge);
    set({QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}, look.text);
    set({QPalette::PlaceholderText}, look.placeholder);
    set({QPalette::Highlight}, look.highlight);
    set({QPalette::HighlightedText}, look.highlightedText);
    // Setting a role without a group writes it for all three groups, so the disabled shade has to
    // come after the general one, which would otherwise overwrite it.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, look.disabledText.color());
    }
    return palette;
}

void apply(QWidget& widget) { widget.setPalette(dark()); }

} // namespace OverlayPalette
