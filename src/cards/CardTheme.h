#pragma once

#include "ui/ComponentLooks.h"

// The visual values of the request cards, beside the kit's Theme and in its namespace.
namespace Theme {

// What the Claude Code cards share: the command-card container, capsule buttons and text fields.
struct CommandCard {
    CardLook box{.radius = 18, .padding = 12};  // its border takes the colour of each card
    double border = 1;
    double borderOpacity = 0.35;
    // A prominent answer is on: white on the accent colour; a plain one is off.
    CapsuleLook button{.fontSize = 13, .weight = QFont::DemiBold, .height = 30, .paddingX = 14,
                       .onFill = palette.accentFill, .onText = palette.white,
                       .offFill = palette.primary.opacity(0.09), .offText = palette.primary,
                       .disabledFill = palette.primary.opacity(0.08), .disabledText = palette.secondary};
    CapsuleLook send = button.padded(16);
    FieldLook field{.radius = 10, .height = 30, .paddingX = 12, .spareBelow = true,
                    .fill = palette.primary.opacity(0.06), .placeholder = palette.tertiary};
    Rgba text = palette.primary;
    Rgba secondary = palette.secondary;
    Rgba tertiary = palette.tertiary;
};
inline constexpr CommandCard commandCard{};

// The permission card.
struct PermissionLook {
    double spacing = 10;
    double headerSpacing = 8;
    double titleSpacing = 1;
    int titleLines = 2;
    Rgba symbol = palette.systemOrange;
    Rgba border = palette.systemOrange;
    CardLook detail{.radius = 10, .padding = 10, .fill = palette.primary.opacity(0.07)};
    double detailCap = 120;
    int detailFloorLines = 3;  // the command's lines shown however short the window
    int detailIndicatorInset = 3;  // the detail's scroll indicator stands this far inside its rounded box
    double buttonSpacing = 8;
};
inline constexpr PermissionLook permissionCard{};

// The question card.
struct QuestionLook {
    double spacing = 12;
    double headerSpacing = 8;
    Rgba symbol = palette.accent;
    Rgba border = palette.accent;
    double listCap = 340;
    int listFloorOptions = 3;  // the options shown with the current question however short the window
    // Lines of outside text laid out, near what the capped list can show.
    int questionLines = 6;
    int labelLines = 2;
    int descriptionLines = 4;
    double sectionSpacing = 14;
    double sectionRowSpacing = 6;
    double tagSpacing = 6;
    BadgeLook chip{.fontSize = 10, .weight = QFont::DemiBold, .paddingX = 6, .paddingY = 2,
                   .fill = palette.primary.opacity(0.08), .text = palette.secondary};
    double optionSpacing = 10;
    double optionLineSpacing = 1;
    double optionPaddingX = 10;
    double optionPaddingY = 7;
    double optionRadius = 10;
    double markDrop = 2;
    Rgba highlight = palette.accent.opacity(0.18);
    Rgba chosenMark = palette.accent;
    Rgba mark = palette.secondary;
};
inline constexpr QuestionLook questionCard{};

// The Codex status line, request list and request card.
struct CodexCardLook {
    double listSpacing = 10;
    CardLook card{.radius = 12, .padding = 12, .fill = palette.systemOrange.opacity(0.08)};
    double spacing = 10;
    double labelSpacing = 6;
    Rgba warning = palette.systemOrange;
    Rgba secondary = palette.secondary;
    Rgba text = palette.primary;
    double decisionSpacing = 8;
    int rowChoices = 3;        // more choices than this stack in a column
    int rowTitleLength = 24;   // so does any longer title
    double optionSpacing = 8;
    // What a form or a question is answered in: the command cards' field, faded once the card is answered.
    FieldLook field{.radius = 10, .height = 30, .paddingX = 12, .spareBelow = true, .fill = palette.primary.opacity(0.06),
                    .placeholder = palette.tertiary, .disabled = palette.tertiary};
    // A form's picker, as tall and round as its fields.
    PickerLook picker{.radius = 10, .height = 30, .paddingX = 12, .borderWidth = 0, .fill = palette.primary.opacity(0.06),
                      .hovered = palette.primary.opacity(0.1)};
    // A free answer of several lines, framed alike; the text's own margin stands in for the padding.
    FieldLook editor{.radius = 10, .paddingX = 8, .fill = palette.primary.opacity(0.06), .placeholder = palette.tertiary,
                     .disabled = palette.tertiary};
    int commandLines = 6;      // a command taller than this scrolls inside its row
    int jsonLines = 12;        // so does requested access or a file change
    // "Review file changes": a chevron as wide as the body text's symbols, then the title.
    Theme::DisclosureLook disclosure{.chevron = typography.body.pixelSize * faces.symbolBox, .spacing = 5,
                                          .chevronColor = secondary, .text = text};
};
inline constexpr CodexCardLook codexCard{};

} // namespace Theme
