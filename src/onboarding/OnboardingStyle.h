#pragma once

#include "platform/Clock.h"
#include "ui/ComponentLooks.h"

#include <QFont>
#include <QLinearGradient>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainterPath;

// The tour's gradient, its two fonts and every size, colour and duration its views draw with.
namespace OnboardingStyle {

// The tour's gradient from the leading to the trailing edge of `rect`.
[[nodiscard]] QLinearGradient sky(const QRectF& rect);
// The serif heading font at 30 pixels.
[[nodiscard]] const QFont& title();
// The body font at 14.5 pixels.
[[nodiscard]] const QFont& body();
// The system face at `pixelSize` and `weight` (the kit's OverlayStyle::system, always with a weight).
[[nodiscard]] QFont system(double pixelSize, QFont::Weight weight = QFont::Normal);
// The tour's round-ended button shape filling `rect`.
[[nodiscard]] QPainterPath capsule(const QRectF& rect);

struct Sky {
    Theme::Rgba start{0.36, 0.55, 0.95};
    Theme::Rgba middle{0.66, 0.58, 0.90};
    Theme::Rgba end{1.00, 0.72, 0.56};
};
inline constexpr Sky skyColours{};

// `colour` mixed toward white by `share`: a message's tint light enough to read on the tour's dark glass.
[[nodiscard]] constexpr Theme::Rgba lifted(Theme::Rgba colour, double share)
{
    return {colour.red + (1 - colour.red) * share, colour.green + (1 - colour.green) * share,
            colour.blue + (1 - colour.blue) * share, colour.alpha};
}

// The dark glass behind a page's block of text: the sky shows through it, yet every line on it reads
// (4.5:1) over the lightest sky, snow at noon included. It reaches past the text's column into the
// page's side padding, so the text stands where it would without it.
struct Plate {
    Theme::Rgba fill = Theme::palette.black.opacity(0.46);
    Theme::Rgba border = Theme::palette.white.opacity(0.08);
    double radius = 20;
    double across = 14;
    double above = 12;
    double below = 10;
};
inline constexpr Plate plate{};

struct Page {
    double artHeight = 160;
    double titleSize = 30;
    double titleTracking = -0.4;
    double titleShrink = 0.8;
    double titleSpace = 6;
    Theme::Rgba subtitle = Theme::palette.white.opacity(0.78);
    // The quieter lines a user still reads to act (details, notes, a state): brighter than the secondary
    // colour, which reads too faintly over the sky's light through the glass.
    Theme::Rgba detail = Theme::palette.white.opacity(0.76);
    Theme::Rgba problem = lifted(Theme::palette.systemOrange, 0.4);
    Theme::Rgba success = lifted(Theme::palette.systemGreen, 0.4);
    // The status lines' light colours, as lifted.
    double lightLift = 0.45;
    double subtitleBox = 62;
    double subtitleSpace = 8;
    double contentSpace = 18;
    // The share of each gap between the art, title, subtitle and content that a short screen may take: a
    // middle that lacks a few points gives them up before it scrolls.
    double gapGivesWay = 0.5;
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
    // Back is the way to an earlier step: it reads (3:1 and more) over every sky as "Skip" does, on the same
    // dark capsule, as high as Skip's and a little wider than its chevron.
    Theme::Rgba back = Theme::palette.white.opacity(0.92);
    double backAcross = 4;
    double skipSize = 12;
    // "Skip" is often the only way out, so it reads (4.5:1) over every sky as the welcome's quiet lines
    // do: near-white on a soft dark capsule, in place of the faint tertiary text.
    Theme::Rgba skip = Theme::palette.white.opacity(0.92);
    Theme::Rgba skipBacking = Theme::palette.black.opacity(0.4);
    double skipAcross = 9;
    double skipAlong = 2;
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
    // The two quiet lines stay readable (4.5:1) over the lightest sky: near-white on a soft dark capsule.
    // Their capsules' room above and below comes out of the spaces, so the text stands where it did.
    Theme::Rgba duration = Theme::palette.white.opacity(0.92);
    double durationSpace = 14;
    double skySize = 11.5;
    Theme::Rgba skyLine = Theme::palette.white.opacity(0.86);
    double skySpace = 2;
    Theme::Rgba quietBacking = Theme::palette.black.opacity(0.4);
    double backingAcross = 9;
    double backingAlong = 2;
};
inline constexpr Welcome welcome{};

struct Account {
    double mascot = 110;
    double badgeSize = 30;
    double badgeRight = 46;
    double badgeDown = 40;
    double problemSize = 12.5;
    Theme::Rgba problem = page.problem;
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

// The tour's blue, the first colour of its gradient: switches and the extras page's keys.
inline constexpr Theme::Rgba blue = skyColours.start;

struct Agents {
    double listSpacing = 6;
    double listHeight = 176;
    double overflowSize = 12.5;
    Theme::Rgba overflow = page.detail;
    double overflowLead = 4;
    double overflowTop = 2;
    double rowSpacing = 12;
    double icon = 26;
    double titleSize = 14;
    double rowSide = 12;
    double rowVertical = 8;
    double rowRadius = 14;
    Theme::Rgba rowFill = Theme::palette.black.opacity(0.24);
    double rowSlide = 12;
    platform::Millis scan{900};
    platform::Millis reveal{260};
    platform::Millis rowIn{600};  // a spring of 0.4 s response, settled
    int maxRows = 3;
    int maxLights = 6;
    // The art: the mascot beside a column of lights.
    double mascot = 92;
    double artSpacing = 22;
    double dot = 10;
    double dotSpacing = 9;
    double columnVertical = 12;
    double columnWidth = 34;
    Theme::Rgba columnFill = Theme::palette.white.opacity(0.08);
    Theme::Rgba columnBorder = Theme::palette.white.opacity(0.18);
    double columnBorderWidth = 0.5;
    Theme::Rgba placeholder = Theme::palette.white.opacity(0.18);
    double pulseLow = 0.25;
    double pulseHigh = 1.0;
    double resting = 0.5;
    platform::Millis pulse{700};
    platform::Millis pulseStagger{150};
    double glow = 5;
    double glowOpacity = 0.8;
    platform::Millis dotIn{600};  // a spring of 0.4 s response, settled
};
inline constexpr Agents agents{};

struct Answers {
    double contentSpacing = 8;
    double labelSpacing = 2;
    double titleSize = 13.5;
    double detailSize = 12;
    double problemSize = 12;
    Theme::Rgba problem = page.problem;
    platform::Millis firstPress{1400};
    platform::Millis held{1600};
    // The painted permission card.
    double cardWidth = 300;
    Theme::CardLook card{.radius = 16, .padding = 12, .fill = {0.16, 0.16, 0.16},
                         .border = Theme::palette.systemOrange.opacity(0.35)};
    double cardSpacing = 9;
    Theme::Rgba cardShadow = Theme::palette.black.opacity(0.4);
    double cardShadowRadius = 20;
    double cardShadowDrop = 10;
    double headerSpacing = 8;
    double headingSize = 13;
    double toolSize = 11;
    double handSize = 13;
    double commandSize = 11.5;
    Theme::CardLook command{.radius = 8, .padding = 8, .fill = Theme::palette.white.opacity(0.07)};
    double pillSpacing = 6;
    double pillSize = 11.5;
    double pillSide = 11;
    double pillHeight = 25;
    Theme::Rgba quietPill = Theme::palette.white.opacity(0.09);
    double pressedScale = 0.9;
    double ringScale = 1.15;
    double ringWidth = 4;
    double ringOpacity = 0.5;
    platform::Millis press{300};
    platform::Millis pressSpring{500};  // a spring of 0.3 s response, settled
};
inline constexpr Answers answers{};

struct Replies {
    double columnSpacing = 18;
    double iconSpacing = 8;
    double icon = 64;
    double nameSize = 12;
    double contentSpacing = 8;
    double noteSize = 12;
    double noteTop = 2;
    double rowSide = 14;
    double rowHeight = 44;
    double rowRadius = 12;
    Theme::Rgba rowFill = Theme::palette.black.opacity(0.24);
    double rowNameSize = 13.5;
    double controlSize = 12.5;
    double allowSide = 12;
    double allowHeight = 26;
    Theme::Rgba allowFill = Theme::palette.white.opacity(0.12);
    double placeholderRadius = 14;
    Theme::Rgba placeholder = Theme::palette.white.opacity(0.08);
    // An absent application's tile carries a faint terminal symbol, this part of the tile wide.
    double placeholderSymbol = 0.5;
    Theme::Rgba placeholderInk = Theme::palette.white.opacity(0.28);
    // tmux, which has no icon of its own on the desktop: a dark terminal tile, its panes split, over
    // tmux's green status bar. Fractions of the tile.
    Theme::Rgba tmuxTile{0.11, 0.12, 0.13};
    Theme::Rgba tmuxEdge = Theme::palette.white.opacity(0.14);
    Theme::Rgba tmuxDivider = Theme::palette.white.opacity(0.3);
    Theme::Rgba tmuxPrompt = Theme::palette.white.opacity(0.85);
    Theme::Rgba tmuxStatus = Theme::palette.systemGreen;
    double tmuxStatusHeight = 0.16;
    double tmuxSplit = 0.56;       // where the panes divide, across
    double tmuxPromptInset = 0.13;
    double tmuxPromptSize = 0.12;  // the chevron's height
    double tmuxLine = 0.035;       // stroke width of the prompt and the dividers
    double badgeSize = 20;
    double badgeRing = 2;
    Theme::Rgba badgeBacking{0.075, 0.078, 0.098};
    double badgeShift = 4;
    platform::Millis badge{600};  // a spring of 0.35 s response, settled
};
inline constexpr Replies replies{};

struct Extras {
    double artSpacing = 14;
    double keySpacing = 10;
    double hintSize = 12.5;
    double hintGap = 5;  // between the check mark and its words
    Theme::Rgba hintOn = Theme::palette.white.opacity(0.92);
    Theme::Rgba hintOff = page.detail;
    QSizeF key{74, 70};
    double keyInset = 10;
    double keyGap = 14;
    double glyphSize = 16;
    double wordSize = 11;
    Theme::Rgba keyText = Theme::palette.black.opacity(0.7);
    double keyRadius = 12;
    Theme::Rgba keyTop = Theme::palette.white;
    Theme::Rgba keyBottom{0.86, 0.86, 0.86};
    double outline = 3;
    double glowOpacity = 0.6;
    double glowRadius = 14;
    Theme::Rgba drop = Theme::palette.black.opacity(0.4);
    double dropRadiusOn = 2;
    double dropOn = 1;
    double dropRadiusOff = 8;
    double dropOff = 5;
    double pressedScale = 0.94;
    double contentSpacing = 8;
    double rowSide = 14;
    double rowVertical = 10;
    double rowRadius = 12;
    Theme::Rgba rowFill = Theme::palette.black.opacity(0.24);
    double titleSize = 13.5;
    double detailSize = 12;
    double labelSpacing = 2;
    platform::Millis keyReset{600};
    platform::Millis keyPress{300};  // a spring of 0.2 s response, settled
    platform::Millis fade{300};
};
inline constexpr Extras extras{};

struct TryIt {
    double topGap = 6;
    double artHeight = 190;
    double mascot = 120;
    double badgeSize = 34;
    double badgeRight = 10;
    double badgeDown = 6;
    double titleSize = 32;
    double titleTracking = -0.4;
    double titleSpace = 22;
    double explanationSize = 15;
    Theme::Rgba explanation = Theme::palette.white;  // on the plate over a snowy noon, only white reads
    double lineSpacing = 3;
    double explanationSpace = 12;
    double hintSize = 13;
    double hintSpacing = 6;
    double hintSpace = 18;
    double nudge = 8;
    platform::Millis nudgeHalf{700};
    double bottomGap = 16;
    platform::Millis finishDelay{1600};
    platform::Millis swap{800};  // the found state's spring, until it has settled
    double swapResponse = 0.45;  // seconds
    double swapDamping = 0.8;
    double artFrom = 0.8;        // the found art's scale as it comes in
};
inline constexpr TryIt tryIt{};

struct EdgeDemo {
    QSizeF frame{300, 150};
    double screenRadius = 14;
    Theme::Rgba screen = Theme::palette.black.opacity(0.34);
    Theme::Rgba screenBorder = Theme::palette.white.opacity(0.12);
    double headingSize = 12;
    double panelSpacing = 7;
    double rowSpacing = 6;
    double rowDot = 6;
    double barHeight = 5;
    double barLength = 90;
    Theme::Rgba bar = Theme::palette.white.opacity(0.35);
    double panelInset = 10;
    double panelWidth = 124;
    double panelRadius = 10;
    Theme::Rgba panel = Theme::palette.white.opacity(0.14);
    double panelTrailing = 30;
    double panelShift = 12;
    double railDot = 6;
    double railSpacing = 5;
    double railVertical = 8;
    double railWidth = 16;
    double railRadius = 8;
    double railRest = 0.18;
    double railLit = 0.32;
    double railGlow = 3;
    double pointerSize = 20;
    QPointF pointerRest{-150, 40};
    QPointF pointerOn{-4, 8};
    Theme::Rgba pointerShadow = Theme::palette.black.opacity(0.5);
    double pointerShadowRadius = 2;
    platform::Millis glide{900};
    platform::Millis toOpen{1100};
    platform::Millis open{400};
    platform::Millis held{1900};
    platform::Millis back{500};
    platform::Millis rest{900};
};
inline constexpr EdgeDemo edgeDemo{};

} // namespace OnboardingStyle
