/*
 * Holds the sizes, fonts and colours of several cards as plain structs whose members carry their
 * values as defaults. Each struct has one constexpr instance, and widgets read that instance
 * instead of making their own. Colours are mostly derived from the shared palette, so a change
 * there reaches these cards too.
 */
#pragma once

#include "commands/CommandTheme.h"
#include "ui/ComponentLooks.h"

// The visual values of the cards that answer the window's own commands and of the terminal screen
// notice, beside the kit's Theme and in its namespace.
namespace Theme {

// The symbol, text and error colours stand apart from the key's own look and symbol colour, so a
// key can be restyled alone.
struct ScreenNoticeLook {
    double spacing = 8;
    double headerSpacing = 8;
    double keySpacing = 6;
    double keyWidth = 34;
    ButtonLook key{.radius = 8, .height = 28, .fill = palette.primary.opacity(0.06)};
    double keyFontSize = 12;
    QFont::Weight keyWeight = QFont::DemiBold;
    Rgba keySymbol = palette.primary;
    Rgba symbol = palette.secondary;
    Rgba text = palette.primary;
    Rgba error = palette.systemOrange;
};
inline constexpr ScreenNoticeLook screenNotice{};

// The picker casts these spacings to int for its layouts, so a fraction such as 6.5 would be cut
// to 6.
struct ModelPickerLook {
    double spacing = 8;
    double effortSpacing = 6;
    double effortTop = 4;
    double effortLabelLeading = 6;
    // An effort chip is on while chosen, and semibold only then.
    CapsuleLook chip{.fontSize = 12, .weight = QFont::DemiBold, .regularWhenOff = true, .height = 26, .paddingX = 9,
                     .onFill = palette.accentFill.opacity(0.85), .onText = palette.white,
                     .offFill = palette.primary.opacity(0.07), .offText = palette.primary};
    double footerTop = 2;
    double footerSide = 4;
    // Apply is on while there is something to apply.
    CapsuleLook apply{.fontSize = 13, .weight = QFont::DemiBold, .height = 30, .paddingX = 16,
                      .onFill = palette.accentFill, .onText = palette.white,
                      .offFill = palette.primary.opacity(0.08), .offText = palette.secondary};
    Rgba secondary = palette.secondary;
    Rgba tertiary = palette.tertiary;
};
inline constexpr ModelPickerLook modelPicker{};

// The bar and its track have separate colours; the track is the primary colour at 12 % opacity.
struct ContextLook {
    double spacing = 10;
    double side = 4;
    double figureSize = 26;
    double figureGap = 6;
    double barHeight = 6;
    double lineGap = 4;
    Rgba full = palette.systemOrange;
    Rgba bar = palette.accent;
    Rgba track = palette.primary.opacity(0.12);
    Rgba primary = palette.primary;
    Rgba secondary = palette.secondary;
};
inline constexpr ContextLook contextSummary{};

struct UsageCardLook {
    double spacing = 8;
    double side = 4;
    double blockSpacing = 10;
    double lineSpacing = 6;
    double iconSize = 16;
    double barHeight = 4;
    int lowAt = 10;
    Rgba low = palette.systemOrange;
    // These two colours are given as components from 0 to 1 and do not follow the palette.
    Rgba claude{0.8, 0.47, 0.36};
    Rgba codex{0.45, 0.62, 0.7};
    Rgba other = palette.secondary;
    Rgba track = palette.primary.opacity(0.12);
    Rgba primary = palette.primary;
    Rgba secondary = palette.secondary;
    // 60'000 milliseconds, one minute.
    platform::Millis redraw{60'000};
};
inline constexpr UsageCardLook usageCard{};

struct ResumeLook {
    double spacing = 8;
    FieldLook field{.radius = 10, .height = 32, .paddingX = 12, .spareBelow = true,
                    .fill = palette.primary.opacity(0.07), .placeholder = palette.tertiary};
    double listHeight = 240;
    double notePadding = 16;
    double spinnerSide = 16;
    // Taken from the shared command pieces rather than from the palette, so it follows their
    // metadata colour.
    Rgba secondary = commandPieces.metadata;
};
inline constexpr ResumeLook resumePicker{};

} // namespace Theme
