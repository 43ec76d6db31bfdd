#include "local_agents/ExternalTerminalListings.h"

#include <gtest/gtest.h>

using Host = TerminalHost;
using ExternalTerminalListings::ParentStep;

TEST(ExternalTerminalListings, PaneOnTheAgentsTerminal)
{
    const QString device = "/dev/pts/3";
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"/dev/pts/1 %0\n/dev/pts/3 %12\n", QStringLiteral("%12")},
        {"  /dev/pts/3   %7  \n", QStringLiteral("%7")},
        {"/dev/pts/3 %13 extra\n/dev/pts/3 %x\n/dev/pts/3 %\n/dev/pts/30 %4\n", std::nullopt},
        {"/dev/pts/3\t%5\n", std::nullopt},  // fields are split at blanks only
        {"", std::nullopt},
    };
    for (const auto& [listing, pane] : cases) {
        EXPECT_EQ(ExternalTerminalListings::paneOn(QString::fromUtf8(listing), device), pane) << listing;
    }
    EXPECT_EQ(ExternalTerminalListings::paneOn("/dev/pts/3 %1", QString()), std::nullopt);
}

TEST(ExternalTerminalListings, OneStepOfTheClimb)
{
    const std::pair<const char*, ParentStep> cases[] = {
        {"  733 /System/Applications/Utilities/Terminal.app/Contents/MacOS/Terminal\n", {Host::terminal, false, 0}},
        {"1 /Applications/Ghostty.app/Contents/MacOS/ghostty", {Host::ghostty, false, 0}},
        {"412 tmux: server", {Host::tmux, false, 0}},
        {"412 /usr/bin/tmux", {Host::tmux, false, 0}},
        {"900 /usr/local/bin/herdr", {std::nullopt, true, 0}},
        {" 1234 -bash \n", {std::nullopt, false, 1234}},
        {"x -bash", {std::nullopt, false, 0}},
        {"99999999999 zsh", {std::nullopt, false, 0}},  // beyond an int: nothing to climb to
        {"1234", {std::nullopt, true, 0}},
        {"", {std::nullopt, true, 0}},
    };
    for (const auto& [line, step] : cases) {
        EXPECT_EQ(ExternalTerminalListings::parentStep(QString::fromUtf8(line)), step) << line;
    }
}

