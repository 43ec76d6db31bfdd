#include "BusyWindow.h"
#include "EventTurn.h"
#include "conversation/ComposerField.h"
#include "conversation/ConversationPanel.h"
#include "conversation/HerdrOutputView.h"
#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"
#include "local_agents/TerminalReach.h"
#include "local_agents/TmuxDelivery.h"
#include "support/AgentRows.h"
#include "support/Gallery.h"
#include "support/HerdrTestKit.h"
#include "support/HubSources.h"
#include "support/SentenceCap.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace HerdrTestKit;

// A waiting agent's window showing its terminal controls, while reading the terminal fails with Herdr's
// words in hundreds of lines, or in one line with no break: the error line shows the first few lines it
// wraps to, and the pad, the reply group and the footer keep their places in the window.
TEST(Gallery, ConversationWindowWithAManyLinedError)
{
    const struct {
        const char* name;
        QString error;
    } errors[] = {
        {"conversation-many-lined-error", SentenceCap::manyLines()},
        {"conversation-unbroken-error", SentenceCap::longWords()},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.name);
        HerdrOnPath herdr;
        herdr.fake.setScenario({{"*", QJsonObject{{"error", c.error}}}});
        HerdrClient hub;
        HerdrAgent agent = AgentRows::pane("main", "1", "claude", std::nullopt, QStringLiteral("t1"));
        agent.title = "Fix the parser";
        agent.state = "blocked";
        HubSources::setAgents(hub, {agent});
        hub.select(agent, false);
        HerdrOutputView view(hub, [] {}, [](bool) {});
        view.resize(526, 596);
        view.panel().update([](auto& state) { state.raw = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return hub.outputError().has_value(); }, 30000));
        endTurn();
        view.show();
        auto* error = view.findChild<QLabel*>(QStringLiteral("errorLine"));
        ASSERT_NE(error, nullptr);
        ASSERT_TRUE(error->isVisible());
        SentenceCap::expectStartShown(*error, *hub.outputError(), "error line");
        const QImage drawn = Gallery::renderBoth(view, QString::fromLatin1(c.name));
        EXPECT_EQ(drawn.size(), QSize(526, 596));
        // The error line stands inside the window, with room left below it for the pad and the composer.
        const QRect shown(error->mapTo(&view, QPoint(0, 0)), error->size());
        EXPECT_LT(shown.bottom(), view.height() / 2);
    }
}

// The send status line is given as many lines as its sentence is capped at: a status that goes on past
// them shows its "…" on the last line the window gives it, however its text is long.
TEST(Gallery, ConversationWindowWithACappedSendStatus)
{
    const struct {
        const char* name;
        QString status;
    } statuses[] = {
        {"many-lines", SentenceCap::manyLines()},
        {"long-words", QStringLiteral("Couldn't send: ") + SentenceCap::longWords()},
    };
    BusyWindow w;
    auto* status = w.view->findChild<QLabel*>(QStringLiteral("sendStatus"));
    ASSERT_NE(status, nullptr);
    for (const auto& c : statuses) {
        w.hub.sends().setStatus(w.agent.id(), c.status);
        w.settleLayout();
        ASSERT_TRUE(status->isVisible()) << c.name;
        QString shown = status->text();
        shown.remove(QChar(0x2068)).remove(QChar(0x2069));
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << c.name;
        EXPECT_GE(status->height(), status->heightForWidth(status->width())) << c.name << ": its last line is cut off";
        Gallery::renderBoth(*w.view, QStringLiteral("conversation-send-status-") + c.name);
    }
}

// A reply whose typing into a tmux pane went unconfirmed, the next Return that would have typed it again, and
// the replies held back from an agent that does not read its keys, or whose input line holds something: each
// line shows whole, on as many lines as it wraps to, over the draft it says is kept.
TEST(Gallery, ConversationWindowAfterAnUnconfirmedReply)
{
    const struct {
        const char* name;
        QString status;
    } statuses[] = {
        {"unconfirmed", QStringLiteral("Couldn't confirm that the agent took the message. Check its tmux pane before "
                                       "sending again; your draft is kept.")},
        {"not-typed-again", TmuxDelivery::notTypedAgain()},
        {"agent-suspended", TerminalReach::notHeld(TerminalReach::Hold::suspended, TerminalHost::tmux, true).message},
        {"agent-in-background",
         TerminalReach::notHeld(TerminalReach::Hold::background, TerminalHost::tmux, true).message},
        {"agent-ended-after-paste", TerminalReach::enterWithheld(TerminalReach::Hold::gone, TerminalHost::tmux).message},
        {"agent-suspended-after-paste",
         TerminalReach::enterWithheld(TerminalReach::Hold::suspended, TerminalHost::tmux).message},
        {"keys-taken", QStringLiteral("The agent took the message as keys without Enter and showed another screen, so "
                                      "Skelbrune pressed none. Check its tmux pane; your draft is kept.")},
        {"line-holds", TmuxDelivery::lineHolds(QStringLiteral("half typed note"), false).message},
        {"line-holds-stopped-message",
         TmuxDelivery::lineHolds(QStringLiteral("PLAIN: count the robins on the fence and the gulls over the harbour, "
                                                "then the terns"),
                                 true)
             .message},
        {"line-emptied", TmuxDelivery::lineEmptied().message},
        {"taken-already", TmuxDelivery::takenAlready().message},
        {"program-open", TerminalReach::notHeld(TerminalReach::Hold::programOpen, TerminalHost::tmux, true).message},
        {"not-reading-keys", TerminalReach::notHeld(TerminalReach::Hold::notReadingKeys, TerminalHost::tmux, true).message},
    };
    BusyWindow w;
    auto* status = w.view->findChild<QLabel*>(QStringLiteral("sendStatus"));
    ASSERT_NE(status, nullptr);
    const QString draft = QStringLiteral("Run the parser tests again and tell me which ones still fail.");
    w.hub.draftStore()->setDraft(w.agent.id(), draft);
    for (const auto& c : statuses) {
        w.hub.sends().setSendStatus(w.agent.id(), c.status);
        w.settleLayout();
        ASSERT_TRUE(status->isVisible()) << c.name;
        QString shown = status->text();
        shown.remove(QChar(0x2068)).remove(QChar(0x2069));
        EXPECT_EQ(shown, c.status) << c.name;
        const auto* field = w.view->findChild<ComposerField*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->toPlainText(), draft) << c.name << ": the draft kept stands in its field";
        EXPECT_GE(status->height(), status->heightForWidth(status->width())) << c.name << ": its last line is cut off";
        Gallery::renderBoth(*w.view, QStringLiteral("conversation-send-status-") + c.name);
    }
}
