#include "local_agents/ExternalTerminalListings.h"

#include <gtest/gtest.h>

using ExternalTerminalInput::Host;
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
