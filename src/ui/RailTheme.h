#pragma once

#include "ui/ComponentLooks.h"

#include <QPointF>
#include <QSizeF>

// The visual values of the rail, the notch, the app's button style and the new-session form. Kept beside
// the kit's Theme, in its namespace.
namespace Theme {

// The dark floating surface of one rail element. No blur-behind here: a painted translucent fill.
struct FloatingSurface {
    Rgba material{0.13, 0.13, 0.15, 0.9};
    Rgba border = palette.white.opacity(0.16);
    double borderWidth = 0.5;
    Rgba shadow = palette.black.opacity(0.22);
    double shadowRadius = 5;
    double shadowDrop = 2;
    int shadowLayers = 6;
    double railRadius = 19;
};
inline constexpr FloatingSurface floatingSurface{};

// How a rail element enters when the rail slides out.
struct RailEntrance {
    double hiddenOffset = 44;      // to the right
    double hiddenScale = 0.6;      // about the trailing edge's middle
    double hiddenBlur = 6;
    double springResponse = 0.26;  // seconds
    double springDamping = 0.8;
    platform::Millis springDuration{400};  // until the spring has settled
    platform::Millis stagger{18};          // per index
    platform::Millis hide{100};
    platform::Millis leave{400};           // a pill that comes or goes for good, until its spring settles
};
inline constexpr RailEntrance railEntrance{};

// The app's button style: fills, highlight, press scale and timings.
struct ButtonFeedback {
    Rgba selected = palette.accent.opacity(0.22);
    Rgba selectedPressed = palette.accent.opacity(0.30);
    Rgba pressed = palette.primary.opacity(0.16);
    Rgba hovered = palette.primary.opacity(0.10);
    Rgba highlight = palette.white.opacity(0.12);  // top of the gradient, clear at the middle
    double pressedScale = 0.96;
    double disabledOpacity = 0.45;
    platform::Millis hoverIn{80};
    platform::Millis hoverOut{50};
    platform::Millis press{60};
    platform::Millis select{100};
};
inline constexpr ButtonFeedback buttonFeedback{};

// The rail's square icon button, the update pill and the overlays' text button.
struct RailButtons {
    QSizeF frame{30, 28};
    double radius = 14;
    double lightsRadius = 15;
    // The overlay's text buttons.
    ButtonLook text{.radius = 8, .paddingX = 10, .paddingY = 7, .fill = palette.primary.opacity(0.055),
                    .border = palette.primary.opacity(0.08)};
    double textEdgeWidth = 0.5;
    double ring = 20;
    double ringWidth = 2;
    double ringOpacity = 0.6;
    double ringPulseScale = 1.45;
    platform::Millis ringPulse{1800};
    double disc = 20;
    Rgba discGlow = palette.systemBlue.opacity(0.5);
    double discGlowRadius = 4;
    double arrowSize = 10;
};
inline constexpr RailButtons railButtons{};

// The rail's column.
struct Rail {
    double padding = 4;            // around each element
    double inset = 8;              // above the first element
    double spacing = 6;            // between two elements' surfaces
    double columnResponse = 0.26;  // the column's spring, seconds
    double columnDamping = 0.85;
    platform::Millis columnSettle{400};  // until that spring has settled
    platform::Millis columnFrame{16};
    double stackPadding = 2;       // above and below the lights
    QSizeF emptyFrame{30, 22};
    double emptyDot = 7;
    Rgba emptyFill = palette.white.opacity(0.25);
    QSizeF countFrame{30, 18};
    double countSize = 10;
    Rgba countColor = palette.secondary;
};
inline constexpr Rail rail{};

// The notch at the screen edge.
struct Notch {
    double width = 26;
    double radius = 13;            // the leading corners; the trailing ones are square
    double spacing = 5;
    double paddingY = 9;
    int maxLights = 6;
    double lightFrame = 12;
    double dot = 8;
    double idleDot = 6;
    Rgba idle = palette.white.opacity(0.35);
    double spinnerScale = 0.8;
    double ringWidth = 2;
    double ringOpacity = 0.6;
    double ringScale = 1.9;
    platform::Millis ringPulse{1200};
    double updateDot = 7;
    Rgba updateGlow = palette.systemBlue.opacity(0.7);
    double updateGlowRadius = 3;
    QSizeF capsule{3, 22};
    Rgba capsuleFill = palette.primary.opacity(0.45);
    double countSize = 9;
    Rgba countColor = palette.secondary;
    Rgba glass = palette.black.opacity(0.40);
    Rgba material{0.16, 0.16, 0.18, 0.55};
    Rgba beacon{0.36, 0.55, 0.95};
    double beaconOn = 0.45;
    double beaconOff = 0.08;
    double beaconEdgeWidth = 1.5;
    double beaconEdgeOn = 0.9;
    double beaconEdgeOff = 0.25;
    platform::Millis beaconBreath{800};
    double awayScaleX = 0.5;
    double awayScaleY = 1.25;
    double awayOffset = 26;
    double awayResponse = 0.22;  // stepping aside and back is a spring, seconds
    double awayDamping = 0.82;
    platform::Millis awaySettle{350};  // until that spring has settled
};
inline constexpr Notch notch{};

// The new-session form.
struct NewSession {
    QSizeF size{460, 520};
    double spacing = 4;
    double margin = 20;
    double headerSpacing = 12;
    double iconSize = 32;
    double sectionSpacing = 8;
    double rowSpacing = 5;
    double labelWidth = 110;
    double footerSpacing = 4;
    double radius = 16;
    CardLook section{.radius = 10, .padding = 8, .fill = palette.primary.opacity(0.05)};
    // The fields and pickers alike: their text 10 from the frame's outer edge (a line edit keeps 2 of its own
    // inside the padding), their frames the same.
    PickerLook picker{.paddingX = 9, .paddingY = 4};
    FieldLook field{.radius = picker.radius, .paddingX = picker.paddingX - 2, .paddingY = picker.paddingY,
                    .borderWidth = picker.borderWidth, .fill = picker.fill, .border = picker.border,
                    .text = picker.text, .disabled = picker.disabled};
    Rgba error = palette.systemOrange;
    Rgba footer = palette.secondary;
};
inline constexpr NewSession newSession{};

} // namespace Theme
