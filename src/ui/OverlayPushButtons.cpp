#include "ui/OverlayPushButtons.h"

#include "ui/FocusRing.h"
#include "ui/OverlayStyle.h"
#include "ui/Theme.h"

#include <QPushButton>

namespace OverlayPushButtons {

QString styleSheet()
{
    const Theme::OverlayPushButton& look = Theme::overlayPushButton;
    const auto colour = [](const Theme::Rgba& rgba) { return rgba.color().name(QColor::HexArgb); };
    return QStringLiteral("QPushButton { color: %1; background: %2; border-radius: %3px; }"
                          " QPushButton:hover, QPushButton:pressed { background: %4; }"
                          " QPushButton:disabled { color: %5; }")
               .arg(colour(look.text), colour(look.fill))
               .arg(look.radius)
               .arg(colour(look.hovered), colour(look.disabledText))
        + FocusRing::pushButtonRules(look.paddingX, look.paddingY);
}

void apply(QPushButton& button)
{
    // Reached with Tab, and ringed then; a click leaves the keyboard where it was.
    button.setFocusPolicy(Qt::TabFocus);
    // In the kit's face unless its owner chose a font: a push button is otherwise drawn in the desktop's.
    if (!button.testAttribute(Qt::WA_SetFont)) {
        button.setFont(OverlayStyle::metadata());
    }
    button.setStyleSheet(styleSheet());
    FocusRing::follow(button);
}

} // namespace OverlayPushButtons
