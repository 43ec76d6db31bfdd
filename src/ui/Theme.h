#pragma once

#include "platform/Clock.h"

#include <QColor>
#include <QFont>
#include <QSizeF>

#include <optional>

// Every visual value of the kit: colours, fonts, sizes, radii and durations. Sizes are design points,
// drawn as one device-independent pixel each. Paint code reads these; it holds no numbers of its own.
namespace Theme {

// A colour by its sRGB components and opacity, usable in constant expressions.
struct Rgba {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    [[nodiscard]] QColor color() const { return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha)); }
    // The same colour at `opacity` times its own opacity.
    [[nodiscard]] constexpr Rgba opacity(double opacity) const { return {red, green, blue, alpha * opacity}; }
    constexpr bool operator==(const Rgba&) const = default;
};

// The named colours, in the dark appearance the overlays are drawn in.
struct Palette {
    Rgba systemOrange{1.0, 159 / 255.0, 10 / 255.0};
    Rgba systemBlue{10 / 255.0, 132 / 255.0, 1.0};
    Rgba systemGreen{48 / 255.0, 209 / 255.0, 88 / 255.0};
    Rgba systemRed{1.0, 69 / 255.0, 58 / 255.0};
    Rgba accent = systemBlue;
    // The accent and the red where they carry text. White on the system blue reads at 3.6:1, and the system
    // blue and red on the dark glass at 3 to 4:1: a fill under white text takes a deeper blue, text on the
    // glass a lighter blue or red, each at least 4.5:1 on the kit's panes and the controls' fills.
    Rgba accentFill{0, 112 / 255.0, 224 / 255.0};
    Rgba accentText{82 / 255.0, 168 / 255.0, 1.0};
    Rgba destructiveFill{217 / 255.0, 48 / 255.0, 37 / 255.0};
    Rgba destructiveText{1.0, 142 / 255.0, 134 / 255.0};
    Rgba white{1, 1, 1};
    Rgba black{0, 0, 0};
    // Foreground styles: primary text, and the dimmed secondary and tertiary levels.
    Rgba primary = white;
    Rgba secondary{235 / 255.0, 235 / 255.0, 245 / 255.0, 0.6};
    Rgba tertiary{235 / 255.0, 235 / 255.0, 245 / 255.0, 0.3};
};
inline constexpr Palette palette{};

// Faces.
struct Faces {
    const char* system = "Inter";
    const char* monospaced = "JetBrains Mono";
    const char* serif = "DejaVu Serif"; // the first-run tour's headings
    const char* icons = "Material Icons";
    const char* iconFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
    // A symbol shown with text of size S takes a square of S × symbolBox; the icon font's glyphs leave a
    // twelfth of that square free on every side, so the drawn mark is about S wide, as a symbol is.
    double symbolBox = 1.2;
};
inline constexpr Faces faces{};

// The shared fonts of OverlayStyle: a pixel size and, only where the design sets one, a weight.
struct FontStyle {
    int pixelSize = 13;
    std::optional<QFont::Weight> weight;
};
struct Typography {
    FontStyle title{16, QFont::DemiBold};
    FontStyle label{15, QFont::Medium};
    FontStyle body{15, std::nullopt};
    FontStyle metadata{13, std::nullopt};
    FontStyle caption{12, std::nullopt};
    FontStyle micro{11, std::nullopt};
    FontStyle output{13, std::nullopt};  // monospaced
};
inline constexpr Typography typography{};

// The standard controls on the dark panes (OverlayPalette): fields, pickers, push buttons, menus.
struct Controls {
    Rgba field{0.24, 0.24, 0.26};
    Rgba edge{0.32, 0.32, 0.35};
    Rgba text = palette.primary;
    Rgba placeholder = palette.tertiary;
    Rgba disabledText = palette.tertiary;
    Rgba highlight = palette.accentFill;
    Rgba highlightedText = palette.white;
};
inline constexpr Controls controls{};

