/*
 * Drives a ConversationPanel against a HerdrClient whose agents are seeded through HubSources,
 * then checks what the panel shows and what it would send. Most tests use one fixture that
 * replaces prompt sending, the command list and the terminal lookup with callbacks, so a submitted
 * draft ends up in a string list. Control runs from selecting an agent, through setting a draft or
 * choosing a command, to a logged prompt, an opened sheet or a status text on the hub. The
 * analytics tests point the event address at a local server, and read the batch only after the
 * manual clock has passed the send delay.
 */
#include "conversation/ConversationPanel.h"

#include "bridges/CodexRequestControllerInterface.h"
#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/Analytics.h"
#include "support/AgentRows.h"
#include "support/BridgeStubs.h"
#include "support/HubSources.h"
#include "support/LocalHttpServer.h"
#include "support/ManualClock.h"
#include "support/ScopedEnvironment.h"
#include "support/TerminalFakes.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

AgentCommand hintedCommand(const QString& name, std::optional<QString> hint = std::nullopt,
                     AgentCommand::Kind kind = AgentCommand::Kind::runs())
{
    return AgentCommand{name, "does " + name, hint, kind, AgentCommand::Source::builtIn()};
}

// The order matters to the tests: they take the model command from index 0 and usage from index 1,
// and expect model to be the first match for a bare slash. With 5 named and 70 numbered entries
// the list holds 75, enough to reach the menu's limit.
QList<AgentCommand> longCatalogue()
{
    QList<AgentCommand> list{hintedCommand("model", std::nullopt, AgentCommand::Kind::native(NativeCommand::model)),
                             hintedCommand("usage", std::nullopt, AgentCommand::Kind::native(NativeCommand::usage)),
                             hintedCommand("review", QStringLiteral("<file>")),
                             hintedCommand("status", std::nullopt, AgentCommand::Kind::screen()),
                             hintedCommand("compact")};
    for (int i = 0; i < 70; ++i) {
        // Padding to two digits gives extra00 to extra69, so the names are distinct and none of
        // them matches "/re" or "/rev".
        list.append(hintedCommand(QStringLiteral("extra%1").arg(i, 2, 10, QLatin1Char('0'))));
    }
    return list;
}

// A hub with one connected saved machine's agent, a live conversation whose thread is joined, and
// every prompt delivery logged with the draft it would send.
struct PanelFixture {
    // The joined thread id has to be the one that the live agent below is built from. The
    // callbacks capture this fixture, so it must stay where it was constructed.
    PanelFixture() : hub(joinedServices({"thread-1"}))
    {
        HubSources::setConnectedMachines(hub, {"m1"});
        HubSources::setRemoteAgents(hub, {AgentRows::remoteClaude()});
        HubSources::setCodexAgents(hub, {live});
        ConversationHubActions actions;
        // The draft is read when the panel asks for delivery, not later, so the log shows the text
        // as folded and trimmed at that moment. An agent must be selected, because the selected id
        // is dereferenced unchecked.
        actions.sendPrompt = [this](HerdrClient& client) { prompts << client.draftStore()->draft(*client.selectedID()); };
        actions.listCommands = [](const QString&, const QString&) { return longCatalogue(); };
        // Returns the current value of the field, so a test may set or change the twin after the
        // panel exists.
        actions.codexTerminal = [this](const HerdrClient&, const HerdrAgent&) { return twin; };
        panel = std::make_unique<ConversationPanel>(hub, [this](bool compact) { resizes << compact; }, actions);
    }
    void select(const HerdrAgent& agent) { hub.select(agent, false); }

    HerdrAgent live = AgentRows::live("thread-1");
    // The terminal running the same conversation as the live agent. Left empty, the live
    // conversation has no terminal to type slash commands into.
    std::optional<HerdrAgent> twin;
    HerdrClient hub;
    QStringList prompts;
    // One entry for each call of the resize callback, holding the compact flag it was given.
    QList<bool> resizes;
    // Declared last so that it is destroyed first, while the hub and the logs its callbacks write
    // to still exist.
    std::unique_ptr<ConversationPanel> panel;
};

} // namespace

