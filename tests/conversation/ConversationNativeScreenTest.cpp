/*
 * Exercises the cards the panel offers for the model, context, usage and resume commands, from the
 * click on a card to the prompt that leaves the hub. A card's command travels through the selected
 * agent's draft to sendPrompt, which the fixture replaces with a log, so tests can check the text,
 * its target and what is left in the draft. Picking a model and an effort sends two commands: the
 * model at once, the effort after 1200 ms on a manual clock and once the model's send has ended.
 * Refused commands show up in the hub's send status instead. File reads finish in the background
 * and must be waited for.
 */
#include "conversation/ConversationPanel.h"

#include "bridges/CodexRequestControllerInterface.h"
#include "commands/CardKeys.h"
#include "commands/ClaudeModelPicker.h"
#include "commands/ContextSummary.h"
#include "commands/ResumePicker.h"
#include "commands/UsageCard.h"
#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"
#include "support/AgentRows.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "ui/OverlayTextButton.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A hub with two connected Claude Code agents on a saved machine; every prompt delivery is logged with
// the agent it went to and the draft it sent.
struct NativeFixture {
    NativeFixture()
    {
        HubSources::setConnectedMachines(hub, {"m1"});
        HubSources::setRemoteAgents(hub, {first, second});
        ConversationHubActions actions;
        // Logs instead of delivering. The text is read from the selected agent's draft at the
        // moment of the call, so "/model fable" in agent 7's draft becomes "7: /model fable". The
        // draft isn't emptied here, and a selection must exist because the id is dereferenced.
        actions.sendPrompt = [this](HerdrClient& client) {
            prompts << client.selectedID()->right(1) + ": " + client.draftStore()->draft(*client.selectedID());
            // Without holding, the send never counts as in flight, and a delayed effort has only
            // the clock to wait for.
            if (holding) {
                client.sends().begin(*client.selectedID());
            }
        };
        actions.listCommands = [](const QString&, const QString&) { return QList<AgentCommand>(); };
        panel = std::make_unique<ConversationPanel>(hub, [](bool) {}, actions);
        hub.select(first, false);
        // Starts with the model card open, so a test can see that applying it clears nativeSheet.
        panel->update([](ConversationPanel::ViewState& state) { state.nativeSheet = NativeCommand::model; });
    }

    template <typename Card>
    std::unique_ptr<Card> card(NativeCommand command)
    {
        // Built without a parent, the card belongs to the caller, hence the unique_ptr. A card of
        // another type fails the expectation and comes back as null.
        QWidget* built = panel->nativeScreen(command, nullptr);
        auto* typed = dynamic_cast<Card*>(built);
        EXPECT_NE(typed, nullptr);
        return std::unique_ptr<Card>(typed);
    }

    // Clicks by position. Model rows 1, 2 and 3 are fable, opus and opus[1m]; effort chips 0, 2
    // and 4 are low, high and max. So (1, 4) leads to "/model fable" and later "/effort max".
    void pickAndApply(ClaudeModelPicker& picker, int model, int effort)
    {
        picker.modelRows()[model]->click();
        picker.effortChips()[effort]->click();
        picker.applyButton()->click();
    }

    // The two ids end in different digits, which is how the log tells the agents apart.
    HerdrAgent first = AgentRows::remoteClaude("7");
    HerdrAgent second = AgentRows::remoteClaude("8");
    HerdrClient hub;
    QStringList prompts;
    // Each delivery stays in flight until the test ends it.
    bool holding = false;
    // Declared last, so it is destroyed before the hub it works on and before the log its actions
    // write to. Being a pointer, it can also be dropped early by a test.
    std::unique_ptr<ConversationPanel> panel;
};

