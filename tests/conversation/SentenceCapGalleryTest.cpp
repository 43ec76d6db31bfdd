#include "EventTurn.h"
#include "conversation/ConversationPanel.h"
#include "conversation/HerdrOutputView.h"
#include "hub/HerdrClient.h"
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
// words in hundreds of lines: the error line shows the first few, and the pad, the reply group and the
// footer keep their places in the window.
TEST(Gallery, ConversationWindowWithAManyLinedError)
{
    HerdrOnPath herdr;
    herdr.fake.setScenario({{"*", QJsonObject{{"error", SentenceCap::manyLines()}}}});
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
    const QImage drawn = Gallery::renderBoth(view, QStringLiteral("conversation-many-lined-error"));
    EXPECT_EQ(drawn.size(), QSize(526, 596));
    // The error line stands inside the window, with room left below it for the pad and the composer.
    const QRect shown(error->mapTo(&view, QPoint(0, 0)), error->size());
    EXPECT_LT(shown.bottom(), view.height() / 2);
}
