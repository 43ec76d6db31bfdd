#pragma once

#include "platform/Clock.h"
#include "rail/Theme.h"

#include <QFont>
#include <QLinearGradient>
#include <QRectF>
#include <QSizeF>

// The tour's gradient, its two fonts and every size, colour and duration its views draw with.
namespace OnboardingStyle {

// The tour's gradient from the leading to the trailing edge of `rect`.
[[nodiscard]] QLinearGradient sky(const QRectF& rect);
// The serif heading font at 30 pixels.
[[nodiscard]] const QFont& title();
// The body font at 14.5 pixels.
[[nodiscard]] const QFont& body();
// The serif face at `pixelSize` (the welcome heading).
[[nodiscard]] QFont serif(double pixelSize);
// The system face at `pixelSize` and `weight`.
[[nodiscard]] QFont system(double pixelSize, QFont::Weight weight = QFont::Normal);

inline constexpr const char* serifFace = "DejaVu Serif";

struct Sky {
    Theme::Rgba start{0.36, 0.55, 0.95};
    Theme::Rgba middle{0.66, 0.58, 0.90};
    Theme::Rgba end{1.00, 0.72, 0.56};
};
inline constexpr Sky skyColours{};

struct Page {
    double artHeight = 160;
    double titleSize = 30;
    double titleTracking = -0.4;
    double titleShrink = 0.8;
    double titleSpace = 6;
    Theme::Rgba subtitle = Theme::palette.white.opacity(0.75);
    double subtitleBox = 62;
    double subtitleSpace = 8;
    double contentSpace = 18;
    double minimumGap = 12;
    double sidePadding = 32;
    double bottomPadding = 28;
    double bodySize = 14.5;
};
inline constexpr Page page{};

struct Button {
    double fontSize = 14;
    double height = 42;
    Theme::Rgba prominentText = Theme::palette.black;
    Theme::Rgba quietText = Theme::palette.white.opacity(0.75);
    double prominentFill = 1.0;
    double prominentHoverFill = 0.88;
    double quietFill = 0.0001;
    double quietHoverFill = 0.1;
    platform::Millis hover{150};
};
inline constexpr Button button{};

struct Mascot {
    double period = 2.4;          // seconds per form
    double hold = 0.66;           // share of the period the form holds still
    double bob = 3;               // points of vertical sway
    double bobRate = 1.6;         // radians per second
    Theme::Rgba shadow = Theme::palette.black.opacity(0.45);
    double shadowRadius = 18;
    double shadowDrop = 10;
    platform::Millis frame{33};   // at most 30 frames a second
};
inline constexpr Mascot mascot{};

struct Card {
    QSizeF size{460, 600};
    double radius = 30;
    Theme::Rgba border = Theme::palette.white.opacity(0.1);
    double borderWidth = 1;
    double headerSpacing = 14;
    double headerSide = 18;
    double headerTop = 16;
    double backSize = 13;
    double backFrame = 28;
    Theme::Rgba back = Theme::palette.secondary;
    double skipSize = 12;
    Theme::Rgba skip = Theme::palette.tertiary;
    double segmentSpacing = 5;
    double segmentHeight = 4;
    Theme::Rgba segmentOff = Theme::palette.white.opacity(0.1);
    platform::Millis progress{400};
    double slide = 40;
    // The move between pages: a spring of 0.45 s response and 0.86 damping, settled after 0.6 s.
    double springResponse = 0.45;
    double springDamping = 0.86;
    platform::Millis settle{600};
};
inline constexpr Card card{};

struct Window {
    // Room around the card for its painted shadow.
    double shadowMargin = 24;
    platform::Millis fade{450};
    platform::Millis move{250};
    double notchGap = 120;
    double edgeGap = 20;
};
inline constexpr Window window{};

struct Welcome {
    double minimumGap = 20;
    double mascot = 150;
    double headingSize = 34;
    double headingTracking = -0.5;
    double headingSpace = 26;
    double descriptionSize = 15;
    Theme::Rgba description = Theme::palette.white.opacity(0.78);
    double lineSpacing = 3;
    double descriptionSpace = 12;
    double durationSize = 12.5;
    Theme::Rgba duration = Theme::palette.white.opacity(0.55);
    double durationSpace = 16;
    double skySize = 11.5;
    Theme::Rgba skyLine = Theme::palette.white.opacity(0.45);
    double skySpace = 6;
};
inline constexpr Welcome welcome{};

struct Account {
    double mascot = 110;
    double badgeSize = 30;
    double badgeRight = 46;
    double badgeDown = 40;
    double problemSize = 12.5;
    Theme::Rgba problem = Theme::palette.systemOrange;
    double buttonSpacing = 10;
    double buttonHeight = 44;
    double iconSpacing = 10;
    double titleSize = 14;
    double letterSize = 15;
    double spinner = 16;
    platform::Millis badge{400};
    platform::Millis autoMove{1200};
};
inline constexpr Account account{};

} // namespace OnboardingStyle
