/*
 * Checks the small widgets around a conversation: the attention banner, the live controls row, the
 * note for outside terminals and the footer. Each test builds a World, hangs a widget on its
 * panel, opens an agent with messages and details, and reads the widget's texts and visibility.
 * Later changes come through the World's fakes for the controller and the permissions, and the
 * tests call endTurn() before reading the widget again. The World is declared before the widget,
 * so the widget goes first and never outlives the panel it refers to.
 */
#include "ContentKit.h"

#include "cards/CodexControlsStatus.h"
#include "conversation/AttentionBanner.h"
#include "conversation/CodexControlsRow.h"
#include "conversation/ConversationFooter.h"
#include "conversation/OutsideTerminalNote.h"
#include "platform/OutsideText.h"
#include "support/HubSources.h"
#include "ui/PanelTextButton.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace ContentKit;
using namespace HerdrTestKit;

// The banner begins with a general text and becomes specific once reading the pane shows that a
// hook review is what blocks the agent.
TEST(AttentionBanner, SaysWhatTheAgentWaitsFor)
{
    World w;
    HerdrOnPath herdr;
    // The reply to the pane read is prepared before the agent is opened, so the first read already
    // finds the hook prompt.
    herdr.fake.setScenario({{paneRead("s", "1").join(' '), QJsonObject{{"stdout", "Hooks need review\n1. Accept"}}}});
    AttentionBanner banner(w.panel);
    w.open(herdrPane("blocked"), {});
    // The pane has not been read yet, so only the blocked state is known.
    EXPECT_EQ(banner.text(), "Waiting for your answer");
    // The read finishes at some later time, so the test waits for the panel's flag before it looks
    // at the banner's new text.
    ASSERT_TRUE(waitUntil([&] { return w.panel.hookReview(); }));
    endTurn();
    EXPECT_EQ(banner.text(), "Setup needs your attention");
    banner.openTerminalButton()->click();
    EXPECT_TRUE(w.panel.state().interactiveTerminal);
    settle();
}

TEST(CodexControlsRow, ControlsOpenOnTheQueueOnceConnected)
{
    World w;
    const HerdrAgent live = AgentRows::live("019a0000-0000-7000-8000-000000000003");
    // The row is built before any agent is open, so it has to pick up the selection by itself.
    CodexControlsRow row(w.panel);
    w.open(live, {});
    EXPECT_EQ(row.status()->text(), "Connecting conversation controls…");
    // Until the controller reports a connection the button stays disabled, so the controls can't
    // be opened too early.
    EXPECT_FALSE(row.controlsButton()->isEnabled());
    // Connections are listed by pane id, not by agent id. Publishing afterwards announces the
    // change.
    w.controller->connected.insert(live.paneID);
    w.controller->publish();
    endTurn();
    EXPECT_EQ(row.status()->text(), "Connected · reply and review requests here");
    ASSERT_TRUE(row.controlsButton()->isEnabled());
    // Another tab is remembered beforehand, so ending on "Queue" proves that the click chooses the
    // tab and doesn't just reopen the last one.
    w.panel.update([](auto& state) { state.dailyTab = "Files"; });
    row.controlsButton()->click();
    EXPECT_EQ(w.panel.state().dailyTab, "Queue");
    EXPECT_TRUE(w.panel.state().dailyControls);
}