// The line of the pane's mode and cursor, then its rows as "capture-pane -e" writes them: the text, and the
// same with dim cells as blanks, and the inverse cell a program draws as its cursor over a dim placeholder's
// start. Dim holds on across rows until a rendition ends it; a colour's own numbers are no renditions.
TEST(ExternalTerminalListings, WhatAPaneShows)
{
    using ExternalTerminalListings::PaneView;
    const std::pair<const char*, std::optional<PaneView>> cases[] = {
        {"0 2 4\n\xe2\x80\xba hi\n\n  footer\n",
         PaneView{false, 2, {"\xe2\x80\xba hi", "", "  footer"}, 4, {"\xe2\x80\xba hi", "", "  footer"}}},
        {"1 0 0\nscrolled\n", PaneView{true, 0, {"scrolled"}, 0, {"scrolled"}}},
        {"0 0 0\n", PaneView{false, 0, {}, 0, {}}},
        {"0 0 2\n\x1b[1m\xe2\x80\xba\x1b[0m \x1b[2mAsk Codex\n\x1b[0mnext\n",
         PaneView{false, 0, {"\xe2\x80\xba Ask Codex", "next"}, 2, {"\xe2\x80\xba          ", "next"}}},
        {"0 0 0\n\x1b[1;2mdim\x1b[22mlit \x1b[2mdim\n", PaneView{false, 0, {"dimlit dim"}, 0, {"   lit    "}}},
        {"0 2 27\n\x1b[38;5;246m\xe2\x9d\xaf \x1b[7m\x1b[39mP\x1b[0;2m\x1b[39mress up\n",
         PaneView{false, 2, {"\xe2\x9d\xaf Press up"}, 27, {"\xe2\x9d\xaf         "}}},
        {"0 0 0\n\x1b[7mX\x1b[0m lit\n", PaneView{false, 0, {"X lit"}, 0, {"X lit"}}},
        {"0 0 0\n\x1b[38;2;2;2;2mrgb\x1b[38;5;2m256\x1b[48:2::2:2:2mcolon\n",
         PaneView{false, 0, {"rgb256colon"}, 0, {"rgb256colon"}}},
        {"0 0 0\n\x1b]8;;http://x\x1b\\link\x1b]8;;\x07 \x1b[7m \x1b[0m\n", PaneView{false, 0, {"link  "}, 0, {"link  "}}},
        {"0 2\nline\n", std::nullopt},
        {"0 -1 0\nline\n", std::nullopt},
        {"x 1 0\nline\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, view] : cases) {
        EXPECT_EQ(ExternalTerminalListings::paneView(QString::fromUtf8(output)), view) << output;
    }
}

TEST(ExternalTerminalListings, TheTextStillInTheInputLine)
{
    const QString text = "Run the command please";
    struct Case {
        const char* what;
        QStringList lines;
        int cursorY;
        bool holds;
    };
    const QList<Case> cases = {
        {"typed, not yet taken", {"history", "\u203a Run the command please", "", "footer"}, 1, true},
        {"in a box", {"\u256d\u2500\u256e", "\u2502 > Run the command please  \u2502", "\u2570\u2500\u256f"}, 1, true},
        {"wrapped by the program", {"\u203a Run the", "  command please"}, 1, true},
        {"the end wrapped alone", {"\u203a Run the command plea", "  se"}, 1, true},
        {"taken as a line break inside the input", {"\u203a Run the command please", "  "}, 1, true},
        {"submitted: the input shows its placeholder", {"\u203a Run the command please", "", "\u203a Ask anything"}, 2, false},
        {"submitted: an empty prompt in a box", {"> Run the command please", "\u2500\u2500\u2500", "\u276f ", "\u2500\u2500\u2500"}, 2, false},
        {"submitted: a prompt with nothing above it", {"", "$ "}, 1, false},
        {"another line at the cursor", {"Run the command please", "Working"}, 1, false},
        {"the cursor outside the lines", {"Run the command please"}, 4, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExternalTerminalListings::holds({false, c.cursorY, c.lines}, text), c.holds) << c.what;
    }
    EXPECT_FALSE(ExternalTerminalListings::holds({false, 0, {"  "}}, "  "));
    // A long paste some programs fold to a mark: the input line shows the mark, not the text.
    const ExternalTerminalListings::PaneView folded{false, 1, {"\u276f [Pasted text #1]", "  "}};
    EXPECT_EQ(ExternalTerminalListings::inputLine(folded), "\u276f[Pastedtext#1]");
    EXPECT_FALSE(ExternalTerminalListings::holds(folded, text));
}

// A line that changed after a paste and does not hold the reply is a mark some programs fold a long paste
// into, unless it shows part of the reply: cut short or changed on its way, it must not be submitted.
TEST(ExternalTerminalListings, AFoldMarkIsNoPartOfTheReply)
{
    QStringList words;
    for (int word = 0; word < 250; ++word) {
        words << QStringLiteral("word%1").arg(word);
    }
    const QString longReply = words.join(' ') + ";";
    struct Case {
        const char* what;
        QString input;
        QString emptyInput;
        QString text;
        bool mark;
    };
    const QList<Case> cases = {
        {"Claude Code's mark", "\u276f [Pasted text #1 +20 lines]", "\u276f Try \"fix lint errors\"", longReply, true},
        {"Codex's mark", "\u203a [Pasted Content 2040 chars]", "\u203a Ask Codex to do anything", longReply, true},
        {"a mark in a box", "\u2502 > [Pasted text #2] \u2502", "\u2502 >   \u2502", longReply, true},
        {"its last character cut", "\u276f int x = 1", "\u276f ", "int x = 1;", false},
        {"a backslash gone", "ready> git stash; git pull;", "ready> ", "git stash; git pull\\;", false},
        {"a short reply cut", "ready> ok", "ready>", "ok;", false},
        {"in a box, cut", "\u2502 > int x = 1 \u2502", "\u2502 >   \u2502", "int x = 1;", false},
        {"the wrapped end of a long reply, cut", "  word248 word249", "\u203a", longReply, false},
        {"less than the empty line showed", "\u203a Ask", "\u203a Ask anything", "int x = 1;", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExternalTerminalListings::showsFoldMark(c.input, c.emptyInput, c.text), c.mark) << c.what;
    }
}

// The pane after a paste, compared line by line with the pane before it: Enter only where the input line
// gained the whole reply (or a mark in place of a long one) and the row above it is as it was; a footer
// below, and rows further up (a working agent's spinner), may change.
TEST(ExternalTerminalListings, WhereTheReplyLanded)
{
    using ExternalTerminalListings::Landing;
    using ExternalTerminalListings::PaneView;
    QStringList words;
    for (int word = 0; word < 40; ++word) {
        words << QStringLiteral("word%1").arg(word);
    }
    const QString longReply = words.join(' ');
    // A pane of 24 rows, the first ones given.
    const auto rows = [](QStringList given) {
        while (given.size() < 24) {
            given.append(QString());
        }
        return given;
    };
    QStringList screen = rows({"ready> "});
    QString longest;
    for (int word = 0; longest.size() < 4000; ++word) {
        longest += QStringLiteral("w%1 ").arg(word);
    }
    longest = longest.trimmed();
    QStringList overflow;  // the end of a reply longer than the screen on every row
    const QString end = longest.right(24 * 120);
    for (int row = 0; row < 24; ++row) {
        overflow << end.mid(row * 120, 120);
    }
    QStringList scrolled(24, "history");
    scrolled[21] = "\u2500\u2500\u2500";
    scrolled[22] = "\u276f ";
    scrolled[23] = "  ? for shortcuts";
    QStringList grown = scrolled.mid(1);
    grown[20] = "\u2500\u2500\u2500";
    grown[21] = "\u276f Run the command";
    grown[22] = "  please and then stop";
    grown.append("  ? for shortcuts");
    // A full screen that already shows the reply higher up, from the last time it was sent.
    QStringList sentBefore = rows({"", "", "hello", "", "", "\u276f "});
    sentBefore[23] = "  ? for shortcuts";
    struct Case {
        const char* what;
        PaneView before;
        PaneView after;
        QString text;
        Landing landing;
    };
    const QList<Case> cases = {
        {"a prompt that gained the reply", {false, 0, {"ready> "}}, {false, 0, {"ready> hi"}}, "hi", Landing::landed},
        {"a one-key reply", {false, 0, {"ready> "}}, {false, 0, {"ready> 1"}}, "1", Landing::landed},
        {"a placeholder replaced, a footer changed below",
         {false, 1, {"", "\u203a Ask Codex to do anything", "", "  ? for shortcuts"}},
         {false, 1, {"", "\u203a do", "", "  tab to queue message"}}, "do", Landing::landed},
        {"a placeholder that holds the reply, not yet replaced",
         {false, 1, {"", "\u203a Ask Codex to do anything"}}, {false, 1, {"", "\u203a Ask Codex to do anything"}}, "do",
         Landing::pending},
        {"in a box", {false, 0, {"\u2502 >   \u2502"}}, {false, 0, {"\u2502 > hi there \u2502"}}, "hi there",
         Landing::landed},
        {"wrapped by the program", {false, 0, {"\u276f "}}, {false, 1, {"\u276f Run the", "  command please"}},
         "Run the command please", Landing::landed},
        {"a spinner further up changed", {false, 3, {"\u273b Thinking\u2026", "", "\u2500\u2500\u2500", "\u276f "}},
         {false, 3, {"\u2736 Thinking\u2026 (3s)", "", "\u2500\u2500\u2500", "\u276f hello"}}, "hello", Landing::landed},
        {"the cursor parked on a blank row below", {false, 1, {"\u276f ", ""}}, {false, 1, {"\u276f hello", ""}},
         "hello", Landing::landed},
        {"grown at the bottom, the screen scrolled", {false, 22, scrolled}, {false, 22, grown},
         "Run the command please and then stop", Landing::landed},
        {"longer than the screen: its end from the top row", {false, 0, screen}, {false, 23, overflow}, longest,
         Landing::landed},
        {"a full screen of something else", {false, 0, screen}, {false, 23, overflow}, longReply, Landing::pending},
        {"the program took the key and asks again", {false, 1, rows({"Allow: git status?", "1. Yes  2. No  > "})},
         {false, 1, rows({"Allow: rm -rf build?", "1. Yes  2. No  > "})}, "1", Landing::pending},
        {"the key echoed, the next question below it", {false, 3, {"Allow: git status?", "1. Yes", "2. No", "❯ "}},
         {false, 7, {"Allow: git status?", "1. Yes", "2. No", "❯ 1", "Allow: rm -rf build?", "1. Yes", "2. No", "❯ "}},
         "1", Landing::pending},
        {"the key taken, the same screen again", {false, 1, {"Allow: git status?", "\u276f 1. Yes"}},
         {false, 1, {"Allow: git status?", "\u276f 1. Yes"}}, "1", Landing::pending},
        {"an options line that grew", {false, 1, {"Allow: git status?", "\u276f 1. Yes"}},
         {false, 1, {"Allow: git status?", "\u276f 1. Yes 2. No"}}, "1", Landing::pending},
        {"a part of the reply", {false, 0, {"\u276f "}}, {false, 0, {"\u276f int x = 1"}}, "int x = 1;", Landing::pending},
        {"a long reply folded to a mark", {false, 0, {"\u276f Try \"fix lint errors\""}},
         {false, 0, {"\u276f [Pasted text #1 +20 lines]"}}, longReply, Landing::folded},
        {"a short reply is never folded", {false, 0, {"\u276f "}}, {false, 0, {"\u276f [Pasted text #1]"}},
         "run the tests please", Landing::pending},
        {"nothing yet", {false, 0, {"ready> "}}, {false, 0, {"ready> "}}, "hi", Landing::pending},
        {"nothing yet, the same reply standing higher up", {false, 5, sentBefore}, {false, 5, sentBefore}, "hello",
         Landing::pending},
        {"a cursor far below the rows the pane showed", {false, 1 << 30, scrolled}, {false, 1 << 30, grown},
         "Run the command please and then stop", Landing::pending},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExternalTerminalListings::landing(c.before, c.after, c.text), c.landing) << c.what;
    }
}

