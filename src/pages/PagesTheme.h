#pragma once

#include "ui/ComponentLooks.h"

// The visual values and fixed waits of the rail's secondary pages: the machines and notes pages, the
// "More" pill, the migration sheet and the remote files sheet. Sizes are design points.
namespace PagesTheme {

using Theme::Rgba;

// What the panel pages share.
struct Page {
    double padding = 14;
    double spacing = 12;
    double headerInset = 4;
    Theme::CardLook box{.radius = 14, .fill = Theme::palette.primary.opacity(0.06)};
    Rgba divider = Theme::palette.primary.opacity(0.1);
    Rgba orange = Theme::palette.systemOrange;
    Rgba text = Theme::palette.primary;
    Rgba secondary = Theme::palette.secondary;
    Rgba tertiary = Theme::palette.tertiary;
};
inline constexpr Page page{};

// The text fields of the pages and the sheet, in the rounded-border style.
inline constexpr Theme::FieldLook field{.radius = 5, .height = 26, .paddingX = 6, .borderWidth = 1,
                                        .fill = Theme::palette.primary.opacity(0.08),
                                        .border = Theme::palette.primary.opacity(0.2), .text = page.text};

// A block of a page coming or going (the add form): a spring of 0.26 s with damping 0.85, until settled.
struct BlockMotion {
    platform::Millis duration{360};
};
inline constexpr BlockMotion blockMotion{};

struct Machines {
    double height = 520;
    double listInset = 4;
    double dividerInset = 46;
    Theme::RowLook row{.height = 52, .paddingX = 10};
    double rowSpacing = 12;
    double symbolSize = 15;
    double symbolWidth = 22;
    double nameSpacing = 2;
    double minimumSpacer = 8;
    double dot = 7;
    double dotSpacing = 5;
    double stateWidth = 64;
    Rgba online = Theme::palette.systemGreen;
    Rgba offline = Theme::palette.systemOrange;
    Rgba paused = Theme::palette.secondary;
    double formSpacing = 8;
    double formPadding = 12;
    double cardGap = 10;
    double phoneSpacing = 6;
    double phoneLineInsetX = 10;
    double phoneLineBottom = 6;
    double badgeSpacing = 6;
    Theme::BadgeLook badge{.fontSize = 10, .weight = QFont::DemiBold, .paddingX = 6, .paddingY = 2,
                           .fill = Theme::palette.primary.opacity(0.08), .text = Theme::palette.primary};
    double explanationSpacing = 6;
    Theme::DisclosureLook explanationTitle{.chevron = Theme::typography.metadata.pixelSize * Theme::faces.symbolBox,
                                    .spacing = dotSpacing};
    double dialogWidth = 300;
    Theme::CardLook dialog{.radius = 14, .padding = 18, .fill = {0.17, 0.17, 0.19}};
    double dialogSpacing = 10;
    // "Remove" stands on the dialog's button fill, where no red text reads: white on a red fill.
    Rgba destructive = Theme::palette.destructiveFill;
    Rgba destructiveHovered = Theme::palette.destructiveFill.opacity(0.85);
    Rgba destructiveText = Theme::palette.white;
};
inline constexpr Machines machines{};

struct Notes {
    double height = 460;
    double editorInset = 10;
    double placeholderInsetX = 15;  // the editor's own line inset adds 5 to the box's 10
    double footerSpacing = 8;
    platform::Millis saveDelay{400};
};
inline constexpr Notes notes{};

struct MorePill {
    platform::Millis collapseDelay{220};
    double hiddenScale = 0.6;
    double springResponse = 0.26;  // seconds
    double springDamping = 0.82;
    platform::Millis spring{400};  // until that spring has settled
    platform::Millis fade{200};
};
inline constexpr MorePill morePill{};

struct Migration {
    double width = 400;
    double padding = 20;
    double spacing = 12;
    double radius = 14;  // a glass pane, as the window's other sheets
};
inline constexpr Migration migration{};

// The sheet that sends files to an agent on another machine: a pane of the conversation window's sheets,
// inside the window's rounded shape.
struct RemoteFiles {
    double width = 460;
    double padding = 20;
    double spacing = 8;  // closer than the other sheets' 12: with its taller buttons it still fits the compact window
    double radius = 14;
    double spinnerSide = 16;
    double buttonSpacing = 8;  // between the two file buttons on their row
};
inline constexpr RemoteFiles remoteFiles{};

} // namespace PagesTheme
