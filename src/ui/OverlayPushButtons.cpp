#include "ui/OverlayPushButtons.h"

#include "ui/Theme.h"

#include <QPushButton>

namespace OverlayPushButtons {

QString styleSheet()
{
    const Theme::OverlayPushButton& look = Theme::overlayPushButton;
    const auto colour = [](const Theme::Rgba& rgba) { return rgba.color().name(QColor::HexArgb); };
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: %3px; padding: %4px %5px; }"
                          " QPushButton:hover, QPushButton:pressed { background: %6; }"
                          " QPushButton:disabled { color: %7; }")
        .arg(colour(look.text), colour(look.fill))
        .arg(look.radius)
        .arg(look.paddingY)
        .arg(look.paddingX)
        .arg(colour(look.hovered), colour(look.disabledText));
}

void apply(QPushButton& button) { button.setStyleSheet(styleSheet()); }

} // namespace OverlayPushButtons
