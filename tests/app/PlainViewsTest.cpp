/*
 * Builds the panel, the rail, the notch and the conversation view directly over a SkelbruneModel,
 * without an application delegate, and checks what they show and which callbacks they call. The
 * tests hand in callbacks that write to local variables, send clicks or enter and leave events to
 * the widgets, and then read those variables. Changes go the other way too: a new agent list or
 * tab set on the model alters the page the view holds, so a selector pointer taken earlier may no
 * longer be valid.
 */
#include "app/EdgeGeometry.h"
#include "app/SkelbruneModel.h"
#include "conversation/HerdrOutputView.h"
#include "platform/OutsideText.h"
#include "rail/AgentSelectorPanel.h"
#include "rail/EdgeNotchView.h"
#include "rail/HerdrAgentRow.h"
#include "rail/UsagePage.h"
#include "rail/RailView.h"
#include "rail/SkelbruneView.h"
#include "hub/HerdrClient.h"
#include "settings/Updates.h"
#include "support/ManualClock.h"

#include <QAbstractButton>
#include <QDir>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

HerdrAgent agent(const QString& pane, const QString& title, const QString& state)
{
    HerdrAgent a;
    a.paneID = pane;
    a.session = QStringLiteral("main");
    a.title = title;
    a.provider = QStringLiteral("claude");
    a.state = state;
    a.context = QStringLiteral("/home/me/api");
    return a;
}

// Renders `view` at `size`; with SKELBRUNE_GALLERY_DIR set, also writes it there as `name`.png.
QImage render(QWidget& view, QSizeF size, const char* name)
{
    view.resize(size.toSize());
    // grab() paints a widget that was never shown on screen. The picture is not compared with a
    // stored one; the tests only check that it is not null.
    const QImage image = view.grab().toImage();
    const QString gallery = qEnvironmentVariable("SKELBRUNE_GALLERY_DIR");
    if (!gallery.isEmpty()) {
        QDir().mkpath(gallery);
        image.save(gallery + '/' + QLatin1String(name) + ".png");
    }
    return image;
}

} // namespace

TEST(PlainViews, AgentListRowsPreviewAndOpen)
{
    ManualClock clock;
    SkelbruneModel model(false);
    model.herdr().setAgents({agent("1", "Fix the parser", "working"), agent("2", "Write docs", "idle")});
    // Empty until a row reports a hover, so a callback that never came differs from one that
    // reported the pointer leaving.
    std::optional<std::pair<QString, bool>> hovered;
    QString opened;
    model.onHoverLiveAgent = [&](const HerdrAgent& a, bool inside) { hovered = std::pair{a.paneID, inside}; };
    model.onOpenLiveAgent = [&](const HerdrAgent& a) { opened = a.paneID; };
    int closes = 0;
    SkelbruneView view(model, [&] { ++closes; });
    const QImage image = render(view, EdgeGeometry::panelSize, "agents-panel");
    EXPECT_FALSE(image.isNull());

    ASSERT_NE(view.selector(), nullptr);
    const QList<HerdrAgentRow*> rows = view.selector()->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->titleText(), OutsideText::line(QStringLiteral("Fix the parser")));
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(rows[1], &enter);
    EXPECT_EQ(hovered, (std::pair{QStringLiteral("2"), true}));
    // The first row is clicked while the second was hovered, so a callback handing over the wrong
    // agent would show.
    QTest::mouseClick(rows[0], Qt::LeftButton);
    EXPECT_EQ(opened, QStringLiteral("1"));

    model.herdr().setAgents({});
    // The first list was set before the view existed and needed no wait; a change under a living
    // view is given the hub's throttle.
    clock.advance(SkelbruneModel::hubThrottle);
    EXPECT_TRUE(view.selector()->rows().isEmpty());
    EXPECT_TRUE(view.selector()->showsEmptyState());

    // Other tabs show their own page; coming back builds a new selector.
    model.setSelectedTab(4);
    // The selector exists only while its tab is shown, so callers must fetch it again after a tab
    // change and expect null.
    EXPECT_EQ(view.selector(), nullptr);
    model.setSelectedTab(0);
    EXPECT_NE(view.selector(), nullptr);
}

