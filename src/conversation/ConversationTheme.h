#pragma once

#include "ui/ComponentLooks.h"
#include "ui/PanelTheme.h"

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
    int fade = 28;        // the faded end of a row that goes on
    int wheelStep = 40;   // how far one notch of the wheel moves the row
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

// The header: the agent's mark and name, its status line and the window's commands.
struct Header {
    int spacing = 10;
    double mark = 26;
    int titleSpacing = 2;
    double titleSize = 17;
    int statusSpacing = 5;
    double dot = 8;
    int minimumGap = 4;
    Theme::CircleButton options{.hoveredFill = Theme::circleButton.fill};  // it does not brighten under the pointer
    Theme::Rgba title = Theme::palette.primary;
    Theme::Rgba status = Theme::palette.secondary;
    Theme::Rgba idle = Theme::palette.secondary;
    Theme::Rgba attention = Theme::palette.systemOrange;
    Theme::Rgba working = Theme::palette.systemBlue;
    Theme::Rgba done = Theme::palette.systemGreen;
    // The options menu, dark like the window it opens from.
    Theme::Rgba menuFill{0.17, 0.17, 0.19};
    Theme::Rgba menuText = Theme::palette.primary;
    Theme::Rgba menuDisabled = Theme::palette.tertiary;
    Theme::Rgba menuHighlight = Theme::palette.accentFill;
};
inline constexpr Header header{};

// The pad that answers a prompt in a Herdr pane.
struct Pad {
    int spacing = 6;
    int excerptHeight = 140;
    // The title, a disclosure in the label font.
    Theme::DisclosureLook disclosure{.chevron = Theme::typography.label.pixelSize * Theme::faces.symbolBox, .spacing = 5,
                                     .chevronColor = Theme::palette.secondary, .text = Theme::palette.primary};
    int keySpacing = 8;
    Theme::FieldLook field{.radius = 6, .height = 30, .paddingX = 6, .borderWidth = 1, .border = Theme::palette.secondary};
    Theme::Rgba text = Theme::palette.primary;
    Theme::Rgba hint = Theme::palette.secondary;
};
inline constexpr Pad pad{};

// What shows over the window while files are dragged over it.
struct DropOverlay {
    double radius = 22;
    double inset = 8;
    Theme::Rgba fill = Theme::palette.accent.opacity(0.08);
    Theme::Rgba line = Theme::palette.accent;
    double lineWidth = 2;
    // 7 on, 5 off, in units of the line width.
    double dash = 3.5;
    double gap = 2.5;
    double labelPaddingH = 14;
    double labelPaddingV = 8;
    double symbolSpacing = 6;
    Theme::Rgba labelText = Theme::palette.primary;
};
inline constexpr DropOverlay dropOverlay{};

// The in-window dialogs: the rename dialog and the end-session confirmation.
struct Dialog {
    int width = 320;
    int margin = 20;
    int spacing = 12;
    double radius = 14;
    Theme::FieldLook field{.radius = 6, .height = 30, .paddingX = 6, .borderWidth = 1, .border = Theme::palette.secondary};
    Theme::Rgba title = Theme::palette.primary;
    Theme::Rgba caption = Theme::palette.secondary;
    Theme::Rgba destructive = Theme::palette.destructiveText;
    Theme::Rgba backdrop = Theme::palette.black.opacity(0.35);
};
inline constexpr Dialog dialog{};

} // namespace ConversationTheme