// Lets background reads finish and their results arrive. The pool is drained first, then the
// events its workers posted are handled; there are several rounds because handling one event may
// post another.
void settleReads()
{
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Puts a file where Claude Code keeps its conversations and returns its path: folder "-work-app"
// with id "earlier" becomes projects/-work-app/earlier.jsonl under the configured directory.
// CLAUDE_CONFIG_DIR must be set, or the path would start at the file system's root.
QString writeConversationFile(const QString& folder, const QString& id, const QByteArray& contents)
{
    return TestEnvironment::writeFile(qEnvironmentVariable("CLAUDE_CONFIG_DIR") + "/projects/" + folder + "/" + id + ".jsonl",
                                      contents);
}

// One record is one line. Compact output has no line breaks inside, and the trailing newline lets
// records be joined with +.
QByteArray record(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

} // namespace

TEST(ConversationNativeScreen, ACardsCommandGoesOutWithoutTheAttachmentsWhichStay)
{
    ManualClock clock;
    NativeFixture f;
    const QList<QUrl> attached{QUrl::fromLocalFile("/tmp/shot one.png")};
    // Attachments are stored under the draft store's key for the agent, not under the bare id, so
    // the test has to ask for that key.
    f.panel->update([&](ConversationPanel::ViewState& state) { state.attachments[f.hub.draftStore()->keyOf(f.first.id())] = attached; });
    auto picker = f.card<ClaudeModelPicker>(NativeCommand::model);
    f.pickAndApply(*picker, 1, 4);
    EXPECT_EQ(f.prompts, QStringList{"7: /model fable"});
    EXPECT_EQ(f.panel->attachments(), attached);
    // Gives the event loop a turn first, so a close that is posted instead of done inside the
    // click counts too.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.panel->state().nativeSheet, std::nullopt);
    // Only now may the second command appear; until the manual clock moves, the log holds just the
    // model.
    clock.advance(1200ms);
    EXPECT_EQ(f.prompts, (QStringList{"7: /model fable", "7: /effort max"}));
    EXPECT_EQ(f.panel->attachments(), attached);
}

// The effort goes through the selected agent's draft: once another agent is selected it stays behind, and
// the agent it was meant for says so on its status line rather than dropping it without a word.
TEST(ConversationNativeScreen, TheDelayedEffortReachesOnlyTheAgentOfTheApply)
{
    ManualClock clock;
    NativeFixture f;
    auto picker = f.card<ClaudeModelPicker>(NativeCommand::model);
    // Agent 8 gets a draft of its own, so an effort that landed there by mistake would be seen
    // overwriting it.
    f.hub.draftStore()->setDraft(f.second.id(), "half a reply");
    f.pickAndApply(*picker, 2, 0);
    // The switch falls between the two commands: the model is already out, the effort still
    // waiting.
    f.hub.select(f.second, false);
    clock.advance(1200ms);
    EXPECT_EQ(f.prompts, QStringList{"7: /model opus"});
    EXPECT_EQ(f.hub.draftStore()->draft(f.second.id()), "half a reply");
    EXPECT_EQ(f.hub.sendStatus().value(f.first.id()),
              "“/effort low” wasn’t sent because another agent was selected while it waited.");
    EXPECT_EQ(f.hub.sendStatus().value(f.second.id()), "");

    // With nobody selected at Apply nothing goes out.
    f.hub.select(f.first, false);
    auto unbound = f.card<ClaudeModelPicker>(NativeCommand::model);
    // Emptying the list and reconciling leaves no selection, although the card was built while
    // agent 7 was selected. Applying it must then send nothing, so the log keeps its single entry
    // from the first half.
    HubSources::setRemoteAgents(f.hub, {});
    f.hub.reconcileSelection();
    ASSERT_EQ(f.hub.selectedID(), std::nullopt);
    f.pickAndApply(*unbound, 2, 0);
    clock.advance(1200ms);
    EXPECT_EQ(f.prompts.size(), 1);
}

TEST(ConversationNativeScreen, TheEffortWaitsForTheModelsSendToEnd)
{
    ManualClock clock;
    NativeFixture f;
    f.holding = true;
    auto picker = f.card<ClaudeModelPicker>(NativeCommand::model);
    f.pickAndApply(*picker, 1, 4);
    EXPECT_EQ(f.prompts, QStringList{"7: /model fable"});
    // The delay has run out but the send hasn't ended, and both are needed. Ending the send below
    // releases the effort without moving the clock again.
    clock.advance(1200ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.prompts, QStringList{"7: /model fable"}) << "the model's send is still in flight";
    EXPECT_EQ(f.panel->draft(), "/model fable");
    f.hub.sends().end(f.first.id());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.prompts, (QStringList{"7: /model fable", "7: /effort max"}));

    // A model's send that ends after another agent was selected takes its effort with it.
    f.hub.sends().end(f.first.id());
    f.prompts.clear();
    auto again = f.card<ClaudeModelPicker>(NativeCommand::model);
    f.pickAndApply(*again, 2, 0);
    clock.advance(1200ms);
    // Here the selection changes after the delay, while the send is still open. The selected agent
    // therefore has to be checked when the effort is released, not only when the timer fires.
    f.hub.select(f.second, false);
    f.hub.sends().end(f.first.id());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.prompts, QStringList{"7: /model opus"});
    EXPECT_EQ(f.hub.draftStore()->draft(f.second.id()), "");
    EXPECT_EQ(f.hub.sendStatus().value(f.first.id()),
              "“/effort low” wasn’t sent because another agent was selected while it waited.");
}

