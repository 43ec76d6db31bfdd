#include "EventTurn.h"
#include "conversation/HerdrOutputView.h"
#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"
#include "support/AgentRows.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "support/SentenceCap.h"

#include <QLabel>

#include <gtest/gtest.h>

// A waiting agent's window, its terminal pad shown, with a send status of hundreds of lines: the status
// shows its first few and the pad, the reply group and the footer keep their places in the window.
TEST(Gallery, ConversationWindowWithAManyLinedStatus)
{
    HerdrClient hub;
    HerdrAgent agent = AgentRows::pane("main", "1", "claude", std::nullopt, QStringLiteral("t1"));
    agent.title = "Fix the parser";
    agent.state = "blocked";
    HubSources::setAgents(hub, {agent});
    hub.select(agent, false);
    HerdrOutputView view(hub, [] {}, [](bool) {});
    view.resize(526, 596);
    hub.sends().setStatus(agent.id(), SentenceCap::manyLines());
    endTurn();
    view.show();
    auto* status = view.findChild<QLabel*>(QStringLiteral("sendStatus"));
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(status->isVisible());
    SentenceCap::expectStartShown(*status, SentenceCap::manyLines(), "send status");
    const QImage drawn = Gallery::renderBoth(view, QStringLiteral("conversation-many-lined-status"));
    EXPECT_EQ(drawn.size(), QSize(526, 596));
    // The status stands inside the window, with room left below it for the composer.
    const QRect shown(status->mapTo(&view, QPoint(0, 0)), status->size());
    EXPECT_LT(shown.bottom(), view.height() - 60);
}
