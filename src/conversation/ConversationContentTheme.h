#pragma once

#include "ui/ComponentLooks.h"

// The visual values of what the conversation window shows between its header and composer: the
// conversation area and its entries, the terminal reading view, the rows above it and the footer.
namespace ConversationContentTheme {

// The scroll view's content and its entries.
struct Area {
    int spacing = 12;
    int insetV = 2;
    // The live Codex conversations to choose from.
    double chooserRadius = 9;
    int chooserInset = 12;
    int chooserSpacing = 10;
    int chooserLineSpacing = 4;
    double chooserMark = 16;
    // The placeholder while no conversation shows.
    int placeholderSpacing = 10;
    int placeholderInsetV = 20;
    // Tool lines and background activity.
    int toolSpacing = 6;
    int toolInsetV = 3;
    int toolLines = 2;
    int activityInsetV = 4;
    int activityBodySpacing = 6;
    int activitySpacing = 4;
    Theme::Rgba secondary = Theme::palette.secondary;
    Theme::Rgba primary = Theme::palette.primary;
    Theme::Rgba link = Theme::palette.accentText;
};
inline constexpr Area area{};

// One user or reply message.
struct Message {
    int columnSpacing = 4;
    int userLeading = 56;
    int replyTrailing = 12;
    int replyInsetV = 4;
    int userTextInsetH = 14;
    int userTextInsetV = 9;
    int replyTextInsetH = 2;
    int userTimeInsetH = 6;
    int replyTimeInsetH = 2;
    double bubbleRadius = 18;
    double lineSpacing = 3;
    Theme::Rgba bubble = Theme::palette.accentFill;
    Theme::Rgba userText = Theme::palette.white;
    Theme::Rgba userLink = Theme::palette.white;
    Theme::Rgba replyText = Theme::palette.primary;
    Theme::Rgba replyLink = Theme::palette.accentText;
    Theme::Rgba time = Theme::palette.tertiary;
};
inline constexpr Message message{};

// The bubble shown while the agent replies, and its dots.
struct Typing {
    int insetH = 14;
    int insetV = 12;
    int outerInsetV = 4;
    double radius = 18;
    Theme::Rgba fill = Theme::palette.primary.opacity(0.09);
    double dotsWidth = 31;
    double dotsHeight = 7;
    double dot = 7;
    double dotStep = 12;
    Theme::Rgba dotColor = Theme::palette.secondary;
    double restingOpacity = 0.3;
    double reducedOpacity = 0.6;
    double brightest = 1;
    platform::Millis pulse{500};     // one way; the pulse reverses
    platform::Millis stagger{180};   // each dot behind the one before
    platform::Millis appear{200};
    double appearScale = 0.8;
};
inline constexpr Typing typing{};

// The reading-style terminal excerpt.
struct Reading {
    int spacing = 12;
    int trailing = 12;
    int boxSpacing = 6;
    int boxInset = 12;
    double boxRadius = 12;
    Theme::Rgba setup = Theme::palette.systemOrange;
    Theme::Rgba setupFill = Theme::palette.systemOrange.opacity(0.08);
    int statusSpacing = 8;
    int statusInset = 12;
    Theme::CardLook card{.radius = 12, .padding = 12, .fill = Theme::palette.primary.opacity(0.065)};
    double lineSpacing = 2;
    Theme::Rgba secondary = Theme::palette.secondary;
    Theme::Rgba text = Theme::palette.primary;
};
inline constexpr Reading reading{};

// The banner, the Codex row and the outside-terminal note.
struct Rows {
    int bannerSpacing = 8;
    int noteSpacing = 6;
    int codexSpacing = 8;
    int labelSpacing = 5;
    Theme::Rgba attention = Theme::palette.systemOrange;
    Theme::Rgba button = Theme::palette.accentText;
    Theme::Rgba secondary = Theme::palette.secondary;
    Theme::Rgba primary = Theme::palette.primary;
};
inline constexpr Rows rows{};

// The bottom line of the window.
struct Footer {
    int spacing = 12;
    int labelSpacing = 4;
    Theme::Rgba color = Theme::palette.tertiary;
};
inline constexpr Footer footer{};

} // namespace ConversationContentTheme