TEST(ConversationNativeScreen, WhatIsTypedBeforeTheEffortGoesOutStays)
{
    ManualClock clock;
    NativeFixture f;
    auto picker = f.card<ClaudeModelPicker>(NativeCommand::model);
    f.pickAndApply(*picker, 3, 2);
    f.panel->setDraft("");  // the hub empties a delivered draft
    f.panel->setDraft("next, please");
    clock.advance(1200ms);
    QCoreApplication::processEvents();
    // The effort was in the draft when it was logged, yet the draft reads "next, please"
    // afterwards: the command borrows the field and the typed text is put back.
    EXPECT_EQ(f.prompts, (QStringList{"7: /model opus[1m]", "7: /effort high"}));
    EXPECT_EQ(f.panel->draft(), "next, please");
}

// A card's command that the agent cannot take never stays in the field, where Return would only open its
// card again: what was typed comes back and the agent's status line says the command was not sent.
TEST(ConversationNativeScreen, ACommandTheAgentCannotTakeIsNeverDroppedWithoutAWord)
{
    // Gives the resume card one row to click; the session id is what follows "/resume" in the
    // refusal below.
    writeConversationFile(
        "Local-session", "kept",
        record({{"type", "user"}, {"sessionId", "kept"}, {"message", QJsonObject{{"content", "Kept"}}}}));
    struct Case {
        const char* name;
        // Puts a fresh fixture into a state in which the agent can't take a command.
        std::function<void(NativeFixture&)> refuse;
    };
    const QList<Case> refusals{
        {"working", [](NativeFixture& f) {
             HerdrAgent busy = f.first;
             busy.state = "working";
             HubSources::setRemoteAgents(f.hub, {busy, f.second});
         }},
        {"machine gone", [](NativeFixture& f) { HubSources::setConnectedMachines(f.hub, {}); }},
        {"send in flight", [](NativeFixture& f) { f.hub.sends().begin(f.first.id()); }},
    };
    const auto refused = [](const QString& command) {
        return "“" + command + "” wasn’t sent because the agent wasn’t ready for it.";
    };
    for (const Case& refusal : refusals) {
        // Three refusals with two drafts make six rounds. The empty draft shows that the command
        // itself isn't left in the field when there is no text to put back.
        for (const QString typed : {"half a reply", ""}) {
            SCOPED_TRACE(std::string(refusal.name) + " / typed: " + typed.toStdString());
            ManualClock clock;
            NativeFixture f;
            refusal.refuse(f);
            f.panel->setDraft(typed);

            auto resume = f.card<ResumePicker>(NativeCommand::resume);
            // The rows exist only once the conversation files have been read.
            settleReads();
            ASSERT_TRUE(resume->conversations());
            static_cast<QAbstractButton*>(resume->rows().first())->click();
            EXPECT_TRUE(f.prompts.isEmpty());
            EXPECT_EQ(f.panel->draft(), typed);
            EXPECT_EQ(f.hub.sendStatus().value(f.first.id()), refused("/resume kept"));

            // Each refusal replaces the status text of the one before, so finding "/context" there
            // shows that this click was answered too.
            auto summary = f.card<ContextSummary>(NativeCommand::context);
            summary->findChild<OverlayTextButton*>()->click();
            QCoreApplication::processEvents();
            EXPECT_TRUE(f.prompts.isEmpty());
            EXPECT_EQ(f.panel->draft(), typed);
            EXPECT_TRUE(f.panel->commandMatches().isEmpty()) << "no menu offers the card again";
            // A sent "/context" switches the window to the terminal; a refused one has nothing to
            // show there and must not.
            EXPECT_FALSE(f.panel->state().raw);
            EXPECT_EQ(f.hub.sendStatus().value(f.first.id()), refused("/context"));

            // The model goes once the send in flight ends, so only the other refusals reach it.
            if (f.hub.sendingIDs().contains(f.first.id())) {
                continue;
            }
            auto picker = f.card<ClaudeModelPicker>(NativeCommand::model);
            picker->modelRows()[2]->click();
            picker->applyButton()->click();
            EXPECT_TRUE(f.prompts.isEmpty());
            EXPECT_EQ(f.panel->draft(), typed);
            EXPECT_EQ(f.hub.sendStatus().value(f.first.id()), refused("/model opus"));
        }
    }
}