TEST(ConversationPanel, FollowsTheHubsSelection)
{
    PanelFixture f;
    // With nothing selected the panel has no agent to send to, so submitting is off.
    EXPECT_EQ(f.panel->agent(), std::nullopt);
    EXPECT_EQ(f.panel->statusLabel(), "Offline");
    EXPECT_FALSE(f.panel->canSubmit());

    f.select(AgentRows::remoteClaude());
    ASSERT_TRUE(f.panel->agent());
    EXPECT_EQ(f.panel->agent()->id(), AgentRows::remoteClaude().id());
    EXPECT_EQ(f.panel->statusLabel(), "Idle");
    f.panel->setDraft("hello");
    EXPECT_TRUE(f.panel->canSubmit());

    f.select(f.live);
    // Drafts belong to an agent: "hello" stays with the remote one and the live conversation
    // starts empty.
    EXPECT_EQ(f.panel->draft(), "");
    EXPECT_EQ(f.panel->statusLabel(), "Working");
    // Being able to send does not depend on the text, so this holds with an empty draft.
    EXPECT_TRUE(f.panel->canSend());
}

TEST(ConversationPanel, AnOutsideAgentWhoseFileWasJustWrittenIsWorking)
{
    ManualClock clock;
    const QString file = TestEnvironment::writeFile(TestEnvironment::path("c/session.jsonl"), "{}\n");
    QFile written(file);
    // Qt changes a file's times only through an open file, hence the open before the time is set.
    ASSERT_TRUE(written.open(QIODevice::ReadWrite));
    ASSERT_TRUE(written.setFileTime(clock.now().addSecs(-3), QFileDevice::FileModificationTime));
    written.close();
    // The agent reports "done", so the "Working" label below can only come from the age of its
    // session file.
    HerdrAgent outside = AgentRows::outside(4242, "claude", file);
    outside.state = "done";
    HerdrClient hub;
    HubSources::setExternalAgents(hub, {outside});
    hub.select(outside, false);
    ConversationPanel panel(hub, {});
    EXPECT_EQ(panel.statusLabel(), "Working");
    // The file is 3 seconds old at first and 63 seconds old after this step. The label changes
    // without any signal, so it is worked out from the clock at each call.
    clock.setNow(clock.now().addSecs(60));
    EXPECT_EQ(panel.statusLabel(), "In its own terminal");
}

TEST(ConversationPanel, ShowScreenExpandsAndShowsTheTerminal)
{
    PanelFixture f;
    // Starting compact makes the expansion visible: the flag must flip and the resize callback
    // must hear false.
    f.panel->update([](ConversationPanel::ViewState& state) { state.compact = true; });
    f.panel->showScreen("status", AgentRows::remoteClaude());
    EXPECT_TRUE(f.panel->state().raw);
    EXPECT_FALSE(f.panel->state().compact);
    EXPECT_EQ(f.resizes, QList<bool>{false});

    // An outside agent has no screen to show in the panel, so a notice naming the command takes
    // its place and the resize count stays at one.
    const HerdrAgent outside = AgentRows::outside(9);
    f.panel->showScreen("status", outside);
    ASSERT_TRUE(f.panel->state().screenNotice);
    EXPECT_EQ(f.panel->state().screenNotice->first, "status");
    EXPECT_EQ(f.resizes.size(), 1);
}

TEST(ConversationPanel, TheCommandMenuFollowsTheDraft)
{
    PanelFixture f;
    f.select(AgentRows::remoteClaude());
    f.panel->setDraft("/");
    // All 75 commands match a bare slash, and the menu cuts them off at its limit.
    EXPECT_EQ(f.panel->commandMatches().size(), ConversationPanel::commandLimit);
    EXPECT_EQ(f.panel->commandMatches().first().name, "model");
    // A space ends the command name, so the menu closes even though nothing was named.
    f.panel->setDraft("/ ");
    EXPECT_TRUE(f.panel->commandMatches().isEmpty());
    f.panel->setDraft("/re");
    EXPECT_EQ(f.panel->commandMatches().first().name, "review");
    // A dismissal holds for this exact draft. Typing one more letter makes "/rev", which differs
    // from the dismissed text and brings the menu back.
    f.panel->update([](ConversationPanel::ViewState& state) { state.dismissedCommand = "/re"; });
    EXPECT_TRUE(f.panel->commandMatches().isEmpty());
    f.panel->setDraft("/rev");
    EXPECT_EQ(f.panel->commandMatches().size(), 1);

    // A command that needs an argument waits for it.
    f.panel->choose(hintedCommand("review", QStringLiteral("<file>")));
    EXPECT_EQ(f.panel->draft(), "/review ");
    EXPECT_TRUE(f.prompts.isEmpty());
    // The earlier dismissal of "/re" must be gone by now, or it would hide the menu the next time
    // that text is typed.
    EXPECT_EQ(f.panel->state().dismissedCommand, std::nullopt);

    // Usage has a card for every agent; the draft is cleared and nothing is sent.
    f.panel->choose(longCatalogue()[1]);
    EXPECT_EQ(f.panel->draft(), "");
    EXPECT_EQ(f.panel->state().nativeSheet, NativeCommand::usage);

    // A plain command is sent at once.
    f.panel->choose(hintedCommand("compact"));
    // The log holds exactly one entry, which also proves that choosing review and usage before it
    // sent nothing.
    EXPECT_EQ(f.prompts, QStringList{"/compact"});
}