TEST(OutsideTerminalNote, SaysHowRepliesReachTheAgent)
{
    // Two live conversations, so that neither is taken for the outside Codex agent's own.
    const QList<HerdrAgent> lives{AgentRows::live("019a0000-0000-7000-8000-000000000004"),
                                  AgentRows::live("019a0000-0000-7000-8000-000000000005")};
    const QString owned = TestEnvironment::path(".claude/projects/-work-p/0e5b7c1a-2f4d-4c7e-9a51-3b2f6d8e9c10.jsonl");
    // The cases differ in provider, in the fourth argument of outside() and in whether live
    // conversations are listed. A Codex agent beside two live ones asks the user to choose, and
    // the same kind of agent with none listed gets the typing note. Live Codex conversations don't
    // change the note for a Claude agent.
    const struct {
        HerdrAgent agent;
        bool liveListed;
        QString text;
        bool symbol;
    } cases[] = {
        {AgentRows::outside(50, "codex"), true, "Choose the Codex conversation you want to open.", false},
        {AgentRows::outside(51, "claude", owned, true), false, "Connect Herdr to reply", true},
        {AgentRows::outside(52, "claude"), true, "Replies are typed into its terminal tab. Answer permission prompts there.", true},
        {AgentRows::outside(53, "codex"), false, "Replies are typed into its terminal tab. Answer permission prompts there.", true},
    };
    for (const auto& c : cases) {
        // Each case gets its own World, so no agents or selection carry over from the one before.
        World w;
        OutsideTerminalNote note(w.panel);
        // The live list is set before the agent is opened, as the note for a Codex agent depends
        // on it.
        HubSources::setCodexAgents(w.hub, c.liveListed ? lives : QList<HerdrAgent>{});
        w.open(c.agent, {});
        EXPECT_EQ(note.text(), c.text) << c.agent.title.toStdString();
        EXPECT_EQ(note.showsSymbol(), c.symbol) << c.agent.title.toStdString();
    }
}

// A blocked outside agent whose permission card answers here sends nobody to its terminal: neither the note
// nor the header, for as long as the card is pending.
TEST(OutsideTerminalNote, APendingCardIsAnsweredHereNotInTheTerminal)
{
    // The file's base name is the session id that the permission request carries below; the two
    // must agree for the request to belong to this agent.
    const QString file = TestEnvironment::path(".claude/projects/-work-p/0e5b7c1a-2f4d-4c7e-9a51-3b2f6d8e9c10.jsonl");
    HerdrAgent agent = AgentRows::outside(54, "claude", file);
    agent.state = "blocked";
    World w;
    OutsideTerminalNote note(w.panel);
    w.open(agent, {});
    const QString there = "Replies are typed into its terminal tab. Answer permission prompts there.";
    // While no request is listed, the blocked agent can only be answered in its terminal, and note
    // and header both say so.
    EXPECT_EQ(note.text(), there);
    EXPECT_EQ(w.panel.snapshot().statusLabel, "Needs your answer in its terminal");

    ClaudePermissionRequest request;
    request.id = "r1";
    request.sessionID = "0e5b7c1a-2f4d-4c7e-9a51-3b2f6d8e9c10";
    request.tool = "Bash";
    request.title = "Run tests";
    // Filling the list alone tells nobody; the signal after it makes the panel look at the
    // requests again.
    w.permissions->listed = {request};
    emit w.permissions->requestsChanged();
    endTurn();
    // Asserted first, since the texts below mean nothing unless the request was matched to this
    // agent.
    ASSERT_EQ(w.panel.snapshot().permissionRequests.size(), 1);
    // Just the sentence about prompts goes away. Replies are still typed into the terminal, so
    // that part stays.
    EXPECT_EQ(note.text(), "Replies are typed into its terminal tab.");
    EXPECT_EQ(w.panel.snapshot().statusLabel, "Needs your answer");

    // Finishing the request without a decision ends the pending card, and both texts must return
    // to pointing at the terminal.
    w.permissions->finish(request, std::nullopt);
    endTurn();
    EXPECT_EQ(note.text(), there);
    EXPECT_EQ(w.panel.snapshot().statusLabel, "Needs your answer in its terminal");
}

