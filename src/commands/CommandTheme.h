#pragma once

#include "ui/ComponentLooks.h"

// The visual values of the command cards and the command menu, beside the kit's Theme and in its namespace.
namespace Theme {

// The card container, its header and its rows.
struct CommandPieces {
    CardLook card{.radius = 18, .padding = 12};
    double headerSide = 4;
    double headerBottom = 4;
    double headerLineSpacing = 1;
    Rgba headerTitle = palette.primary;
    // A card's metadata, stronger than the secondary level: a card stands lighter than the glass, and a
    // time or a folder may stand on a highlighted row.
    Rgba metadata{235 / 255.0, 235 / 255.0, 245 / 255.0, 0.75};
    Rgba headerSubtitle = metadata;
    RowLook row{.height = 34, .radius = 10, .paddingX = 10, .selected = palette.accent.opacity(0.22)};
    double rowSpacing = 10;
    double rowLineSpacing = 1;
    double rowHintSpacing = 5;
    double rowMinimumGap = 6;
    double rowDetailHeight = 44;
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
    BadgeLook badge{.fontSize = 10, .weight = QFont::DemiBold, .paddingX = 6, .paddingY = 2,
                    .fill = palette.primary.opacity(0.08), .text = palette.secondary};
    double markFontSize = 11;
    Rgba nativeMark = palette.accent;
    Rgba screenMark = palette.tertiary;
    int scrollMillis = 100;
};
inline constexpr CommandMenuLook commandMenu{};

} // namespace Theme