TEST(ConversationPanel, ModelOnALiveConversationOpensItsControls)
{
    PanelFixture f;
    f.select(f.live);
    // For a live conversation the model command goes to the Model tab of the daily controls, and
    // the native sheet that usage opened for the remote agent stays closed.
    f.panel->choose(longCatalogue()[0]);
    EXPECT_TRUE(f.panel->state().dailyControls);
    EXPECT_EQ(f.panel->state().dailyTab, "Model");
    EXPECT_EQ(f.panel->state().nativeSheet, std::nullopt);
}

TEST(ConversationPanel, SubmittingFoldsTheAttachmentsIntoTheText)
{
    PanelFixture f;
    f.select(AgentRows::remoteClaude());
    // A saved machine's agent gets its files in the remote-file sheet instead.
    f.panel->attach({QUrl::fromLocalFile("/tmp/a.png")});
    EXPECT_TRUE(f.panel->state().remoteFiles);
    EXPECT_TRUE(f.panel->attachments().isEmpty());

    // Attachments of the selected agent are kept per agent and folded in at sending.
    const QString id = f.hub.draftStore()->keyOf(AgentRows::remoteClaude().id());
    // The files are put into the state directly, since attaching them to this agent would open the
    // remote-file sheet and leave the list empty.
    f.panel->update([&](ConversationPanel::ViewState& state) {
        state.attachments[id] = {QUrl::fromLocalFile("/tmp/a.png"), QUrl::fromLocalFile("/home/me/My Shot.png")};
    });
    f.panel->setDraft("  Look at these \n");
    f.panel->submitDraft();
    // The draft is trimmed, a blank line follows, then one path per line. The path with a space is
    // quoted so that it still reads as one path.
    EXPECT_EQ(f.prompts, QStringList{"Look at these\n\n/tmp/a.png\n\"/home/me/My Shot.png\""});
    EXPECT_TRUE(f.panel->attachments().isEmpty());

    // An empty draft makes the attachment alone responsible for the panel being submittable.
    f.panel->setDraft("");
    f.panel->update([&](ConversationPanel::ViewState& state) { state.attachments[id] = {QUrl::fromLocalFile("/tmp/b.pdf")}; });
    EXPECT_TRUE(f.panel->canSubmit());
    f.panel->submitDraft();
    // Without text there is no leading blank line, just the path.
    EXPECT_EQ(f.prompts.last(), "/tmp/b.pdf");
}

TEST(ConversationPanel, LiveConversationsSendSlashCommandsThroughTheirTerminal)
{
    PanelFixture f;
    f.select(f.live);
    f.panel->setDraft("/status");
    f.panel->submitDraft();
    // With no twin there is nowhere to type the command. The refusal is stored under the live
    // conversation's id.
    EXPECT_EQ(f.hub.sendStatus().value(f.live.id()),
              "Codex runs /status in its terminal, which Skelbrune can't type into for this conversation.");
    // A refused command stays in the draft, so the user does not lose what was typed.
    EXPECT_EQ(f.panel->draft(), "/status");
    EXPECT_TRUE(f.prompts.isEmpty());

    // A terminal inside a Herdr pane cannot be typed into from here either.
    f.twin = AgentRows::outside(77, "codex", std::nullopt, true);
    // Clearing the status first keeps the next check from passing on the message left by the first
    // attempt.
    f.hub.sends().setStatus(f.live.id(), "");
    f.panel->submitDraft();
    EXPECT_TRUE(f.hub.sendStatus().value(f.live.id()).startsWith("Codex runs /status"));

    // Plain text is queued; with picked files the Files tab sends instead and the draft stays.
    f.panel->setDraft("hello");
    f.panel->submitDraft();
    EXPECT_EQ(f.prompts, QStringList{"hello"});
    // The same file is handed over twice and must be listed once.
    f.panel->attach({QUrl::fromLocalFile("/tmp/one.txt"), QUrl::fromLocalFile("/tmp/one.txt")});
    EXPECT_EQ(ConversationPanel::pickedFiles("thread-1"), QStringList{"/tmp/one.txt"});
    EXPECT_EQ(f.panel->state().dailyTab, "Files");
    // Closing the controls first means that finding them open again below is the work of the
    // submission.
    f.panel->update([](ConversationPanel::ViewState& state) { state.dailyControls = false; });
    f.panel->submitDraft();
    // Still one prompt: the second submission was handed to the Files tab and never reached the
    // prompt callback.
    EXPECT_EQ(f.prompts.size(), 1);
    EXPECT_TRUE(f.panel->state().dailyControls);
    EXPECT_EQ(f.panel->draft(), "hello");
}

