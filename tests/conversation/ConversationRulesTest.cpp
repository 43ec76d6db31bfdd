/*
 * Checks the rules that decide what a conversation offers: whether a message can be sent or
 * submitted, which status label shows, when terminal text replaces the transcript, and when the
 * Codex conversations are listed. The tests hand plain Facts values, or a list of agents, to
 * ConversationRules functions, so no window, hub or clock takes part. Many variants copy a Facts
 * and change a field or two, which ties a changed answer to those fields. The larger tests are
 * tables whose rows carry a name, printed when an expectation fails.
 */
#include "conversation/ConversationRules.h"

#include "support/AgentRows.h"

#include <gtest/gtest.h>

using ConversationRules::Facts;

namespace {

// The state is free text, so the tables can also pass a value the rules do not know. The terminal
// "t1" is set because a pane without one cannot be sent to, as the noTerminal row shows.
HerdrAgent herdr(const QString& state)
{
    HerdrAgent agent = AgentRows::pane("main", "1", "claude", std::nullopt, QStringLiteral("t1"));
    agent.state = state;
    return agent;
}

// The default draft is not blank, so a false canSubmit in a row that keeps it comes from something
// other than an empty message.
Facts withAgent(const HerdrAgent& agent, bool connected, const QString& draft = QStringLiteral("Fix it"))
{
    Facts facts;
    facts.agent = agent;
    facts.agentConnected = connected;
    facts.draft = draft;
    return facts;
}

struct Case {
    const char* name;
    Facts facts;
    bool canSend;
    bool canSubmit;
    QString status;
};

} // namespace

TEST(ConversationRules, WhatEachKindOfAgentOffers)
{
    Facts none;
    Facts requested;
    requested.active = true;

    HerdrAgent live = AgentRows::live("thread-1");
    Facts liveUnjoined = withAgent(live, false);
    Facts liveJoined = liveUnjoined;
    // For a live agent the joined threads decide, not agentConnected, which stays false in all
    // three live rows: adding "thread-1" turns both answers from false to true.
    liveJoined.connectedThreads = {"thread-1"};
    Facts liveDone = liveJoined;
    liveDone.agent->state = "done";

    // The first case has the flag hookManagerScreen set, the second only a line of visible text
    // with the flag at its default. Both must block sending and give the same label, ahead of the
    // idle state.
    Facts hookScreen = withAgent(herdr("idle"), true);
    hookScreen.visibleOutput = "Lifecycle hooks …";
    hookScreen.hookManagerScreen = true;
    Facts hookLine = withAgent(herdr("idle"), true);
    hookLine.visibleOutput = "x\nHooks need review\n";
    Facts startup = withAgent(herdr("idle"), true);
    startup.visibleOutput = "Background server has incompatible feature settings";
    HerdrAgent noTerminal = herdr("idle");
    noTerminal.terminalID.reset();
    Facts inFlight = withAgent(herdr("idle"), true);
    // The id comes from a second, freshly built row, so equal arguments must give equal ids for
    // the match to work. A send under way blocks canSubmit but leaves canSend true.
    inFlight.sendingIDs = {herdr("idle").id()};
    Facts oneFile = withAgent(herdr("done"), true, "");
    oneFile.attachmentCount = 1;

    // For an outside agent in state done the label turns on recentlyActive: true reads "Working",
    // false reads "In its own terminal". A suspended agent keeps its "Suspended" label even with
    // recentlyActive set.
    HerdrAgent outsideDone = AgentRows::outside(41);
    outsideDone.state = "done";
    Facts recent = withAgent(outsideDone, false);
    recent.recentlyActive = true;

    HerdrAgent remote = AgentRows::remote("m1", "7", "codex", std::nullopt);
    remote.terminalID = "t7";

    HerdrAgent suspended = AgentRows::outside(42);
    suspended.state = "suspended";
    Facts suspendedRecent = withAgent(suspended, false);
    suspendedRecent.recentlyActive = true;

    const QList<Case> cases{
        {"nothing selected", none, false, false, "Offline"},
        {"nothing selected while connecting", requested, false, false, "Reconnecting"},
        {"live, thread not joined", liveUnjoined, false, false, "Working"},
        {"live, joined and working", liveJoined, true, true, "Working"},
        {"live, joined but done", liveDone, true, false, "Done"},
        {"herdr working", withAgent(herdr("working"), true), true, false, "Working"},
        {"herdr idle", withAgent(herdr("idle"), true), true, true, "Idle"},
        {"herdr blocked", withAgent(herdr("blocked"), true), true, false, "Needs your answer"},
        {"herdr odd state", withAgent(herdr("Idle"), true), true, false, "Status unknown"},
        {"herdr offline", withAgent(herdr("idle"), false), false, false, "Offline"},
        {"herdr without terminal", withAgent(noTerminal, true), false, false, "Idle"},
        {"hook-review screen", hookScreen, false, false, "Hook review required"},
        {"hook-review line", hookLine, false, false, "Hook review required"},
        {"startup attention", startup, false, false, "Setup needs attention"},
        {"send in flight", inFlight, true, false, "Idle"},
        {"blank draft", withAgent(herdr("idle"), true, " \n\t "), true, false, "Idle"},
        {"one file, empty draft", oneFile, true, true, "Done"},
        {"outside idle", withAgent(AgentRows::outside(40), false), true, true, "Idle"},
        {"outside in a Herdr pane", withAgent(AgentRows::outside(40, "codex", std::nullopt, true), false), false, false,
         "Idle"},
        {"outside done, file just written", recent, true, true, "Working"},
        {"outside done", withAgent(outsideDone, false), true, true, "In its own terminal"},
        {"outside suspended, file just written", suspendedRecent, true, true, "Suspended"},
        {"remote idle", withAgent(remote, true), true, true, "Idle"},
        {"remote, machine gone", withAgent(remote, false), false, false, "Offline"},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(ConversationRules::canSend(entry.facts), entry.canSend) << entry.name;
        EXPECT_EQ(ConversationRules::canSubmit(entry.facts), entry.canSubmit) << entry.name;
        EXPECT_EQ(ConversationRules::statusLabel(entry.facts), entry.status) << entry.name;
    }
}