// The small spinning progress indicator.
struct Spinner {
    double miniSide = 10;
    int spokes = 8;
    double spokeWidth = 0.14;   // of the side
    // Device pixels: a thinner spoke is all edge, and its antialiasing blurs it into the ground.
    double leastSpoke = 2;
    double spokeInner = 0.26;   // inner end, of the side
    double spokeOuter = 0.48;   // outer end, of the side
    // Opacity of the spoke furthest behind the lead: the spokes on average stand 3:1 off their ground.
    double faintest = 0.35;
    platform::Millis revolution{1000};
};
inline constexpr Spinner spinner{};

// The ring a control draws around itself while it has the keyboard focus, so that a keyboard user sees
// where Tab went: the on-off switches, the settings' pane list and the kit's buttons Tab reaches (FocusRing).
struct FocusRingLook {
    Rgba color = palette.primary.opacity(0.6);
    double width = 1.5;
    double gap = 1.5;  // between the control's edge and the ring
};
inline constexpr FocusRingLook focusRing{};

// The on-off switch of the settings and the tour. The widget leaves room around the track for the focus
// ring.
struct Switch {
    double width = 32;
    double height = 18;
    double knobInset = 2;
    Rgba on = palette.accent;
    Rgba off = palette.primary.opacity(0.16);
    Rgba knob = palette.white;
    double disabledOpacity = 0.4;
};
inline constexpr Switch toggle{};

// The kit's checkbox (CheckBoxStyle): an edged box, so that it reads as a control on the dark panes
// whether it is checked or not; filled with the accent and ticked while checked.
struct CheckBoxLook {
    double radius = 3.5;
    double edgeWidth = 1.2;
    Rgba edge = palette.primary.opacity(0.5);
    Rgba off = palette.primary.opacity(0.08);
    Rgba on = palette.accent;
    Rgba mark = palette.white;
    double markWidth = 1.8;
    double tick[6] = {0.25, 0.52, 0.43, 0.7, 0.76, 0.31};  // the tick's three points, x and y, of the side
    double dashInset = 0.25;                                 // the mixed state's dash, of the side
    double disabledOpacity = 0.4;
};
inline constexpr CheckBoxLook checkBox{};

// A link to a web page (OpenLink), and the sentence under it once no browser took the page.
struct WebLink {
    double spacing = 2;
    Rgba failure = palette.systemOrange;
};
inline constexpr WebLink webLink{};

// The status line of an agent: indicator, label, details.
struct StatusLine {
    double spacing = 5;
    double indicatorFontSize = 11;
    double spinnerFrame = 11;
    double spinnerScale = 0.7;
    QFont::Weight unreadWeight = QFont::DemiBold;
    const char* separator = " \u00B7 ";
    const char* detailsLead = "\u00B7 ";
};
inline constexpr StatusLine statusLine{};

// The rail's light dot.
struct RailLight {
    QSizeF frame{30, 22};
    double dot = 9;
    Rgba idle = palette.white.opacity(0.4);
};
inline constexpr RailLight railLight{};

// Provider icons, host badges and the combined mark.
struct ProviderMarks {
    double tileLetter = 0.55;       // letter size, of the tile side
    QFont::Weight tileWeight = QFont::DemiBold;
    double tileRadius = 0.25;       // corner radius, of the tile side
    Rgba tileFill = palette.primary.opacity(0.18);
    Rgba tileText = palette.white.opacity(0.9);
    double badgeSide = 0.55;        // of the mark's icon size
    double badgeOffsetX = 0.2;      // right of the icon's bottom-right corner, of the icon size
    double badgeOffsetY = 0.15;     // below it
    double badgeInset = 0.2;        // the Herdr symbol's margin, of the badge side
    double badgeRing = 1;           // black ring around a badge
    Rgba herdrBadge{0.22, 0.22, 0.22};
    double markPadding = 6;         // the mark's frame is the icon size plus this
};
inline constexpr ProviderMarks providerMarks{};

// The pixel-art figure drawn for Claude Code.
struct ClaudeMascot {
    int columns = 11;
    int rows = 8;
    double overdraw = 0.3;          // each cell is drawn this much larger, so cells meet without seams
    Rgba body{0.85, 0.47, 0.34};
    Rgba eye = palette.black;
};
inline constexpr ClaudeMascot claudeMascot{};