TEST(PlainViews, TheUsagePagesConnectionsLeavesTheSelectorSafely)
{
    ManualClock clock;
    SkelbruneModel model(false);
    int sessionsChanged = 0;
    model.onSessionsChanged = [&] { ++sessionsChanged; };
    SkelbruneView view(model, [] {});
    model.setShowingUsage(true);
    ASSERT_NE(view.selector(), nullptr);
    ASSERT_NE(view.selector()->usagePage(), nullptr);
    // A QPointer turns null when its object is destroyed, which is how the last check can tell
    // that the selector is really gone.
    QPointer<AgentSelectorPanel> selector = view.selector();
    // The click makes the view drop the selector that owns the clicked button, while the button is
    // still handling the click and this loop has yet to read the buttons after it. Both need the
    // widgets alive until the deferred delete below; deleting them at once would leave dangling
    // pointers.
    for (QAbstractButton* button : selector->usagePage()->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QLatin1String("Connections")) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    EXPECT_EQ(model.selectedTab(), 2);
    EXPECT_EQ(sessionsChanged, 1);
    EXPECT_EQ(view.selector(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(selector.isNull());
}

TEST(PlainViews, RailAndNotchOpenThePanel)
{
    ManualClock clock;
    SkelbruneModel model(false);
    model.herdr().setAgents({agent("1", "A", "working"), agent("2", "B", "idle"), agent("3", "C", "done")});
    QList<int> opened;
    QList<std::optional<int>> hovers;
    RailView rail(model, Updates::shared(), [&](int tab) { opened << tab; }, [&](std::optional<int> tab) { hovers << tab; });
    EXPECT_FALSE(render(rail, QSizeF(54, 200), "rail").isNull());
    // Turned on first so that the hover has something to undo: entering the agents button goes
    // back from usage to the agent list.
    model.setShowingUsage(true);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(rail.agentsButton(), &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(rail.agentsButton(), &leave);
    // Entering reports the button's tab, 0, and leaving reports no tab.
    EXPECT_EQ(hovers, (QList<std::optional<int>>{0, std::nullopt}));
    EXPECT_FALSE(model.showingUsage());
    rail.agentsButton()->click();
    EXPECT_EQ(opened, QList<int>{0});
    model.setPanelVisible(true);
    rail.agentsButton()->click();
    EXPECT_EQ(opened, QList<int>{0}) << "not while the panel already shows the agent list";

    int notchOpens = 0;
    EdgeNotchView notch(model, [&] { ++notchOpens; }, Updates::shared());
    EXPECT_FALSE(render(notch, QSizeF(26, 69), "notch").isNull());
    QTest::mouseClick(&notch, Qt::LeftButton);
    EXPECT_EQ(notchOpens, 1);
}

TEST(PlainViews, ConversationShowsTheAgentAndAsksToResize)
{
    SkelbruneModel model(false);
    QList<bool> resizes;
    int closes = 0;
    HerdrOutputView view(model.herdr(), [&] { ++closes; }, [&](bool collapsed) { resizes << collapsed; });
    view.showAgent(agent("1", "Fix the parser", "working"));
    EXPECT_FALSE(render(view, EdgeGeometry::agentWindowSize, "conversation").isNull());
    EXPECT_TRUE(view.text().contains(QStringLiteral("Fix the parser")));
    const auto buttons = view.findChildren<QPushButton*>();
    // Clicks every push button, whatever it is for, so exactly one of them may ask for a resize
    // and one for closing. A new button that does either changes these counts.
    for (QPushButton* button : buttons) {
        button->click();
    }
    EXPECT_EQ(resizes, QList<bool>{true});
    EXPECT_EQ(closes, 1);
}
