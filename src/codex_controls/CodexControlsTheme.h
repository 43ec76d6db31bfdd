#pragma once

#include "ui/ComponentLooks.h"
#include "ui/PanelTheme.h"

// The visual values of the Codex controls panel, beside the kit's Theme, in its namespace.
namespace Theme {

struct CodexControls {
    double width = 620;
    double height = 590;
    double inset = 20;
    double spacing = 12;          // between the column's rows, and the tab content's
    double tabSpacing = 6;        // between the tab bar's buttons
    double lineSpacing = 4;       // between the lines of a placeholder
    double spinnerSide = 16;
    Rgba text = palette.primary;
    Rgba secondary = palette.secondary;
    Rgba currentTab = palette.accentText;
    Rgba destructive = palette.destructiveText;
    Rgba backdrop = palette.black.opacity(0.45);  // behind the confirmation
    double confirmationWidth = 340;
    CardLook confirmation{.radius = 14, .padding = 18};
    double dividerThickness = 1;
    // The one-line fields, edged as faintly as the pickers; the text editors are framed alike, their padding
    // and the document's own margin keeping their text as far in. While the panel is busy they fade with
    // everything else.
    FieldLook field{.radius = 6, .paddingX = 4, .paddingY = 4, .borderWidth = 1, .border = darkPicker.border,
                    .disabled = palette.secondary.opacity(codexButton.disabledOpacity)};
    FieldLook editor{.radius = 6, .paddingX = 4, .paddingY = 2, .borderWidth = 1, .border = darkPicker.border,
                     .disabled = palette.secondary.opacity(codexButton.disabledOpacity)};
    double queueEditorHeight = 100;
    double promptMinHeight = 34;  // the steer field, one line; it grows with its lines
    double promptMaxHeight = 120;
    int previewMaxLines = 12;  // a previewed project file taller than this scrolls inside its box
    int outputLines = 12;      // a history item's output or diff taller than this scrolls inside its box
    Rgba divider = palette.primary.opacity(0.15);
    double pickerLabelWidth = 130;  // "Model" and "Reasoning effort" before their pickers
    double pickerWidth = 220;
    double sessionTitleLines = 3;
    int rowTextLines = 6;           // a queued message or a task's command, laid out up to about this many
    double disabledOpacity = codexButton.disabledOpacity; // of a disabled button or label
    double groupSpacing = 8;        // between a group's label and its rows
    // A history item that opens: a chevron as wide as the metadata text's symbols, then the title.
    Theme::DisclosureLook disclosure{.chevron = typography.metadata.pixelSize * faces.symbolBox, .spacing = 5,
                                          .chevronColor = secondary, .text = text};
};
inline constexpr CodexControls codexControls{};

// The controls' group boxes: label above content on a fainter rounded fill.
inline constexpr CardLook codexGroup{.radius = 10, .padding = 12, .fill = palette.primary.opacity(0.055)};

} // namespace Theme