TEST(ConversationRules, TerminalTextReplacesTheTranscript)
{
    struct Row {
        const char* name;
        std::optional<HerdrAgent> agent;
        bool raw, transcript, notice, expected;
    };
    // For no agent and for a Herdr pane the rows fit one rule: raw shows the terminal, and so does
    // a notice when there is no transcript. Messages with a notice therefore give false, and
    // messages with raw give true. Outside and live agents give false even when raw is set.
    const QList<Row> rows{
        {"no agent, notice", std::nullopt, false, false, true, true},
        {"no agent, raw", std::nullopt, true, true, false, true},
        {"no agent, nothing", std::nullopt, false, false, false, false},
        {"outside, raw", AgentRows::outside(3), true, false, true, false},
        {"live, raw", AgentRows::live("t"), true, false, true, false},
        {"herdr, notice", herdr("idle"), false, false, true, true},
        {"herdr, messages and notice", herdr("idle"), false, true, true, false},
        {"herdr, messages and raw", herdr("idle"), true, true, false, true},
    };
    for (const Row& row : rows) {
        Facts facts;
        facts.agent = row.agent;
        facts.raw = row.raw;
        facts.hasTranscript = row.transcript;
        facts.hasTranscriptNotice = row.notice;
        EXPECT_EQ(ConversationRules::showTerminal(facts), row.expected) << row.name;
    }
}

TEST(ConversationRules, ReplyingAndTheCodexChooser)
{
    Facts facts = withAgent(herdr("idle"), true);
    EXPECT_FALSE(ConversationRules::agentIsReplying(facts));
    facts.lightWorking = true;
    EXPECT_TRUE(ConversationRules::agentIsReplying(facts));
    EXPECT_FALSE(ConversationRules::agentIsReplying(Facts{}));

    Facts outside = withAgent(AgentRows::outside(5, "codex"), false);
    EXPECT_FALSE(ConversationRules::choosingCodex(outside));  // no live conversations to choose from
    outside.codexAgentsEmpty = false;
    EXPECT_TRUE(ConversationRules::choosingCodex(outside));
    outside.hasConversationLink = true;
    EXPECT_FALSE(ConversationRules::choosingCodex(outside));
    Facts claude = withAgent(AgentRows::outside(5, "claude"), false);
    claude.codexAgentsEmpty = false;
    EXPECT_FALSE(ConversationRules::choosingCodex(claude));
    // Choosing again shows the list over the conversation still linked.
    Facts linked = withAgent(AgentRows::live("019a0000-0000-7000-8000-000000000011"), false);
    linked.codexAgentsEmpty = false;
    EXPECT_FALSE(ConversationRules::choosingCodex(linked));
    linked.choosingAgain = true;
    EXPECT_TRUE(ConversationRules::choosingCodex(linked));
}

TEST(ConversationRules, TheCodexChooserListsTheAskingConversationsFirst)
{
    QList<HerdrAgent> listed;
    for (const char* state : {"working", "blocked", "idle", "blocked", "unknown"}) {
        // The id ends in the list's size before the append, so the rows are numbered 0 to 4 and
        // the last digit of paneID tells afterwards where a row started.
        HerdrAgent row = AgentRows::live("019a0000-0000-7000-8000-00000000001" + QString::number(listed.size()));
        row.state = state;
        listed << row;
    }
    QStringList order;
    for (const HerdrAgent& row : ConversationRules::codexChoices(listed)) {
        order << row.paneID.right(1) + " " + row.state;
    }
    // Blocked rows 1 and 3 move ahead of row 0, and both groups keep their incoming order: 0, 2
    // and 4 are not sorted by state.
    EXPECT_EQ(order, QStringList({"1 blocked", "3 blocked", "0 working", "2 idle", "4 unknown"}));
}
