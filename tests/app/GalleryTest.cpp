#include "app/AppDelegate.h"
#include "app/EdgeGeometry.h"
#include "app/UtilityPanel.h"
#include "conversation/HerdrOutputView.h"
#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"
#include "rail/EdgeNotchView.h"
#include "rail/SkelbruneView.h"
#include "services/SkelbruneModel.h"
#include "services/Updates.h"
#include "settings/SkelbruneSetting.h"
#include "support/AgentRows.h"
#include "support/FakeWindowSystem.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/QuietServices.h"

#include <QPainter>

#include <gtest/gtest.h>

// The panel, notch and conversation views in a sample state, for scripts/gallery (the rail's own
// states are in the rail's gallery).

namespace {

QList<HerdrAgent> sampleAgents()
{
    QList<HerdrAgent> agents;
    const char* states[] = {"working", "idle", "done"};
    for (int i = 0; i < 3; ++i) {
        HerdrAgent agent = AgentRows::pane("main", QString::number(i + 1));
        agent.title = QStringLiteral("Agent %1").arg(i + 1);
        agent.state = QString::fromLatin1(states[i]);
        agent.context = QStringLiteral("/home/me/api");
        agents << agent;
    }
    return agents;
}

} // namespace

TEST(Gallery, PlainEdgeViews)
{
    ManualClock clock;
    SkelbruneModel model(false);
    HubSources::setAgents(model.herdr(), sampleAgents());
    model.setPanelVisible(true);
    SkelbruneView panel(model, [] {});
    panel.resize(QSizeF(EdgeGeometry::panelSize.width(), EdgeGeometry::panelHeight(PanelTab::agents, 3)).toSize());
    EdgeNotchView notch(model, [] {}, Updates::shared());
    notch.resize(26, 69);
    HerdrOutputView conversation(model.herdr(), [] {}, [](bool) {});
    model.herdr().select(sampleAgents().first(), false);
    conversation.resize(EdgeGeometry::agentWindowSize.toSize());
    clock.advance(std::chrono::seconds(1));  // the panel's entrance and its heading's roll come to rest
    const struct {
        QWidget* view;
        const char* name;
    } views[] = {{&panel, "agents-panel"}, {&notch, "notch"}, {&conversation, "conversation"}};
    for (const auto& sample : views) {
        const QImage image = Gallery::renderBoth(*sample.view, QString::fromLatin1(sample.name));
        EXPECT_EQ(image.size(), sample.view->size()) << sample.name;
        // Each draws its surface: the middle is not left transparent.
        EXPECT_GT(Gallery::at(image, QPointF(image.width() / 2.0, image.height() / 2.0)).alpha(), 0) << sample.name;
    }
}

// A screen of 960 x 540 points (1920 x 1080 at scale 2) with the agents panel open and a conversation
// beside it: the window stands wholly on the screen, as tall as the screen allows.
TEST(Gallery, ConversationWindowOnAShortScreen)
{
    ManualClock clock;
    FakeWindowSystem windows{960, 540, 0};
    AppDelegate delegate{{QStringLiteral("skelbrune"), QStringLiteral("--test")}, windows, QuietServices::make()};
    SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults());
    delegate.applicationDidFinishLaunching();
    HubSources::setAgents(delegate.model().herdr(), sampleAgents());
    clock.advance(SkelbruneModel::hubThrottle);
    delegate.showPanel(PanelTab::agents);
    delegate.openLiveAgent(sampleAgents().first(), false);
    clock.advance(std::chrono::seconds(1));

    const QRectF screen(0, 0, 960, 540);
    QImage image(screen.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x3a, 0x40, 0x4c));
    {
        QPainter painter(&image);
        for (UtilityPanel* window : {delegate.panel(), delegate.liveAgentWindow()}) {
            ASSERT_TRUE(window && window->isOnScreen());
            EXPECT_TRUE(screen.contains(window->frame()));
            // At the shorter height the window's sections give way whole: nothing squeezed or overlapping.
            Gallery::settleAndCheck(*window, QStringLiteral("conversation-on-960x540-screen"));
            window->render(&painter, window->geometry().topLeft(), QRegion(), QWidget::DrawChildren);
        }
    }
    Gallery::save(image, QStringLiteral("conversation-on-960x540-screen"));
}
