#pragma once

#include "pages/PagesTheme.h"
#include "ui/ComponentLooks.h"

// The visual values of the connection setup panel and the providers-and-machines catalogue.
namespace Theme {

struct Setup {
    double height = 390;          // the pane's fixed height; its width is the panel's
    double insetX = 14;
    double insetY = 12;
    double spacing = 10;
    double rowSpacing = 10;       // between the parts of a provider row
    double lineSpacing = 3;       // between the lines of a row
    double rowMinimumHeight = 40;
    double providerIcon = 22;
    double stateDot = 8;
    double stateSpacing = 6;      // between the dot, the status and the spinner
    double spinnerSide = 16;
    double advancedTop = 8;
    Rgba text = palette.primary;
    Rgba secondary = palette.secondary;
    Rgba orange = palette.systemOrange;
    Rgba connected = palette.systemGreen;
    Rgba link = palette.accentText;
    double disabledOpacity = 0.4;
    Theme::DisclosureLook advanced{.chevron = 10, .spacing = 4, .height = 17, .chevronColor = secondary, .text = text};
    FieldLook field{.radius = 5, .paddingX = 4, .paddingY = 4, .borderWidth = 1, .border = palette.secondary,
                    .disabled = secondary.opacity(disabledOpacity)};
};
inline constexpr Setup setup{};

struct Catalogue {
    double width = 620;
    double height = 650;
    double inset = 20;
    double spacing = 12;
    CardLook machineCard{.radius = 8, .padding = 10, .fill = palette.primary.opacity(0.05)};
    double machineSpacing = 4;
    CardLook providerCard{.radius = 10, .padding = 12, .fill = palette.primary.opacity(0.05)};
    double providerSpacing = 6;
    Rgba text = palette.primary;
    Rgba secondary = palette.secondary;
    Rgba orange = palette.systemOrange;
    Rgba link = palette.accentText;
};
inline constexpr Catalogue catalogue{};

} // namespace Theme