TEST(ConversationPanel, ALiveSlashCommandIsTypedIntoItsTerminalTwin)
{
    PanelFixture f;
    f.twin = AgentRows::outside(78, "codex");
    f.select(f.live);
    f.panel->setDraft("/status");
    // The spy must exist before the submission, or the change that marks the start of typing would
    // be missed.
    QSignalSpy ends(&f.hub, &HerdrClient::sendingIDsChanged);
    f.panel->submitDraft();
    // Keyed by the live conversation, so this window shows the typing and its outcome.
    EXPECT_GE(ends.count(), 1);
    // A status is expected at once, while the typing may still be under way.
    EXPECT_FALSE(f.hub.sendStatus().value(f.live.id()).isEmpty());
    EXPECT_TRUE(f.prompts.isEmpty());
    ASSERT_TRUE(f.panel->state().screenNotice);
    // The notice carries the twin, not the live agent, because the command's output appears in
    // that terminal.
    EXPECT_EQ(f.panel->state().screenNotice->second, *f.twin);
    // The condition is tested before each wait, since the typing may already have ended and no
    // further signal would come. A wait that times out fails the test instead of hanging it.
    while (f.hub.sendingIDs().contains(f.live.id())) {
        ASSERT_TRUE(ends.wait());
    }
    // Just the presence of an outcome is checked here; the exact wording is tested below with
    // faked terminals.
    EXPECT_FALSE(f.hub.sendStatus().value(f.live.id()).isEmpty());
}

TEST(ConversationPanel, AttachingKeepsEachFileOnceAndRefusesControlCharacters)
{
    PanelFixture f;
    HerdrAgent outside = AgentRows::outside(55, "claude");
    HubSources::setExternalAgents(f.hub, {outside});
    f.select(outside);
    const QUrl a = QUrl::fromLocalFile("/tmp/a.png");
    const QUrl b = QUrl::fromLocalFile("/tmp/b.txt");
    f.panel->attach({a, b});
    // The reversed order shows that a repeated file neither gets added again nor moves.
    f.panel->attach({b, a});
    EXPECT_EQ(f.panel->attachments(), (QList<QUrl>{a, b}));
    // Sent paths stand one per line, so a line break inside a name would split it and turn its
    // tail into a line of its own.
    f.panel->attach({QUrl::fromLocalFile("/tmp/evil\nrm -rf ~.png")});
    // The refusal leaves the files attached earlier as they were.
    EXPECT_EQ(f.panel->attachments(), (QList<QUrl>{a, b}));
    EXPECT_EQ(f.hub.sendStatus().value(outside.id()),
              "A file whose path holds a line break or another control character can’t be attached.");
    f.panel->removeAttachment(a);
    EXPECT_EQ(f.panel->attachments(), QList<QUrl>{b});
}

TEST(ConversationPanel, EverySubmissionIsRecorded)
{
    ManualClock clock;
    LocalHttpServer ingestion;
    ScopedEnvironment environment;
    environment.set("SKELBRUNE_ANALYTICS_URL", ingestion.url().toString());
    environment.set("SKELBRUNE_ANALYTICS_KEY", QStringLiteral("phc_testkey"));
    // Both variables are set before the reset and before a panel exists, so the events recorded
    // below go to the local server.
    Analytics::reset();
    {
        PanelFixture f;
        f.select(f.live);
        f.panel->setDraft("/model");  // opens the controls, sends nothing
        f.panel->submitDraft();
        f.select(AgentRows::remoteClaude());
        f.panel->setDraft("hi");
        f.panel->submitDraft();
        f.panel->choose(hintedCommand("compact"));
    }
    // Moving the manual clock by the full delay makes the batch due without really waiting for it.
    clock.advance(Analytics::sendDelay);
    ASSERT_TRUE(ingestion.waitForRequests(1));
    QStringList recorded;
    for (const QJsonValue& event : QJsonDocument::fromJson(ingestion.requests().first().body)["batch"].toArray()) {
        const QJsonObject properties = event["properties"].toObject();
        // A command event is read by its command name, the others by their attachment count; going
        // through a variant turns the number 0 into the text "0".
        recorded << event["event"].toString() + " " + properties["agent"].toString() + " " +
                        properties.value(properties.contains("command") ? "command" : "attachments").toVariant().toString();
    }
    // Four events come from three actions. Submitting "/model" counts as a message though it only
    // opens controls, "hi" counts as one, and choosing compact records both the command and the
    // message that carries it.
    EXPECT_EQ(recorded, (QStringList{"message_sent codex 0", "message_sent claude 0", "command_used claude compact",
                                     "message_sent claude 0"}));
}

