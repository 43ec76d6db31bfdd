/*
 * Sends typed replies through HerdrClient to an agent in a faked terminal and checks what the hub
 * keeps afterwards: the status line, the draft, the keys in flight and the failure events. A test
 * chooses a parent process chain and a script answer, sets a draft, sends it, waits for the send
 * to settle and compares. Sends are asynchronous, so outcomes are checked after settled(), and
 * refusals and the "Sending…" line before it. Fakes and hub live as long as one test, so drafts,
 * statuses and recorded scripts carry over between its steps.
 */
#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"

#include "TerminalApps.h"

#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/RecordedEvents.h"
#include "support/TerminalFakes.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace TerminalApps;

namespace {

class Replies : public testing::Test {
protected:
    // Starts on the path that succeeds: a shell inside Ghostty and a script that answers "ok".
    // Tests of failures replace either part before they send.
    Replies()
    {
        fakes.parents({"zsh", ghosttyApp});
        fakes.reply("ok");
    }

    // Spins the event loop until the key has left sendingIDs, and gives false after a minute. A
    // send that was refused at once also counts as settled, so the caller must check the outcome
    // separately. The key is the one the send was filed under, which may be a conversation instead
    // of the agent.
    [[nodiscard]] bool settled(const QString& key)
    {
        return QTest::qWaitFor([&] { return !hub.sendingIDs().contains(key); }, 60'000);
    }

    [[nodiscard]] HerdrClient::Services services()
    {
        HerdrClient::Services services;
        services.events = &recorded;
        return services;
    }

    // The order of these members matters: the hub is given a pointer to recorded, so recorded is
    // built before it and destroyed after it, and agent and id are derived from the members above
    // them.
    TerminalFakes fakes;
    RecordedEvents recorded;
    HerdrClient hub{services()};
    HerdrAgent agent = fakes.agent();
    QString id = agent.id();
};

} // namespace

TEST_F(Replies, BlankAndInFlightRepliesAreRefusedSilently)
{
    QSignalSpy changed(&hub, &HerdrClient::changed);
    hub.sendExternalPrompt(agent);  // no draft
    hub.draftStore()->setDraft(id, " \n\n ");
    // Drops any signals from setting the draft, so the count below covers the refused send alone.
    changed.clear();
    hub.sendExternalPrompt(agent);
    EXPECT_TRUE(hub.sendStatus().isEmpty());
    EXPECT_TRUE(hub.sendingIDs().isEmpty());
    EXPECT_EQ(changed.count(), 0);

    hub.sendExternal("first", agent, id);
    // No event loop has run since the call, so the key and its "Sending…" line must be set before
    // sendExternal returns.
    EXPECT_EQ(hub.sendingIDs(), QSet<QString>({id}));
    EXPECT_EQ(hub.sendStatus().value(id), "Sending\u2026");
    // A second reply under a key in flight is dropped, not queued: after settling, one script has
    // run and it carries "first".
    hub.sendExternal("second", agent, id);
    ASSERT_TRUE(settled(id));
    ASSERT_EQ(fakes.scripts().size(), 1);
    // A recorded call holds "-e", the script, title, folder, action and text, so index 5 is the
    // text.
    EXPECT_EQ(fakes.scripts().at(0).at(5), "first");
}

TEST_F(Replies, SuccessClearsOnlyAnUnchangedDraft)
{
    const QString draft = " leading blank, trailing break\n";
    hub.draftStore()->setDraft(id, draft);
    hub.sendExternalPrompt(agent);
    ASSERT_TRUE(settled(id));
    EXPECT_EQ(fakes.scripts().constLast().at(5), draft) << "Ghostty gets the text unchanged";
    EXPECT_EQ(hub.sendStatus().value(id), "Sent to its Ghostty tab.");
    EXPECT_EQ(hub.draftStore()->draft(id), "");

    hub.draftStore()->setDraft(id, "one");
    hub.sendExternalPrompt(agent);
    // The edit comes before the event loop runs again, so the send is still out. On success the
    // draft no longer equals the "one" that was sent, and clearing it would lose the newer words.
    hub.draftStore()->setDraft(id, "one, edited while it went out");
    ASSERT_TRUE(settled(id));
    EXPECT_EQ(hub.sendStatus().value(id), "Sent to its Ghostty tab.");
    EXPECT_EQ(hub.draftStore()->draft(id), "one, edited while it went out");

    // A live conversation's command goes through its terminal agent but is keyed by the conversation.
    const QString conversation = "5:codex-live" + QString("019a2b3c-4d5e-7f60-8a9b-0c1d2e3f4a5b");
    hub.draftStore()->setDraft(conversation, "/compact");
    hub.sendExternal("/compact", agent, conversation);
    ASSERT_TRUE(settled(conversation));
    EXPECT_EQ(hub.sendStatus().value(conversation), "Sent to its Ghostty tab.");
    EXPECT_EQ(hub.draftStore()->draft(conversation), "");
    // Clearing follows the key of the send: the agent's own draft survives although the command
    // went through that agent.
    EXPECT_EQ(hub.draftStore()->draft(id), "one, edited while it went out");
}

TEST_F(Replies, FailuresShowTheirSentenceAndAreRecorded)
{
    struct Case {
        QStringList parents;
        QString output;
        int exit;
        QString reason;
    };
    // With exit 0 the script's word decides, as with "missing" and "ambiguous"; with exit 1 the
    // output is an error message. In the last row the climb ends without a known terminal, so the
    // "ok" there makes no difference.
    const QList<Case> cases = {
        {{ghosttyApp}, "Not authorized to send Apple events to Ghostty. (-1743)", 1, "automation_denied"},
        {{ghosttyApp}, "missing", 0, "tab_not_found"},
        {{ghosttyApp}, "ambiguous", 0, "ambiguous_tab"},
        {{ghosttyApp}, "boom", 1, "other"},
        // Told by what happened, not by the words of the terminal's own message.
        {{ghosttyApp}, "Couldn't find window 3, so Ghostty didn't let it.", 1, "other"},
        {{"zsh"}, "ok", 0, "other"},  // no terminal Skelbrune can reach
    };
    QStringList statuses;
    for (const Case& c : cases) {
        fakes.parents(c.parents);
        fakes.reply(c.output, c.exit);
        hub.draftStore()->setDraft(id, "keep me");
        hub.sendExternalPrompt(agent);
        ASSERT_TRUE(settled(id));
        statuses << hub.sendStatus().value(id);
        // A failed send keeps the draft, so the user can send it again without retyping.
        EXPECT_EQ(hub.draftStore()->draft(id), "keep me");
    }
    EXPECT_EQ(statuses, QStringList({
                            "The system didn't let Skelbrune type into Ghostty. Allow it in System Settings \u203A "
                            "Privacy & Security \u203A Automation, then send again.",
                            "Couldn't find this agent's Ghostty tab, so nothing was sent.",
                            "More than one Ghostty tab matches this conversation, so nothing was sent.",
                            "Couldn't type into Ghostty: boom",
                            "Couldn't type into Ghostty: Couldn't find window 3, so Ghostty didn't let it.",
                            "Replies reach agents in tmux panes only, and this agent isn't in one.",
                        }));

    QStringList reasons;
    // Six failed sends must give exactly six events in sending order, including the one that found
    // no terminal.
    for (const RecordedEvents::Event& event : recorded.events) {
        EXPECT_EQ(event.name, "send_failed");
        reasons << event.properties["reason"].toString();
    }
    EXPECT_EQ(reasons, QStringList({"automation_denied", "tab_not_found", "ambiguous_tab", "other", "other", "other"}));
}

TEST_F(Replies, ALineAboutASendGoesOnceItsDraftChanges)
{
    hub.draftStore()->setDraft(id, "one");
    hub.sendExternalPrompt(agent);
    ASSERT_TRUE(settled(id));
    EXPECT_EQ(hub.sendStatus().value(id), "Sent to its Ghostty tab.");
    hub.draftStore()->setDraft(id, "t");
    EXPECT_EQ(hub.sendStatus().value(id), "");

    // ... and once the turn the reply started ends.
    hub.draftStore()->setDraft(id, "one more");
    hub.sendExternalPrompt(agent);
    ASSERT_TRUE(settled(id));
    HerdrAgent working = agent;
    working.state = "working";
    // This is the first listing the hub gets in this test, so "working" is no change of state and
    // the line stays. Listing the agent in its original state afterwards is the change that
    // removes it.
    HubSources::setExternalAgents(hub, {working});
    EXPECT_EQ(hub.sendStatus().value(id), "Sent to its Ghostty tab.");
    HubSources::setExternalAgents(hub, {agent});
    EXPECT_EQ(hub.sendStatus().value(id), "");

    // A failure stays to be read while the draft it kept is untouched.
    fakes.reply("missing");
    hub.draftStore()->setDraft(id, "two");
    hub.sendExternalPrompt(agent);
    ASSERT_TRUE(settled(id));
    const QString failed = "Couldn't find this agent's Ghostty tab, so nothing was sent.";
    EXPECT_EQ(hub.sendStatus().value(id), failed);
    // A draft under another key leaves this line alone, since a status belongs to its own key.
    hub.draftStore()->setDraft("another agent", "typed elsewhere");
    EXPECT_EQ(hub.sendStatus().value(id), failed);
    hub.draftStore()->setDraft(id, "two, edited");
    EXPECT_EQ(hub.sendStatus().value(id), "");

    // An edit while the reply goes out leaves "Sending…"; the outcome then speaks of the edited draft.
    fakes.reply("ok");
    hub.draftStore()->setDraft(id, "three");
    hub.sendExternalPrompt(agent);
    hub.draftStore()->setDraft(id, "three, edited");
    EXPECT_EQ(hub.sendStatus().value(id), "Sending\u2026");
    ASSERT_TRUE(settled(id));
    EXPECT_EQ(hub.sendStatus().value(id), "Sent to its Ghostty tab.");
    hub.draftStore()->setDraft(id, "three, edited again");
    EXPECT_EQ(hub.sendStatus().value(id), "");

    // A reply of control characters alone types nothing, and says so.
    hub.draftStore()->setDraft(id, "\x1b\x03");
    // Counting scripts before the send shows that none ran for it. Unlike a blank draft, which is
    // refused silently, this one settles with a sentence.
    const qsizetype scripts = fakes.scripts().size();
    hub.sendExternalPrompt(agent);
    ASSERT_TRUE(settled(id));
    EXPECT_EQ(hub.sendStatus().value(id), "Nothing was sent: the message holds only control characters. Your draft is kept.");
    EXPECT_EQ(fakes.scripts().size(), scripts);
}

// The terminal may show another conversation than the window (its TUI moved on, the app server restarted):
// a reply's "Sent" line goes at the agent's next change of state or after a bounded time, whichever is first.
TEST_F(Replies, TheSentLineGoesAtTheAgentsNextStateOrInBoundedTime)
{
    ManualClock clock;
    const QString line = "Sent to its Ghostty tab.";
    // The two empty states differ: without stateThen the agent is missing from the listing before
    // the send, while without stateNext no second listing is made and time alone decides.
    struct Case {
        const char* what;
        std::optional<QString> stateThen;  // nothing: not listed
        std::optional<QString> stateNext;
        platform::Millis waited;
        bool stays;
    };
    // Read from AgentSends so the rows follow the constant: one Millis short of it the line still
    // stands, and exactly at it the line is gone.
    const platform::Millis bound = AgentSends::typedShown;
    const QList<Case> cases = {
        {"idle, then working", "idle", "working", platform::Millis{0}, false},
        {"working, then done", "working", "done", platform::Millis{0}, false},
        {"idle, then blocked", "idle", "blocked", platform::Millis{0}, false},
        {"idle, listed again as idle", "idle", "idle", platform::Millis{0}, true},
        {"idle, the bound not yet passed", "idle", std::nullopt, bound - platform::Millis{1}, true},
        {"idle, the bound passed", "idle", std::nullopt, bound, false},
        {"not listed, the bound passed", std::nullopt, std::nullopt, bound, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto list = [&](const std::optional<QString>& state) {
            HerdrAgent row = agent;
            row.state = state.value_or(QString());
            HubSources::setExternalAgents(hub, state ? QList<HerdrAgent>{row} : QList<HerdrAgent>{});
        };
        // Listed before the send, so that the next listing has a state to be compared with.
        list(c.stateThen);
        hub.draftStore()->setDraft(id, "a reply");
        hub.sendExternalPrompt(agent);
        ASSERT_TRUE(settled(id));
        ASSERT_EQ(hub.sendStatus().value(id), line);
        if (c.stateNext) {
            list(c.stateNext);
        }
        clock.advance(c.waited);
        EXPECT_EQ(hub.sendStatus().value(id), c.stays ? line : QString());
        // The rows share one hub, and some leave their line standing, so it is removed before the
        // next row.
        hub.sends().setStatus(id, QString());
    }
}
