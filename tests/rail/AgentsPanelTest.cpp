/*
 * Drives the agents page through the real view and model, with agents put straight into the hub
 * and time moved by hand. A test fills the model, builds a view on it, then reads the selector's
 * rows, sends them mouse events or renders the view to an image. Changes to the agents reach the
 * rows once the hub's throttle has passed on the manual clock, while a tab change replaces the
 * page at once. A selector pointer therefore has to be fetched again after a change of tab.
 */
#include "app/EdgeGeometry.h"
#include "hub/HerdrClient.h"
#include "platform/OutsideText.h"
#include "preferences/SkelbrunePreferences.h"
#include "rail/AgentSelectorPanel.h"
#include "rail/EdgeNotchView.h"
#include "rail/HerdrAgentRow.h"
#include "rail/RailView.h"
#include "rail/SkelbruneView.h"
#include "rail/UsagePage.h"
#include "services/SkelbruneModel.h"
#include "services/Updates.h"
#include "support/Gallery.h"
#include "support/HoverEvents.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Session, provider and folder are the same for the agents made here, so the pane ID is what tells
// two of them apart in the callbacks.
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

// Gives the child's rectangle in the view's coordinates, which are those of the rendered image.
// `view` has to be an ancestor of `child`, as mapTo() requires.
QRect inView(const QWidget& child, const QWidget& view) { return QRect(child.mapTo(&view, QPoint(0, 0)), child.size()); }

// The shown panel's window at the size the shell gives it for the page and its rows, once at rest.
QImage renderPanel(SkelbruneView& view, SkelbruneModel& model, ManualClock& clock, const char* name)
{
    model.setPanelVisible(true);
    clock.advance(std::chrono::seconds(1));  // the entrance, the heading's roll
    // The height follows from the model's tab and row count, so the agents have to be set before
    // this is called.
    const QSizeF size(EdgeGeometry::panelSize.width(), EdgeGeometry::panelHeight(model.selectedTab(), model.selectorRowCount()));
    return Gallery::render(view, size, name);
}

// Every label of `view` shows plain text only.
void expectPlainLabels(const QWidget& view)
{
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
}

} // namespace

TEST(AgentsPanel, AgentListRowsPreviewAndOpen)
{
    ManualClock clock;
    SkelbruneModel model(false);
    HubSources::setAgents(model.herdr(), {agent("1", "Fix the parser", "working"), agent("2", "Write docs", "idle")});
    // Empty until a hover arrives, so a callback that never ran cannot pass for a hover that
    // ended.
    std::optional<std::pair<QString, bool>> hovered;
    QString opened;
    model.onHoverLiveAgent = [&](const HerdrAgent& a, bool inside) { hovered = std::pair{a.paneID, inside}; };
    model.onOpenLiveAgent = [&](const HerdrAgent& a) { opened = a.paneID; };
    int closes = 0;
    SkelbruneView view(model, [&] { ++closes; });
    const QImage image = renderPanel(view, model, clock, "agents-panel");
    // Two rows of 54 and 148 for the rest of the panel make it 256 high.
    ASSERT_EQ(image.size(), QSize(416, 2 * 54 + 148));

    ASSERT_NE(view.selector(), nullptr);
    const QList<HerdrAgentRow*> rows = view.selector()->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->titleText(), OutsideText::line(QStringLiteral("Fix the parser")));
    // The rows are drawn where they are, one under the other.
    const QRect first = inView(*rows[0], view);
    const QRect second = inView(*rows[1], view);
    EXPECT_GT(Gallery::brightPixels(image, first), 0);
    EXPECT_GT(Gallery::brightPixels(image, second), 0);
    // QRect::bottom() is the last row inside the rectangle, so rows that touch still pass: one
    // from 0 to 53 and the next from 54.
    EXPECT_LT(first.bottom(), second.top());

    // The hover goes to the second row and the click to the first, so a callback that reports the
    // wrong row shows up as the wrong pane ID.
    HoverEvents::moveOnto(rows[1]);
    EXPECT_EQ(hovered, (std::pair{QStringLiteral("2"), true}));
    QTest::mouseClick(rows[0], Qt::LeftButton);
    EXPECT_EQ(opened, QStringLiteral("1"));

    HubSources::setAgents(model.herdr(), {});
    // The emptied list shows up in the panel only after the throttle interval, so the clock has to
    // move before the rows are read.
    clock.advance(SkelbruneModel::hubThrottle);
    EXPECT_TRUE(view.selector()->rows().isEmpty());
    EXPECT_TRUE(view.selector()->showsEmptyState());

    // Other tabs show their own page; coming back builds a new selector.
    model.setSelectedTab(PanelTab::settings);
    EXPECT_EQ(view.selector(), nullptr);
    model.setSelectedTab(PanelTab::agents);
    EXPECT_NE(view.selector(), nullptr);
}

TEST(AgentsPanel, TheUsagePagesConnectionsLeavesTheSelectorSafely)
{
    ManualClock clock;
    SkelbruneModel model(false);
    int sessionsChanged = 0;
    model.onSessionsChanged = [&] { ++sessionsChanged; };
    SkelbruneView view(model, [] {});
    model.setShowingUsage(true);
    ASSERT_NE(view.selector(), nullptr);
    ASSERT_NE(view.selector()->usagePage(), nullptr);
    // The click below makes the view drop this selector, so a QPointer is held: it turns null on
    // deletion, where a plain pointer would dangle.
    QPointer<AgentSelectorPanel> selector = view.selector();
    for (QAbstractButton* button : selector->usagePage()->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QLatin1String("Connections")) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    EXPECT_EQ(model.selectedTab(), PanelTab::connections);
    EXPECT_EQ(sessionsChanged, 1);
    EXPECT_EQ(view.selector(), nullptr);
    // Objects given to deleteLater() wait for the event loop, which this test does not run, so
    // their events are sent by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(selector.isNull());
}

// Any program can set its terminal's title, and Herdr reports it as the agent's: it is shown as written,
// on one line, and cannot reorder the row around it.
TEST(AgentsPanel, OutsideTextIsPlainOneLineAndIsolated)
{
    ManualClock clock;
    // Markup stays as typed. The right-to-left override U+202E is dropped, a line break becomes
    // one space, also for the pair \r\n, and the control characters ESC and BEL vanish while the
    // printable rest of their sequence stays: ESC "]0;set" BEL "title" ESC "[1m" is shown as
    // "]0;settitle[1m".
    const struct {
        QString title;
        QString shown;
    } cases[] = {
        {"<b>x</b> <img src=a.png>", "<b>x</b> <img src=a.png>"},
        {QString("evil") + QChar(0x202e) + "txet", "eviltxet"},
        {"two\nlines\r\nhere", "two lines here"},
        {"\x1b]0;set\x07title\x1b[1m", "]0;settitle[1m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        SkelbruneModel model(false);
        HubSources::setAgents(model.herdr(), {agent("1", c.title, "working")});
        SkelbruneView view(model, [] {});
        ASSERT_NE(view.selector(), nullptr);
        const QList<HerdrAgentRow*> rows = view.selector()->rows();
        // This has to stop the test, because rows[0] on an empty list is out of range.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0]->titleText(), c.shown);
        expectPlainLabels(view);
        const QImage image = renderPanel(view, model, clock, "agents-panel-outside-title");
        EXPECT_GT(Gallery::brightPixels(image, inView(*rows[0], view)), 0);
    }
}
