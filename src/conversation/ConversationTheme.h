#pragma once

#include "rail/Theme.h"

// The conversation window's visual values, in design points (one pixel each).
namespace ConversationTheme {

// The window's content: a column inside the overlay pane.
struct Window {
    double width = 510;
    double height = 580;
    double compactHeight = 300;
    int paddingH = 14;
    int paddingV = 12;
    int spacing = 10;
    int headerSpacing = 8;
    Theme::Rgba title = Theme::palette.primary;
    Theme::Rgba status = Theme::palette.secondary;
    Theme::Rgba text = Theme::palette.primary;
    Theme::Rgba footer = Theme::palette.secondary;
    Theme::Rgba fieldFill = Theme::palette.primary.opacity(0.06);
    Theme::Rgba dropHint = Theme::palette.accent.opacity(0.18);
    Theme::Rgba highlight = Theme::palette.primary.opacity(0.12);
    double fieldRadius = 10;
    int fieldInset = 4;
    int composerHeight = 64;
    int menuRows = 6;
};
inline constexpr Window window{};

// The strip of pending attachments above the composer.
struct Chips {
    int rowSpacing = 6;
    int rowMargin = 2;
    int spacing = 6;
    int thumbnail = 26;
    double thumbnailRadius = 6;
    int nameWidth = 140;
    int leading = 4;
    int trailing = 8;
    int height = 34;
    Theme::Rgba fill = Theme::palette.primary.opacity(0.08);
    Theme::Rgba name = Theme::palette.primary;
    Theme::Rgba remove = Theme::palette.secondary;
    Theme::Rgba iconFallback = Theme::palette.secondary;
};
inline constexpr Chips chips{};

// The window's frame: the fixed content box on the overlay pane and the column of its sections.
struct Frame {
    int width = 510;
    int height = 580;
    int compactHeight = 300;
    int marginH = 14;
    int marginV = 12;
    int spacing = 10;
    int headerSpacing = 10;
    int statusLines = 3;
    Theme::Rgba error = Theme::palette.systemOrange;
    Theme::Rgba sendStatus = Theme::palette.secondary;
    Theme::Rgba divider = Theme::palette.primary.opacity(0.12);
};
inline constexpr Frame frame{};

} // namespace ConversationTheme