TEST(ConversationFooter, ShowsTheConversationsFacts)
{
    World w;
    ConversationFooter footer(w.panel);
    // No agent: the local session, and still the hub's details.
    EXPECT_EQ(footer.project()->text(), "Local");
    EXPECT_EQ(footer.project()->accessibleDescription(), "Local session");
    // The footer is never shown in this test, so isVisible() would be false for each child.
    // isVisibleTo() asks whether the child would appear if the footer did.
    EXPECT_FALSE(footer.branch()->isVisibleTo(&footer));
    EXPECT_FALSE(footer.activity()->isVisibleTo(&footer));

    // Three of the four messages are activity, so the footer should count 3 and leave out the
    // user's message.
    const QList<AgentTranscriptMessage> messages{message("1", "activity", "a"), message("2", "user", "b"),
                                                 message("3", "activity", "c"), message("4", "activity", "d")};
    // The branch is an empty string, which is not the same as no value: its label stays visible
    // with empty text, while a missing branch hides it.
    w.open(herdrPane(), messages, AgentSessionDetails{QString(""), QString("claude-opus-4"), std::nullopt});
    // The label shows just the last folder and leaves the full path to the accessible description.
    // Expected texts go through OutsideText::line because the footer passes outside text through
    // it too.
    EXPECT_EQ(footer.project()->text(), OutsideText::line("skelbrune"));
    EXPECT_EQ(footer.project()->accessibleDescription(), OutsideText::line("/work/skelbrune"));
    ASSERT_TRUE(footer.branch()->isVisibleTo(&footer));
    EXPECT_EQ(footer.branch()->text(), "");
    EXPECT_EQ(footer.model()->text(), OutsideText::line("claude-opus-4"));
    ASSERT_TRUE(footer.activity()->isVisibleTo(&footer));
    EXPECT_EQ(footer.activity()->text(), "3");
    EXPECT_EQ(footer.activity()->accessibleDescription(), "Show background activity");
    footer.activity()->click();
    EXPECT_TRUE(w.panel.state().showActivity);
    // The description names what the next click will do, so it flips together with the state.
    EXPECT_EQ(footer.activity()->accessibleDescription(), "Hide background activity");

    HerdrAgent other = AgentRows::pane("s", "2", "codex", QStringLiteral("/c/b.jsonl"), QStringLiteral("t2"));
    // This time the branch is missing and an effort is given. The effort is joined to the model
    // with a dot, each part wrapped on its own.
    w.open(other, {}, AgentSessionDetails{std::nullopt, QString("gpt-5"), QString("high")});
    EXPECT_EQ(footer.model()->text(), OutsideText::line("gpt-5") + " · " + OutsideText::line("high"));
    EXPECT_FALSE(footer.branch()->isVisibleTo(&footer));
    // No messages means no activity, and the count is hidden instead of showing zero.
    EXPECT_FALSE(footer.activity()->isVisibleTo(&footer));
}