TEST(ConversationNativeScreen, FullBreakdownClosesAndSendsContextWithoutReopening)
{
    NativeFixture f;
    // Replaces the fixture's model card, so the check below is about the card whose button is
    // clicked.
    f.panel->update([](ConversationPanel::ViewState& state) { state.nativeSheet = NativeCommand::context; });
    auto summary = f.card<ContextSummary>(NativeCommand::context);
    EXPECT_EQ(summary->shownTexts(), QStringList{"This conversation isn't linked to its history, so its size isn't known."});
    // Starting compact makes the change to full height visible further down.
    f.panel->setCompact(true);
    f.panel->setDraft("half a reply");
    summary->findChild<OverlayTextButton*>()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.panel->state().nativeSheet, std::nullopt);
    EXPECT_EQ(f.prompts, QStringList{"7: /context"});
    // The agent prints it in its terminal, which the window shows at its full height, as for a command
    // that opens a screen; what was typed stays.
    EXPECT_TRUE(f.panel->state().raw);
    EXPECT_FALSE(f.panel->state().compact);
    EXPECT_EQ(f.panel->draft(), "half a reply");

    auto usage = f.card<UsageCard>(NativeCommand::usage);
    EXPECT_EQ(usage->emptyText(), "No usage reported yet.");
}

TEST(ConversationNativeScreen, ContextAndResumeReadTheAgentsConversationFiles)
{
    const QString own = QStringLiteral("0b6c2a35-1b4e-4a4e-9d3c-5a2f1e0c7d11");
    // The three token counts add up: 50,000 + 100,000 + 10,000 = 160,000, which the card shows as
    // "160K".
    const QByteArray usage = record(
        {{"type", "assistant"},
         {"message", QJsonObject{{"usage", QJsonObject{{"input_tokens", 50000}, {"cache_creation_input_tokens", 100000},
                                                        {"cache_read_input_tokens", 10000}}}}}});
    const QString file = writeConversationFile(
        "-work-app", own,
        record({{"type", "user"}, {"sessionId", own}, {"message", QJsonObject{{"content", "Own work"}}}}) + usage);
    writeConversationFile(
        "-work-app", "earlier",
                     record({{"type", "user"}, {"sessionId", "earlier"}, {"message", QJsonObject{{"content", "Earlier work"}}}}));
    HerdrAgent outside = AgentRows::outside(4242, "claude", file);
    // The working directory corresponds to the folder written above, with slashes turned into
    // dashes: "/work/app" and "-work-app". That is how the resume card finds the earlier
    // conversation.
    outside.context = "/work/app";
    NativeFixture f;
    HubSources::setExternalAgents(f.hub, {outside});
    f.hub.select(outside, false);

    auto summary = f.card<ContextSummary>(NativeCommand::context);
    // The spy exists before isLoaded() is asked. A read that ended earlier is caught by the flag
    // and a later one by the signal, so no finish is missed.
    QSignalSpy read(summary.get(), &ContextSummary::loaded);
    ASSERT_TRUE(summary->isLoaded() || read.wait());
    EXPECT_EQ(summary->shownTexts().first(), "160K");

    auto picker = f.card<ResumePicker>(NativeCommand::resume);
    QSignalSpy listed(picker.get(), &ResumePicker::loaded);
    ASSERT_TRUE(picker->conversations() || listed.wait());
    ASSERT_EQ(picker->shown().size(), 1);  // the agent's own conversation is left out
    EXPECT_EQ(picker->shown().first().title, "Earlier work");
}

