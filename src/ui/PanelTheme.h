#pragma once

#include "ui/ComponentLooks.h"

// The visual values of the agents panel: shared controls, agent rows, the glass pane and its entrance,
// the agent selector, the usage rings and the usage page. Kept beside the kit's Theme, in its namespace.
namespace Theme {

// Frames of the animations driven by the frame ticker.
inline constexpr platform::Millis animationFrame{16};

// The round icon button of headers and pages (CircleIconButton).
struct CircleButton {
    double side = 28;
    double symbolSize = 12;
    Rgba fill = palette.primary.opacity(0.08);
    Rgba hoveredFill = palette.primary.opacity(0.14);
    Rgba symbol = palette.secondary;
};
inline constexpr CircleButton circleButton{};

// The two-line heading of a page.
struct PanelHeading {
    double titleSize = 22;
    double spacing = 1;
    Rgba title = palette.primary;
    Rgba subtitle = palette.secondary;
    platform::Millis subtitleRoll{350};  // a changed subtitle rolls up into place
};
inline constexpr PanelHeading panelHeading{};

// The header of one project group in the agent list.
struct SectionHeader {
    double fontSize = 12;
    double minimumHeight = 30;
    double leading = 10;
    double bottom = 4;
    double iconSpacing = 5;
    Rgba color = palette.secondary;
};
inline constexpr SectionHeader sectionHeader{};

// The background and press behaviour of an agent row.
struct RowStyle {
    double radius = 12;
    Rgba selected = palette.accent.opacity(0.22);
    Rgba pressed = palette.primary.opacity(0.12);
    Rgba hovered = palette.primary.opacity(0.07);
    Rgba highlight = palette.white.opacity(0.08);  // top of the gradient, clear at the middle
    double pressedScale = 0.985;
    platform::Millis hoverIn{80};
    platform::Millis hoverOut{50};
    platform::Millis press{60};
};
inline constexpr RowStyle rowStyle{};

// One agent row.
struct AgentRow {
    double height = 54;
    double padding = 10;
    double spacing = 11;
    double markSize = 26;
    double lineSpacing = 3;
    double titleSize = 15;
    double minimumSpacer = 6;
    double chevronSize = 12;
    Rgba chevron = palette.tertiary;
    double spinnerSide = 16;            // the small progress indicator
    platform::Millis statusTick{30'000};
    platform::Millis lightChange{200};
};
inline constexpr AgentRow agentRow{};

// The translucent pane the overlays stand on. No blur-behind here: a painted translucent fill, which over
// the app's own text (a sheet, a confirmation, a window over another) is opaque, so that the text beneath
// does not run through the pane's own.
struct Glass {
    Rgba material{0.15, 0.15, 0.17, 0.86};
    Rgba materialOverContent{0.15, 0.15, 0.17, 1};
    Rgba hairline = palette.primary.opacity(0.08);
    double hairlineWidth = 1;
    Rgba shadow = palette.black.opacity(0.25);
    double shadowRadius = 12;
    double shadowDrop = 6;
    int shadowLayers = 12;
    double overlayRadius = 22;
    double overlayMargin = 8;
};
inline constexpr Glass glass{};

// The entrance of the agents panel's pages.
struct Bloom {
    double hiddenScale = 0.94;
    double hiddenBlur = 4;
    double springResponse = 0.24;   // seconds
    double springDamping = 0.85;
    platform::Millis springDuration{360};  // until the spring has settled to a thousandth
    platform::Millis hide{100};
};
inline constexpr Bloom bloom{};

// The thin scroll indicator of the panel pages, `gap` apart from the content beside it.
struct ScrollIndicator {
    int width = 6;
    int gap = 4;
    int minimumThumb = 24;
    Rgba thumb = palette.white.opacity(0.3);
    // A scrolling middle's track, under the thumb: the length left below the thumb tells how much more
    // lies below.
    Rgba track = palette.white.opacity(0.1);
};
inline constexpr ScrollIndicator scrollIndicator{};

// The agent selector page.
struct Selector {
    double paddingX = 14;
    double paddingY = 12;
    double rowHeight = 54;
    double chrome = 132;
    int fullRows = 8;
    double fullHeight = 564;
    double headerSpacing = 8;
    double headerPaddingX = 4;
    double headerTop = 2;
    double gap = 10;
    Rgba divider = palette.white.opacity(0.1 * 0.6);
    double dividerHeight = 1;
    double usageHeight = 40;
    double usagePaddingX = 6;
    double chevronSize = 12;
    Rgba chevron = palette.tertiary;
    int errorLines = 2;
    Rgba error = palette.systemOrange;
    double emptyHeight = 54;
    Rgba emptyText = palette.secondary;
    Rgba textButton = palette.accentText;
};
inline constexpr Selector selector{};

// The usage rings and their one-line summary.
struct Rings {
    double size = 16;
    double lineWidth = 0.16;    // of the size
    Rgba track = palette.primary.opacity(0.12);
    int lowAt = 10;             // this many percent or fewer left is shown orange
    Rgba low = palette.systemOrange;
    Rgba claude{0.8, 0.47, 0.36};
    Rgba codex{0.45, 0.62, 0.7};
    Rgba other = palette.secondary;
    double spacing = 14;
    double groupSpacing = 6;
};
inline constexpr Rings rings{};

// The usage page.
struct Usage {
    double spacing = 10;
    double paddingX = 4;
    double backSpacing = 4;
    double contentSpacing = 14;
    double contentPaddingY = 4;
    CardLook card{.radius = 14, .padding = 14, .fill = palette.primary.opacity(0.05)};
    double cardHeaderSpacing = 8;
    double cardHeaderBottom = 10;
    double iconSize = 18;
    double nameSize = 15;
    BadgeLook plan{.fontSize = 11, .weight = QFont::Medium, .paddingX = 7, .paddingY = 2,
                   .fill = palette.primary.opacity(0.08), .text = palette.primary};
    double dividerPadding = 9;
    double windowSpacing = 6;
    double percentSize = 15;
    double titleGap = 8;            // least room between a window's title and its percentage
    double barHeight = 4;
    Rgba barTrack = palette.primary.opacity(0.1);
    double noteTop = 10;
    double unreportedSpacing = 6;
    double unreportedTitleSize = 12;
    // The bordered text button; pressed, its fill takes the border's colour.
    ButtonLook button{.radius = 6, .paddingX = 10, .paddingY = 4, .fill = palette.primary.opacity(0.12),
                      .pressed = palette.primary.opacity(0.16), .border = palette.primary.opacity(0.16)};
    platform::Millis redraw{60'000};
};
inline constexpr Usage usage{};

} // namespace Theme
