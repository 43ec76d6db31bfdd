#include "app/AppDelegate.h"
#include "app/EdgeGeometry.h"
#include "app/UtilityPanel.h"
#include "conversation/HerdrOutputView.h"
#include "hub/HerdrClient.h"
#include "pages/MachinesPage.h"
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
#include "ui/CircleIconButton.h"
#include "ui/PanelScrollArea.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QScrollBar>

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

// Every rail page on a short screen: 910 x 512 points (1366 x 768 at 1.5), 853 x 480 (1280 x 720 at 1.5)
// and 960 x 540 (1920 x 1080 at 2). The panel keeps the frame the screen leaves it, whatever its page
// holds, and stands within the visible frame; the page takes that height and its scroll view gives way,
// ending on whole rows. With the add form open, the explanation's last line still scrolls into view.
TEST(Gallery, RailPagesOnShortScreens)
{
    const QSize screens[] = {{910, 512}, {853, 480}, {960, 540}};
    const struct {
        const char* name;
        PanelTab tab;
        bool adding;
    } pages[] = {
        {"agents", PanelTab::agents, false},
        {"machines", PanelTab::machines, false},
        {"machines-add-form", PanelTab::machines, true},
        {"settings", PanelTab::settings, false},
        {"notes", PanelTab::notes, false},
        {"connections", PanelTab::connections, false},
    };
    QList<HerdrAgent> agents;
    for (int i = 0; i < 12; ++i) {
        HerdrAgent agent = AgentRows::pane("main", QString::number(i + 1));
        agent.title = QStringLiteral("Agent %1").arg(i + 1);
        agents << agent;
    }
    for (const QSize screen : screens) {
        ManualClock clock;
        FakeWindowSystem windows{double(screen.width()), double(screen.height()), 0};
        AppDelegate delegate{{QStringLiteral("skelbrune"), QStringLiteral("--test")}, windows, QuietServices::make()};
        SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults());
        delegate.applicationDidFinishLaunching();
        HubSources::setAgents(delegate.model().herdr(), agents);
        clock.advance(SkelbruneModel::hubThrottle);
        for (const auto& page : pages) {
            const QString name = QStringLiteral("panel-%1-%2x%3").arg(QLatin1String(page.name)).arg(screen.width()).arg(screen.height());
            SCOPED_TRACE(name.toStdString());
            if (!delegate.model().isPanelVisible() || delegate.model().selectedTab() != page.tab) {
                delegate.showPanel(page.tab);
            }
            clock.advance(std::chrono::seconds(1));
            UtilityPanel& panel = *delegate.panel();
            auto* view = qobject_cast<SkelbruneView*>(panel.content());
            ASSERT_NE(view, nullptr);
            auto* machines = qobject_cast<MachinesPage*>(view->page());
            if (page.adding) {
                ASSERT_NE(machines, nullptr);
                machines->addButton()->click();
                machines->addressField()->setText(QStringLiteral("dev@192.0.2.7"));
                machines->setUpButton()->setFocus(Qt::TabFocusReason);  // no field holds the caret
                machines->setExplaining(true);
                clock.advance(std::chrono::seconds(1));
            }
            Gallery::settleAndCheck(panel, name);
            const QRectF visible(0, 0, screen.width(), screen.height());
            EXPECT_TRUE(visible.adjusted(8, 8, -8, -8).contains(panel.frame()));
            // The page holds the window to its frame: no fixed height of its own makes it taller.
            EXPECT_EQ(panel.geometry(), platform::toQt(panel.frame(), visible).toAlignedRect());
            EXPECT_EQ(view->page()->height(), panel.height());
            if (page.adding) {
                auto* scroll = view->page()->findChild<PanelScrollArea*>();
                ASSERT_NE(scroll, nullptr);
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                Gallery::settleAndCheck(panel, name + QStringLiteral("-scrolled"));
                const QLabel* last = nullptr;
                for (const QLabel* label : scroll->widget()->findChildren<QLabel*>()) {
                    if (label->text().startsWith(QStringLiteral("4. Install"))) {
                        last = label;
                    }
                }
                ASSERT_NE(last, nullptr);
                const QRect shown = scroll->viewport()->mask().isEmpty() ? scroll->viewport()->rect()
                                                                         : scroll->viewport()->mask().boundingRect();
                EXPECT_TRUE(shown.contains(QRect(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size())))
                    << "the explanation's last line scrolls into view";
                scroll->verticalScrollBar()->setValue(0);
            }
            if ((page.adding || page.tab == PanelTab::settings) && screen.height() < 540) {
                (void)Gallery::renderBoth(panel, name);
            }
        }
    }
}