// What stands on the input line at the cursor, its dim cells (a placeholder), blanks, box edges and one leading
// prompt mark left out: a reply goes only onto a line that holds nothing; a sentence quotes what it shows.
TEST(ExternalTerminalListings, WhatTheInputLineHolds)
{
    using ExternalTerminalListings::PaneView;
    struct Case {
        const char* what;
        PaneView view;
        QString shown;  // empty when it holds nothing
    };
    const Case cases[] = {
        {"Claude Code's empty prompt", {false, 1, {"\u2500\u2500\u2500", "\u276f\u00a0", "\u2500\u2500\u2500"}}, ""},
        {"Codex's placeholder, dim", {false, 0, {"\u203a Ask Codex to do anything"}, 2, {"\u203a"}}, ""},
        {"a prompt in a box", {false, 0, {"\u2502 >   \u2502"}}, ""},
        {"a plain prompt", {false, 0, {"> "}}, ""},
        {"the cursor on a blank row below an empty prompt", {false, 1, {"\u276f ", ""}}, ""},
        {"a half-typed note", {false, 0, {"\u276f half typed note"}}, "half typed note"},
        {"in a box", {false, 0, {"\u2502 \u203a draft \u2500 here \u2502"}}, "draft   here"},
        {"a dialog's option, its number dim", {false, 0, {" \u276f 1. Yes"}, 0, {" \u276f    Yes"}}, "1. Yes"},
        {"an options line", {false, 0, {"1. Yes  2. No  > "}}, "1. Yes  2. No  >"},
        {"a placeholder in plain grey", {false, 0, {" > Type your message"}}, "Type your message"},
        {"a prompt word", {false, 0, {"ready> "}}, "ready>"},
        {"two marks", {false, 0, {"\u276f > quoted"}}, "> quoted"},
        {"a shell's line after the agent", {false, 1, {"\u276f ", "$ "}}, "$"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExternalTerminalListings::inputShown(c.view), c.shown) << c.what;
        EXPECT_EQ(ExternalTerminalListings::inputHeld(c.view).isEmpty(), c.shown.isEmpty()) << c.what;
    }
}