// Herdr reports whatever name an agent gave itself; events carry a known provider id or "other".
TEST(ConversationPanel, EventsNeverCarryAnUnknownProvidersName)
{
    ManualClock clock;
    LocalHttpServer ingestion;
    ScopedEnvironment environment;
    environment.set("SKELBRUNE_ANALYTICS_URL", ingestion.url().toString());
    environment.set("SKELBRUNE_ANALYTICS_KEY", QStringLiteral("phc_testkey"));
    Analytics::reset();
    {
        PanelFixture f;
        // Not a known provider id, so each of this agent's events must say "other".
        HerdrAgent acme = AgentRows::remote("m1", "8", "acme-internal-bot");
        acme.terminalID = "t8";
        // Capitalised on purpose: it must still be recognised and recorded as "claude".
        HerdrAgent loud = AgentRows::remote("m1", "9", "Claude");
        loud.terminalID = "t9";
        HubSources::setRemoteAgents(f.hub, {acme, loud});
        for (const HerdrAgent& agent : {acme, loud}) {
            f.select(agent);
            f.panel->attach({QUrl::fromLocalFile(TestEnvironment::writeFile(TestEnvironment::path("notes.txt"), "n"))});
            f.panel->setDraft("hi");
            f.panel->submitDraft();
            // Each agent yields four events: the attachment, the message, the chosen command and
            // the message sent for that command.
            f.panel->choose(hintedCommand("compact"));
        }
    }
    clock.advance(Analytics::sendDelay);
    ASSERT_TRUE(ingestion.waitForRequests(1));
    QStringList recorded;
    for (const QJsonValue& event : QJsonDocument::fromJson(ingestion.requests().first().body)["batch"].toArray()) {
        recorded << event["event"].toString() + " " + event["properties"]["agent"].toString();
    }
    EXPECT_EQ(recorded, (QStringList{"attachment_added other", "message_sent other", "command_used other",
                                     "message_sent other", "attachment_added claude", "message_sent claude",
                                     "command_used claude", "message_sent claude"}));
}

TEST(ConversationPanel, ADeliveredLiveSlashCommandLeavesNoDraft)
{
    TerminalFakes fakes;
    // The process chain above the agent leads from its shell to Ghostty, which is how the status
    // text below comes to name a Ghostty tab.
    fakes.parents({"zsh", "/Applications/Ghostty.app/Contents/MacOS/ghostty"});
    fakes.reply("ok");
    // Both drafts carry whitespace that must not reach the terminal; each should be typed as plain
    // "/compact".
    const QString drafts[] = {"/compact ", "  /compact\n"};
    for (const QString& typed : drafts) {
        SCOPED_TRACE(typed.toStdString());
        // A new fixture for each draft, so that no status or draft from the first round can
        // satisfy the checks of the second.
        PanelFixture f;
        f.twin = fakes.agent();
        f.select(f.live);
        f.panel->setDraft(typed);
        QSignalSpy ends(&f.hub, &HerdrClient::sendingIDsChanged);
        f.panel->submitDraft();
        while (f.hub.sendingIDs().contains(f.live.id())) {
            ASSERT_TRUE(ends.wait());
        }
        EXPECT_EQ(f.hub.sendStatus().value(f.live.id()), "Sent to its Ghostty tab.");
        // The sixth argument of the last script run is the text typed into the terminal.
        EXPECT_EQ(fakes.scripts().constLast().at(5), "/compact");
        // Delivery empties the draft, unlike a refusal, which keeps it.
        EXPECT_EQ(f.panel->draft().toStdString(), "");
    }
}