// A short line shortens the project first, at its end, down to a third of the line; then the branch and the
// model, in the middle, each only as far as it must and never below its first and last six characters;
// only then the project further, down to its symbol.
TEST(ConversationFooter, TheProjectGivesWayFirstAndTheBranchAndTheModelKeepTheirEnds)
{
    // How a label's text was drawn: in full, cut in the middle, cut at its end, or not at all,
    // leaving the symbol.
    enum class Shown { whole, middle, end, symbol };
    const QString longBranch = "feature/conversation-window-content";
    const QString longFolder = "/home/me/projects/a-very-long-project-name-for-the-billing-and-invoicing-service-monorepo-0";
    const QString model = "claude-opus-4-1-20250805";
    // At width 482 the project's third is 160 pixels. The short folder stays whole beside the long
    // branch there and loses its end at 300. With "main" as branch, 300 is enough for project and
    // branch, and just the model is cut.
    const struct {
        int width;
        QString folder;
        QString branch;
        Shown project, branchShown, modelShown;
    } cases[] = {
        {482, "/home/me/projects/skelbrune", longBranch, Shown::whole, Shown::middle, Shown::middle},
        {300, "/home/me/projects/skelbrune", longBranch, Shown::end, Shown::middle, Shown::middle},
        {300, "/home/me/projects/skelbrune", "main", Shown::whole, Shown::whole, Shown::middle},
        {482, "/home/me/projects/skelbrune", "main", Shown::whole, Shown::whole, Shown::whole},
        {482, longFolder, "main", Shown::end, Shown::whole, Shown::whole},
        {482, longFolder, longBranch, Shown::end, Shown::middle, Shown::middle},
        {360, longFolder, longBranch, Shown::end, Shown::middle, Shown::middle},
        {160, longFolder, longBranch, Shown::end, Shown::middle, Shown::symbol},
    };
    // Compared without the marks that isolate outside text for bidirectional layout.
    static const QRegularExpression isolates(QStringLiteral("[\u2066-\u2069]"));
    const QString ellipsis(QChar(0x2026));
    // Tells the kinds apart by comparing the drawn text with the full text, so the order of the
    // checks matters.
    const auto shown = [&](const FooterLabel& label) {
        const QString drawn = label.shownText().remove(isolates);
        const QString text = label.text().remove(isolates);
        if (drawn == text) {
            return Shown::whole;
        }
        if (drawn.isEmpty()) {
            return Shown::symbol;
        }
        // Must come before the middle check: with the ellipsis last, the part after it is empty,
        // and any text ends with an empty string, so an end cut would pass for a middle cut.
        if (drawn.endsWith(ellipsis)) {
            return Shown::end;
        }
        // For "claude…250805" the cut is at 6, and the parts on both sides have to be the start
        // and the end of the full text.
        const qsizetype cut = drawn.indexOf(ellipsis);
        const bool middle = cut > 0 && text.startsWith(drawn.left(cut)) && text.endsWith(drawn.mid(cut + 1));
        return middle ? Shown::middle : Shown::whole;
    };
    for (const auto& c : cases) {
        World w;
        ConversationFooter footer(w.panel);
        HerdrAgent pane = herdrPane();
        pane.context = c.folder;
        // Two activity messages make the count visible, so it takes its share of the line in each
        // case.
        w.open(pane, {message("1", "activity", "a"), message("2", "activity", "b")},
               AgentSessionDetails{c.branch, model, QString("high")});
        // Shown, sized and given a round of events, so that the layout has run before widths and
        // drawn texts are read.
        footer.show();
        footer.resize(c.width, footer.sizeHint().height());
        QCoreApplication::processEvents();
        const std::string name = std::to_string(c.width) + " " + c.folder.toStdString() + " " + c.branch.toStdString();
        EXPECT_EQ(shown(*footer.project()), c.project) << name << ": " << footer.project()->shownText().toStdString();
        EXPECT_EQ(shown(*footer.branch()), c.branchShown) << name << ": " << footer.branch()->shownText().toStdString();
        EXPECT_EQ(shown(*footer.model()), c.modelShown) << name << ": " << footer.model()->shownText().toStdString();
        // The narrowest case, 160, is left out, because its model has no text left to keep.
        if (c.width >= 300) {
            // Where the line has room for it, the project keeps at least a third, and each fact shortened in
            // the middle keeps its first and last six characters.
            if (c.width == 482) {
                // The smaller of the two values is used because a short project name needs less
                // than a third and shouldn't be stretched to it.
                EXPECT_GE(footer.project()->width(), std::min(footer.project()->sizeHint().width(), c.width / 3)) << name;
            }
            for (const FooterLabel* fact : {footer.branch(), footer.model()}) {
                const QString drawn = fact->shownText().remove(isolates);
                const qsizetype cut = drawn.indexOf(ellipsis);
                // No ellipsis gives -1: the fact is drawn whole and there is nothing to measure.
                if (cut >= 0) {
                    EXPECT_GE(cut, 6) << name << ": " << drawn.toStdString();
                    // What follows the ellipsis is the size less the cut less one: with 20
                    // characters and a cut at 9, 10 remain. For the model those last six are "·
                    // high", so the effort stays readable.
                    EXPECT_GE(drawn.size() - cut - 1, 6) << name << ": " << drawn.toStdString();
                }
            }
        }
        // One after another, the count at the end, nothing past the line.
        const QList<FooterLabel*> order{footer.project(), footer.branch(), footer.model(), footer.activity()};
        for (int index = 1; index < order.size(); ++index) {
            // QRect::right() is the last pixel inside the label, so one more is the first free
            // pixel. Starting there or later means the labels don't overlap.
            EXPECT_GE(order[index]->x(), order[index - 1]->geometry().right() + 1) << name;
        }
        // The count ends exactly at the footer's right edge, at each width and however much the
        // others were shortened.
        EXPECT_EQ(footer.activity()->geometry().right() + 1, c.width) << name;
    }
}