// A retry gets Enter alone only where the input line holds exactly the reply: from its mark (or a row that
// begins it) down to the cursor, blanks and box edges left out; nothing before it, nothing after it.
TEST(ExternalTerminalListings, AnInputLineThatHoldsExactlyTheReply)
{
    using ExternalTerminalListings::PaneView;
    const QString text = "PLAIN: count the gulls";
    struct Case {
        const char* what;
        PaneView view;
        bool exactly;
    };
    const Case cases[] = {
        {"after Claude Code's mark", {false, 1, {"\u2500\u2500\u2500", "\u276f PLAIN: count the gulls", "\u2500"}}, true},
        {"after Codex's mark", {false, 0, {"\u203a PLAIN: count the gulls"}}, true},
        {"in a box", {false, 0, {"\u2502 > PLAIN: count the gulls \u2502"}}, true},
        {"wrapped by the program", {false, 2, {"", "\u276f PLAIN: count", "  the gulls"}}, true},
        {"no mark, under a blank row", {false, 1, {"", "PLAIN: count the gulls"}}, true},
        {"after a note", {false, 0, {"\u276f half typed note PLAIN: count the gulls"}}, false},
        {"a wrapped note's end before it", {false, 1, {"\u276f half typed", "PLAIN: count the gulls"}}, false},
        {"cut short", {false, 0, {"\u276f PLAIN: count the gull"}}, false},
        {"twice", {false, 0, {"\u276f PLAIN: count the gullsPLAIN: count the gulls"}}, false},
        {"folded to a mark", {false, 0, {"\u276f [Pasted text #1]"}}, false},
        {"after a prompt word", {false, 0, {"ready> PLAIN: count the gulls"}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExternalTerminalListings::holdsExactly(c.view, text), c.exactly) << c.what;
    }
}