TEST(ConversationNativeScreen, AWindowGoneBeforeTheReadEndsNeitherCrashesNorSends)
{
    writeConversationFile(
        "Local-session", "kept",
                     record({{"type", "user"}, {"sessionId", "kept"}, {"message", QJsonObject{{"content", "Kept"}}}}));
    NativeFixture f;
    auto gone = f.card<ResumePicker>(NativeCommand::resume);
    // Destroyed straight after it was built, when its read may still be running; the late result
    // must not touch it.
    gone.reset();
    auto orphan = f.card<ResumePicker>(NativeCommand::resume);
    // The opposite case: the card has no parent, so it outlives its panel, still fills its rows,
    // and its click must find that the panel is gone.
    f.panel.reset();
    settleReads();
    ASSERT_TRUE(orphan->conversations());
    static_cast<QAbstractButton*>(orphan->rows().first())->click();
    EXPECT_TRUE(f.prompts.isEmpty());
}

namespace {

// The composer's field: keeps the focus and counts the key presses that reach it.
class Field final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    int reached = 0;

protected:
    bool event(QEvent* event) override
    {
        // Counted before the base class handles the event. Only KeyPress adds one; releases and
        // shortcut overrides add nothing.
        reached += event->type() == QEvent::KeyPress;
        return QLineEdit::event(event);
    }
};

} // namespace

TEST(ConversationNativeScreen, ACardClosedByItsOwnKeyGoesAwayAfterTheKeyWasTaken)
{
    for (NativeCommand command : {NativeCommand::model, NativeCommand::context, NativeCommand::usage, NativeCommand::resume}) {
        NativeFixture f;
        f.panel->update([&](ConversationPanel::ViewState& state) { state.nativeSheet = command; });
        QWidget window;
        auto* field = new Field(&window);
        // A QPointer turns null when its widget is deleted, which the test reads as "gone" and
        // which makes a repeated delete in the handler below do nothing.
        QPointer<QWidget> card = f.panel->nativeScreen(command, &window);
        // As the composer does: the card goes the moment the window's card is cleared.
        QObject::connect(f.panel.get(), &ConversationPanel::stateChanged, &window, [&] {
            if (!f.panel->state().nativeSheet) {
                delete card;
            }
        });
        window.show();
        card->show();
        // Whole in its window, so that it takes its keys.
        window.resize(window.size().expandedTo(card->size()));
        field->setFocus();
        // The key is sent to the field, which has the focus. A count of zero therefore means the
        // card took it before the field saw it, and the card must survive until that key has been
        // handled.
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(field->reached, 0) << int(command);
        QCoreApplication::processEvents();
        EXPECT_TRUE(card.isNull()) << int(command);
        // Reads started by this card end here, so none runs on into the next round.
        settleReads();
    }

    // Return applies the model picker's pick, and the press stays with the card.
    NativeFixture f;
    QWidget window;
    auto* field = new Field(&window);
    QPointer<QWidget> card = f.panel->nativeScreen(NativeCommand::model, &window);
    QObject::connect(f.panel.get(), &ConversationPanel::stateChanged, &window, [&] {
        if (!f.panel->state().nativeSheet) {
            delete card;
        }
    });
    ManualClock clock;
    window.show();
    card->show();
    window.resize(window.size().expandedTo(card->size()));
    field->setFocus();
    // Drawn and on show a while, the card takes Return.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->findChild<CardKeys*>()->monitor().drawnInView(); }));
    // Time on show is measured by the manual clock, so it has to be moved by hand before Return
    // counts.
    clock.advance(500ms);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
    // Covers both presses: neither the arrow nor Return may leak into the composer's field.
    EXPECT_EQ(field->reached, 0);
    EXPECT_EQ(f.prompts, QStringList{"7: /model default"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(card.isNull());
}
