#pragma once

#include "ui/ComponentLooks.h"

// The look of the settings window, its grouped forms and the settings card. Sizes are design points.
namespace SettingsTheme {

using Theme::Rgba;

struct Window {
    double width = 640;
    double height = 440;
    double minimumWidth = 600;
    double minimumHeight = 400;
    double sidebarWidth = 170;
    Rgba background{0.12, 0.12, 0.13};
    Rgba sidebar{0.16, 0.16, 0.17};
    double sidebarPadding = 10;
    Theme::RowLook sidebarRow{.height = 28, .radius = 6, .selected = Theme::palette.accent.opacity(0.8)};
    double sidebarSymbolSize = 14;
    double sidebarSpacing = 8;
    int sidebarFontSize = 13;
    int titleSize = 15;
    double detailPadding = 20;
};
inline constexpr Window window{};

struct Form {
    double sectionSpacing = 18;
    double headerBottom = 6;
    double footerTop = 6;
    double footerSpacing = 4;
    Theme::CardLook box{.radius = 8, .fill = Theme::palette.primary.opacity(0.05)};
    Rgba divider = Theme::palette.primary.opacity(0.08);
    Theme::RowLook row{.height = 36, .paddingX = 12, .paddingY = 8};
    int headerSize = 13;
    int rowSize = 13;
    int captionSize = 11;
    Rgba text = Theme::palette.primary;
    Rgba secondary = Theme::palette.secondary;
    Rgba orange = Theme::palette.systemOrange;
};
inline constexpr Form form{};

struct About {
    double spacing = 12;
    double artworkFrame = 123;
    // What the icon art may shrink to when the pane is short.
    double leastArtwork = 64;
    int nameSize = 22;
    double accountWidth = 420;
    // The account and privacy section's height at most; it takes what its rows need.
    double accountHeight = 170;
    double bottomInset = 20;
};
inline constexpr About about{};

// "Software Update": the settings window's dark background and the forms' texts and buttons.
struct UpdateWindow {
    int width = 380;
    int margin = 20;
    int spacing = 10;
    int headlineSize = 15;
    int detailSize = 13;
};
inline constexpr UpdateWindow updateWindow{};

struct Card {
    double height = 480;
    double spacing = 14;
    double padding = 14;
    double headerSpacing = 10;
    double headerInset = 4;
    double headerSymbolSize = 16;
    int titleSize = 20;
    Theme::CardLook box{.radius = 14, .padding = 4, .fill = Theme::palette.primary.opacity(0.06)};
    double dividerInset = 46;
    Rgba divider = Theme::palette.primary.opacity(0.1);
    // A value row and an action row: both press and hover alike, they differ in size.
    Theme::RowLook valueRow{.height = 46, .radius = 10, .paddingX = 10, .hovered = Theme::palette.primary.opacity(0.07),
                            .pressed = Theme::palette.primary.opacity(0.12)};
    Theme::RowLook actionRow{.height = 38, .radius = 10, .paddingX = 14, .hovered = Theme::palette.primary.opacity(0.07),
                             .pressed = Theme::palette.primary.opacity(0.12)};
    double rowSpacing = 12;
    double symbolSize = 15;
    double symbolWidth = 22;
    double chevronSize = 11;
    double minimumSpacer = 8;
    double actionSpacing = 2;
};
inline constexpr Card card{};

} // namespace SettingsTheme
