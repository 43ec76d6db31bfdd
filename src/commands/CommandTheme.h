#pragma once

#include "ui/Theme.h"

// The visual values of the command cards and the command menu, beside the kit's Theme and in its namespace.
namespace Theme {

// The card container, its header and its rows.
struct CommandPieces {
    double cardInset = 12;
    double cardRadius = 18;
    double headerSide = 4;
    double headerBottom = 4;
    double headerLineSpacing = 1;
    Rgba headerTitle = palette.primary;
    Rgba headerSubtitle = palette.secondary;
    double rowSide = 10;
    double rowSpacing = 10;
    double rowLineSpacing = 1;
    double rowHintSpacing = 5;
    double rowMinimumGap = 6;
    double rowHeight = 34;
    double rowDetailHeight = 44;
    double rowRadius = 10;
    Rgba rowSelected = palette.accent.opacity(0.22);
    Rgba rowTitle = palette.primary;
    Rgba rowHint = palette.tertiary;
    Rgba rowDetail = palette.secondary;
};
inline constexpr CommandPieces commandPieces{};

// The slash-command menu above the composer's field.
struct CommandMenuLook {
    double radius = 18;
    int visibleRows = 6;
    double rowHeight = 44;
    double inset = 6;
    double badgeFontSize = 10;
    QFont::Weight badgeWeight = QFont::DemiBold;
    double badgePaddingX = 6;
    double badgePaddingY = 2;
    Rgba badgeText = palette.secondary;
    Rgba badgeFill = palette.primary.opacity(0.08);
    double markFontSize = 11;
    Rgba nativeMark = palette.accent;
    Rgba screenMark = palette.tertiary;
    int scrollMillis = 100;
};
inline constexpr CommandMenuLook commandMenu{};

} // namespace Theme
