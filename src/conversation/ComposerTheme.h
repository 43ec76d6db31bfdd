#pragma once

#include "ui/ComponentLooks.h"

// The visual values of the conversation window's reply row, in design points (one pixel each).
namespace ConversationTheme {

struct Composer {
    int spacing = 8;
    double attachWidth = 24;
    double attachHeight = 28;
    double attachRadius = 9;
    double attachSymbol = 14;
    Theme::Rgba attachColor = Theme::palette.secondary;
    int maximumLines = 5;
    // The field grows with its lines from `height` up.
    Theme::FieldLook field{.radius = 19, .height = 38, .paddingX = 14, .paddingY = 9, .borderWidth = 1,
                           .fill = Theme::palette.primary.opacity(0.07), .border = Theme::palette.primary.opacity(0.10),
                           .text = Theme::palette.primary, .placeholder = Theme::palette.tertiary};
    double button = 32;
    double spinnerFrame = 28;
    Theme::Rgba stopFill = Theme::palette.primary.opacity(0.75);
    double stopSymbol = 12;
    // Dark on the light disc: white on it read at under 2:1.
    Theme::Rgba stopSymbolColor = Theme::palette.black.opacity(0.85);
    Theme::Rgba stopSpinner = Theme::palette.black.opacity(0.7);
    double sendSymbol = 14;
    Theme::Rgba sendFill = Theme::palette.accent;
    Theme::Rgba sendSymbolColor = Theme::palette.white;
    Theme::Rgba sendIdleFill = Theme::palette.primary.opacity(0.08);
    Theme::Rgba sendIdleSymbol = Theme::palette.secondary;
    Theme::Rgba sendSpinner = Theme::palette.secondary;
    int floatGap = 6;
};
inline constexpr Composer composer{};

} // namespace ConversationTheme
