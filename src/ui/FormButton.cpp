/*
 * Builds a push button whose look comes entirely from one style sheet, joined from its own colours
 * and the focus ring's border rules.
 */
#include "ui/FormButton.h"

#include "ui/FocusRing.h"
#include "ui/OverlayStyle.h"
#include "ui/Theme.h"

#include <QPushButton>

QPushButton* FormButton::make(const QString& text, bool prominent)
{
    const auto& look = Theme::formButton;
    const auto name = [](Theme::Rgba color) { return color.color().name(QColor::HexArgb); };
    // Made without a parent, so the caller owns it until it is given one.
    auto* button = new QPushButton(text);
    button->setFont(OverlayStyle::system(look.textSize));
    button->setCursor(Qt::PointingHandCursor);
    // Reached with Tab, and ringed then; a click leaves the keyboard where it was.
    button->setFocusPolicy(Qt::TabFocus);
    // The disabled rule comes after the hover rule, which it ties with, so a disabled button stays
    // dim under the pointer.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border-radius: %6px; }"
                                         " QPushButton:hover { background: %3; }"
                                         " QPushButton:disabled { color: %4; background: %5; }")
                              .arg(name(look.text), name(prominent ? look.prominent : look.fill),
                                   name(prominent ? look.prominentHovered : look.hovered), name(look.disabledText),
                                   name(prominent ? look.prominentDisabled : look.fill))
                              .arg(look.radius)
                          + FocusRing::pushButtonRules(look.paddingX, look.paddingY));
    // Without this the property that the ring's rule tests is never set, and the border stays
    // clear.
    FocusRing::follow(*button);
    return button;
}