// Skelbrune's own mascot. Lengths are of the square's width w or of the unit s = w / unitsPerWidth.
struct Mascot {
    double unitsPerWidth = 2.2;
    double centreDrop = 0.02;               // outline centre below the middle, of the height
    Rgba bodyInner{0.29, 0.30, 0.35};
    Rgba bodyMiddle{0.086, 0.09, 0.114};
    Rgba bodyOuter{0.02, 0.02, 0.027};
    double gradientX = 0.36;                // gradient centre, of the square
    double gradientY = 0.30;
    double gradientRadius = 1.3;            // of s
    Rgba shadow = palette.black.opacity(0.35);
    double shadowRadius = 0.03;             // of w
    double shadowDrop = 0.025;              // of w
    double sheenDrop = 0.16;                // of s
    double sheenBlur = 0.012;               // of w
    double sheenOpacity = 0.16;
    Rgba rimTop = palette.white.opacity(0.9);
    Rgba rimMiddle = palette.white.opacity(0.15);
    Rgba rimBottom = palette.white.opacity(0.45);
    double rimWidth = 0.006;                // of w, never under minimumRim
    double minimumRim = 1;
    double rimOpacity = 0.45;
    double eyeWidth = 0.22;                 // of s
    double eyeHeight = 0.38;                // of s
    double eyeGap = 0.26;                   // of s
    double eyeLift = 0.04;                  // above the outline's centre, of s
};
inline constexpr Mascot mascot{};

// The mascot as the application icon and as the artwork of the About pane.
struct MascotIcon {
    int morphFrames = 14;
    platform::Millis morphDuration{400};
    double iconSide = 512;
    double iconPadding = 20;
    double artworkSide = 1024;
    double artworkPadding = 44;
};
inline constexpr MascotIcon mascotIcon{};

// The live terminal window and its emulator view.
struct LiveTerminal {
    QSizeF sheet{900, 620};
    double padding = 14;
    double spacing = 10;
    double light = 7;              // the connection dot's diameter
    double titleSpacing = 8;
    int statusLines = 3;
    Rgba background{0.045, 0.045, 0.045};  // of the emulator
    Rgba foreground{1, 1, 1};
    Rgba selection{0.25, 0.45, 0.85, 0.55};
    Rgba cursor{1, 1, 1, 0.75};
    int wheelStep = 120;           // one notch of a mouse wheel, in eighths of a degree
    int localScrollLines = 3;      // per notch of Shift and the wheel
    double underline = 1;
    double surfaceRadius = 22;     // the overlay pane the sheet stands on
};
inline constexpr LiveTerminal liveTerminal{};

// The push buttons on an overlay's dark pane (the live terminal, the Codex request card).
struct OverlayPushButton {
    double radius = 6;
    double paddingX = 10;
    double paddingY = 4;
    Rgba fill = palette.white.opacity(0.12);
    Rgba hovered = palette.white.opacity(0.22);
    Rgba text = palette.primary;
    Rgba disabledText = palette.tertiary;
};
inline constexpr OverlayPushButton overlayPushButton{};

// The buttons of the Codex controls panel and the connections page: a padded label on a faint rounded fill
// that deepens while pressed; the whole button faded while disabled.
struct CodexButton {
    double radius = 7;
    double paddingX = 10;
    double paddingY = 7;
    Rgba fill = palette.primary.opacity(0.07);
    Rgba pressed = palette.primary.opacity(0.14);
    Rgba text = palette.primary;
    double disabledOpacity = 0.4;
};
inline constexpr CodexButton codexButton{};

// The push buttons of the settings' forms and the pages laid out like them; a prominent one is filled with
// the accent colour.
struct FormButton {
    int textSize = 13;
    double radius = 5;
    double paddingX = 10;
    double paddingY = 4;
    Rgba text = palette.primary;
    Rgba fill = palette.primary.opacity(0.15);
    Rgba hovered = palette.primary.opacity(0.2);
    Rgba prominent = palette.accentFill;
    Rgba prominentHovered = palette.accentFill.opacity(0.85);
    Rgba prominentDisabled = palette.accentFill.opacity(0.35);  // with the disabled text: the whole button dims
    Rgba disabledText = palette.secondary;
};
inline constexpr FormButton formButton{};

} // namespace Theme
