#pragma once

#include "ui/Theme.h"

// The looks of the components every view draws: buttons, text fields, rows, cards and badges. A folder's theme
// declares one of these per component, setting only what that component uses; the rest stays clear or 0.
namespace Theme {

inline constexpr Rgba clear{0, 0, 0, 0};

// A pressable control. Its text colours stay with the folder: they vary more than the shape does.
struct ButtonLook {
    double radius = 0;
    double height = 0;
    double paddingX = 0;
    double paddingY = 0;
    Rgba fill = clear;
    Rgba hovered = clear;
    Rgba pressed = clear;
    Rgba border = clear;
};

// The title of a disclosure group (DisclosureHeader): a chevron `chevron` wide, `spacing`, then the title. It stands
// as tall as its text, or `height` where that is more.
struct DisclosureLook {
    double chevron = 0;
    double spacing = 0;
    double height = 0;
    Rgba chevronColor = palette.secondary;
    Rgba text = palette.primary;
};

// A capsule button with a one-line title (CapsuleButton). Being on is its prominent state: a chosen chip, a
// ready Apply, a card's main answer.
struct CapsuleLook {
    double fontSize = 13;
    QFont::Weight weight = QFont::DemiBold;
    bool regularWhenOff = false;  // the weight only while on
    double height = 0;
    double paddingX = 0;
    Rgba onFill = clear;
    Rgba onText = clear;
    Rgba offFill = clear;
    Rgba offText = clear;
    std::optional<Rgba> disabledFill = std::nullopt;  // unset: a disabled capsule looks as on or off
    std::optional<Rgba> disabledText = std::nullopt;

    [[nodiscard]] constexpr CapsuleLook padded(double x) const
    {
        CapsuleLook copy = *this;
        copy.paddingX = x;
        return copy;
    }
};

// A text field (LineField, and the multi-line editors that look like one). `height` 0 leaves a one-line
// field the height of its text and padding; the padding is inside the border.
struct FieldLook {
    double radius = 0;
    double height = 0;
    double paddingX = 0;
    double paddingY = 0;
    bool spareBelow = false;  // an odd pixel left over around the text's line goes below it, not above
    double borderWidth = 0;
    Rgba fill = clear;
    Rgba border = clear;
    Rgba text = palette.primary;
    std::optional<Rgba> placeholder = std::nullopt;  // unset: the text at half its opacity
    std::optional<Rgba> disabled = std::nullopt;     // the text and border of a disabled field; unset: as enabled
};

// A picker on a dark pane (DarkPicker): its value on a rounded fill inside a border, a chevron at its end,
// and the list it opens. The end keeps `chevronWidth` and the padding for the chevron. `height` 0 leaves it
// the height of its text and padding, as tall as the standard fields beside it in a form.
struct PickerLook {
    double radius = 6;
    double height = 0;
    double paddingX = 8;
    double paddingY = 2;
    double borderWidth = 1;
    Rgba fill = palette.primary.opacity(0.07);
    Rgba hovered = palette.primary.opacity(0.12);
    Rgba border = palette.secondary.opacity(0.5);
    Rgba text = palette.primary;
    Rgba disabled = palette.tertiary;  // the text, chevron and border of a disabled picker
    double chevronWidth = 8;
    double chevronHeight = 4;
    double chevronStroke = 1.5;
    Rgba chevron = palette.secondary;
    Rgba listFill = controls.field;
    Rgba listBorder = controls.edge;
    Rgba highlight = controls.highlight;
    Rgba highlightedText = controls.highlightedText;
    double itemPaddingX = 8;
    double itemPaddingY = 4;
};
inline constexpr PickerLook darkPicker{};

// A row of a list or a form; `height` is the least height where rows grow with their text.
struct RowLook {
    double height = 0;
    double radius = 0;
    double paddingX = 0;
    double paddingY = 0;
    Rgba hovered = clear;
    Rgba pressed = clear;
    Rgba selected = clear;
};

// A rounded box that groups content.
struct CardLook {
    double radius = 0;
    double padding = 0;
    Rgba fill = clear;
    Rgba border = clear;
};

// A short text on a capsule (CapsuleBadge): the system face at `fontSize`, padded on each side.
struct BadgeLook {
    double fontSize = 10;
    std::optional<QFont::Weight> weight;
    double paddingX = 0;
    double paddingY = 0;
    Rgba fill = clear;
    Rgba text = clear;
};

} // namespace Theme
