/*
 * Checks the agent selector from its plain rules up to the working panel. The first tests call
 * SelectorRules directly for the summary line, the height and the arrow keys, with no widget
 * involved. The panel tests then put agents into a PanelWorld, build an AgentSelectorPanel on its
 * model, and send keys, clicks and hover events. Results are read back from the rows, from the
 * model or from callbacks that log their calls. The rules for height and movement reappear in the
 * panel tests, so a change to one of them is likely to fail in both places.
 */
#include "app/EdgeGeometry.h"
#include "platform/OutsideText.h"
#include "rail/AgentSectionHeader.h"
#include "rail/AgentSelectorPanel.h"
#include "rail/HerdrAgentRow.h"
#include "rail/SelectorRules.h"
#include "rail/UsagePage.h"
#include "support/AgentRows.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/FocusRing.h"
#include "ui/PanelTitle.h"

#include "support/HoverEvents.h"
#include "support/PanelWorld.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace HoverEvents;
using SelectorRules::Move;

namespace {

QList<AgentLight> lights(int needsYou, int working, int done, int idle)
{
    QList<AgentLight> result;
    // fill with a size also resizes the list, so a count of 0 leaves it empty and the other lights
    // are simply appended after these.
    result.fill(AgentLight::needsYou, needsYou);
    for (int i = 0; i < working; ++i) {
        result << AgentLight::working;
    }
    for (int i = 0; i < done; ++i) {
        result << AgentLight::done;
    }
    for (int i = 0; i < idle; ++i) {
        result << AgentLight::idle;
    }
    return result;
}

// All the agents share one context and therefore form one group, which the panel shows without a
// header.
QList<HerdrAgent> idlePanes(int count, const QString& context = QStringLiteral("/work/api"))
{
    QList<HerdrAgent> agents;
    for (int i = 0; i < count; ++i) {
        agents << panelAgent(QString::number(i + 1), QStringLiteral("Agent %1").arg(i + 1), QStringLiteral("idle"), context);
    }
    return agents;
}

// Follows the order in which the panel lists its rows, so comparing the result also checks
// grouping and sorting.
QStringList rowIDs(const AgentSelectorPanel& panel)
{
    QStringList ids;
    for (const HerdrAgentRow* row : panel.rows()) {
        ids << row->agent().id();
    }
    return ids;
}

// Includes rows lit by the hub's selection as well as by the keyboard's, in row order, so two ids
// can come back.
QStringList selectedIDs(const AgentSelectorPanel& panel)
{
    QStringList ids;
    for (const HerdrAgentRow* row : panel.rows()) {
        if (row->isSelected()) {
            ids << row->agent().id();
        }
    }
    return ids;
}

} // namespace

TEST(SelectorRules, SummaryLine)
{
    // Idle agents are named only when nothing else is going on: one that needs you, two working
    // and four idle read "1 needs you · 2 working". The singular has its own wording in both "1
    // agent" and "1 needs you".
    const struct {
        QList<AgentLight> lights;
        const char* summary;
    } cases[] = {
        {{}, "0 agents \u00B7 all quiet"},
        {lights(0, 0, 0, 1), "1 agent \u00B7 all quiet"},
        {lights(0, 0, 0, 3), "3 agents \u00B7 all quiet"},
        {lights(1, 2, 0, 4), "1 needs you \u00B7 2 working"},
        {lights(2, 0, 0, 0), "2 need you"},
        {lights(0, 0, 2, 0), "2 done"},
        {lights(3, 1, 1, 1), "3 need you \u00B7 1 working \u00B7 1 done"},
    };
    for (const auto& sample : cases) {
        // The expected text holds a middle dot beyond ASCII, so it is decoded explicitly as UTF-8.
        EXPECT_EQ(SelectorRules::summary(sample.lights), QString::fromUtf8(sample.summary));
    }
}

TEST(SelectorRules, HeightMatchesThePanelWindowAtEveryRowCount)
{
    // Zero rows are as tall as one, 186, which leaves room for the empty state. Eight rows reach
    // the greatest height, 564, a step of 54 for each row after the first: 186 + 7 × 54.
    EXPECT_EQ(SelectorRules::height(0), 186);
    EXPECT_EQ(SelectorRules::height(1), 186);
    EXPECT_EQ(SelectorRules::height(8), 564);
    // The discovery error line adds its height, never past the greatest.
    EXPECT_EQ(SelectorRules::height(1, 28), 214);
    // 186 + 6 × 54 + 28 = 538 still fits. One row more would make 592, so the next line expects
    // the limit of 564.
    EXPECT_EQ(SelectorRules::height(7, 28), 538);
    EXPECT_EQ(SelectorRules::height(8, 28), 564);
    for (const double errorLine : {0.0, 14.0, 28.0}) {
        for (int rows = 0; rows <= 14; ++rows) {
            // The panel's window is sized elsewhere, by EdgeGeometry, and is larger by the
            // surface's margin at top and bottom. The sweep runs to 14 rows to cover heights on
            // both sides of the limit.
            EXPECT_EQ(SelectorRules::height(rows, errorLine) + 2 * AgentOverlaySurface::margin(),
                      EdgeGeometry::panelHeight(PanelTab::agents, rows, errorLine))
                << rows << " rows, error line " << errorLine;
            EXPECT_LE(SelectorRules::height(rows, errorLine), 564);
        }
    }
}

TEST(SelectorRules, MovesClampAndRestart)
{
    const QStringList flat{"a", "b", "c"};
    const std::optional<QString> none;
    // The keyboard's selection decides when there is one, and the hub's serves only when there is
    // none. A selection that is not in the list restarts: Down takes the first row, Up the last.
    // Left and Right keep the present row, or choose the first when nothing is selected.
    const struct {
        std::optional<QString> keyboard;
        std::optional<QString> hub;
        Move move;
        const char* expected;
    } cases[] = {
        {none, none, Move::down, "a"},       {none, none, Move::up, "c"},
        {none, none, Move::left, "a"},       {none, none, Move::right, "a"},
        {"a", none, Move::down, "b"},        {"c", none, Move::down, "c"},
        {"a", none, Move::up, "a"},          {"b", none, Move::left, "b"},
        {none, "b", Move::down, "c"},        {none, "b", Move::up, "a"},
        {"gone", "b", Move::down, "a"},      {"gone", "b", Move::up, "c"},  // no fall back to the hub's
        {none, "unlisted", Move::down, "a"}, {none, "unlisted", Move::up, "c"},
    };
    for (const auto& sample : cases) {
        EXPECT_EQ(SelectorRules::move(flat, sample.keyboard, sample.hub, sample.move), QString(sample.expected))
            << sample.keyboard.value_or("-").toStdString() << " " << sample.hub.value_or("-").toStdString();
    }
    // With no rows there is nothing to choose, so the answer is nullopt and not an empty id.
    EXPECT_EQ(SelectorRules::move({}, none, none, Move::down), std::nullopt);
}

TEST(AgentSelectorPanel, SummaryEmptyStateHeadersAndHeight)
{
    PanelWorld world;
    AgentSelectorPanel panel(*world.model, [] {}, 400);
    EXPECT_EQ(panel.summary(), QStringLiteral("0 agents \u00B7 all quiet"));
    EXPECT_TRUE(panel.showsEmptyState());
    EXPECT_TRUE(panel.headers().isEmpty());
    // The 400 points asked for and the height of 186 each grow by 16, the margin on both sides.
    EXPECT_EQ(panel.sizeHint(), QSize(416, 186 + 16));

    world.setAgents(idlePanes(1));
    EXPECT_EQ(panel.summary(), QStringLiteral("1 agent \u00B7 all quiet"));
    EXPECT_FALSE(panel.showsEmptyState());
    EXPECT_TRUE(panel.headers().isEmpty()) << "one group shows no header";

    QList<HerdrAgent> agents{panelAgent("1", "Parser", "blocked"), panelAgent("2", "Docs", "working", "/work/web"),
                             panelAgent("3", "Tests", "working")};
    // One panel lives through all these changes, so the summary, headers and rows have to be
    // rebuilt from the model each time.
    world.setAgents(agents);
    EXPECT_EQ(panel.summary(), QStringLiteral("1 needs you \u00B7 2 working"));
    ASSERT_EQ(panel.headers().size(), 2);
    EXPECT_EQ(panel.headers()[0]->title(), OutsideText::line("api"));
    EXPECT_EQ(panel.headers()[1]->title(), OutsideText::line("web"));
    // Rows follow their groups and not the order given: agents 1 and 3 share "api" and come first,
    // then agent 2 under "web".
    EXPECT_EQ(rowIDs(panel), QStringList({agents[0].id(), agents[2].id(), agents[1].id()}));

    world.setAgents(idlePanes(9));
    EXPECT_EQ(panel.sizeHint().height(), 564 + 16);
    panel.resize(panel.sizeHint());
    panel.show();
    // Lets the pending layout run, as the scroll bar has no final range before that.
    QCoreApplication::processEvents();
    EXPECT_GT(panel.list()->verticalScrollBar()->maximum(), 0) << "nine rows scroll";
}

// The list is as tall as what it holds, group headers counted at their own height: no blank band under the
// last row however many groups there are, until the list scrolls.
TEST(AgentSelectorPanel, TheListIsAsTallAsItsRowsAndHeaders)
{
    const struct {
        int agents;
        int groups;
    } cases[] = {{1, 1}, {3, 1}, {2, 2}, {3, 2}, {4, 3}, {6, 3}};
    for (const auto& c : cases) {
        PanelWorld world;
        QList<HerdrAgent> agents;
        for (int i = 0; i < c.agents; ++i) {
            // Agents are dealt out to the groups in turn: with 4 agents and 3 groups, the first
            // and the fourth share p0.
            agents << panelAgent(QString::number(i + 1), QStringLiteral("Agent %1").arg(i + 1), QStringLiteral("idle"),
                                 QStringLiteral("/work/p%1").arg(i % c.groups));
        }
        world.setAgents(agents);
        AgentSelectorPanel panel(*world.model, [] {}, 400);
        panel.resize(panel.sizeHint());
        panel.show();
        QCoreApplication::processEvents();
        // Adds up the direct children that are not hidden, rows and headers alike, so the sum is
        // the height the list really has to hold.
        int held = 0;
        for (const QWidget* shown : panel.list()->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            held += shown->isVisibleTo(panel.list()->widget()) ? shown->height() : 0;
        }
        // Headers appear only from two groups on; a single group goes without.
        EXPECT_EQ(panel.headers().size(), c.groups >= 2 ? c.groups : 0);
        // The page's chrome leaves the list a pixel to spare.
        EXPECT_NEAR(panel.list()->viewport()->height(), held, 1) << c.agents << " agents in " << c.groups << " groups";
        // A range of 0 means there is nothing to scroll, so every row is in view.
        EXPECT_EQ(panel.list()->verticalScrollBar()->maximum(), 0);
    }
}

TEST(AgentSelectorPanel, DoneAgentsAreSummedUp)
{
    PanelWorld world;
    QList<HerdrAgent> agents = idlePanes(2);
    for (HerdrAgent& agent : agents) {
        agent.state = QStringLiteral("done");
        // Dated 1 s ahead of the clock, which then moves on by 2 s, so each agent has been done
        // for a second by the time the panel is built.
        agent.since = world.clock.now().addSecs(1);
    }
    world.clock.advance(2s);
    world.setAgents(agents);
    AgentSelectorPanel panel(*world.model, [] {}, 400);
    EXPECT_EQ(panel.summary(), QStringLiteral("2 done"));
}

TEST(AgentSelectorPanel, KeyboardSelectionReturnAndEscape)
{
    PanelWorld world;
    const QList<HerdrAgent> agents = idlePanes(3);
    world.setAgents(agents);
    QStringList opened;
    // Logs each opened agent. Comparing the log after every Return shows both what was opened and
    // that nothing else was.
    world.model->onOpenLiveAgent = [&](const HerdrAgent& agent) { opened << agent.id(); };
    int closes = 0;
    AgentSelectorPanel panel(*world.model, [&] { ++closes; }, 400);

    // The hub's selection is highlighted but never opened with Return.
    world.hub().select(agents[1], false);
    EXPECT_EQ(selectedIDs(panel), QStringList({agents[1].id()}));
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_TRUE(opened.isEmpty());

    // Down from the hub's selection; both rows light up while the two differ.
    QTest::keyClick(&panel, Qt::Key_Down);
    EXPECT_EQ(panel.keyboardSelection(), agents[2].id());
    // The list is in row order, the hub's choice first, and both are lit because the keyboard's
    // choice does not replace the hub's.
    EXPECT_EQ(selectedIDs(panel), QStringList({agents[1].id(), agents[2].id()}));
    QTest::keyClick(&panel, Qt::Key_Down);
    EXPECT_EQ(panel.keyboardSelection(), agents[2].id()) << "no wrap";
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_EQ(opened, QStringList({agents[2].id()}));

    // The chosen agent leaves the list: Up restarts from the last, Return meanwhile does nothing.
    world.setAgents({agents[0], agents[1]});
    // The keyboard's selection still names the agent that has left, so Return finds no row to open
    // and the log stays at one entry.
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 1);
    QTest::keyClick(&panel, Qt::Key_Up);
    // The same restart as in the table of moves: Up from a selection no longer listed goes to the
    // last row, not to the neighbour of the old one.
    EXPECT_EQ(panel.keyboardSelection(), agents[1].id());

    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST(AgentSelectorPanel, DownWithNothingSelectedChoosesTheFirstAndUpTheLast)
{
    PanelWorld world;
    const QList<HerdrAgent> agents = idlePanes(3);
    world.setAgents(agents);
    AgentSelectorPanel down(*world.model, [] {}, 400);
    QTest::keyClick(&down, Qt::Key_Down);
    EXPECT_EQ(down.keyboardSelection(), agents[0].id());
    // The keyboard's selection belongs to each panel, so a second panel on the same model starts
    // with none.
    AgentSelectorPanel up(*world.model, [] {}, 400);
    QTest::keyClick(&up, Qt::Key_Up);
    EXPECT_EQ(up.keyboardSelection(), agents[2].id());
    // Three steps up from the third row: the second, the first, and the first again.
    QTest::keyClick(&up, Qt::Key_Up);
    QTest::keyClick(&up, Qt::Key_Up);
    QTest::keyClick(&up, Qt::Key_Up);
    EXPECT_EQ(up.keyboardSelection(), agents[0].id()) << "no wrap";
}

TEST(AgentSelectorPanel, HoverOpenAndFreezeCallbacks)
{
    PanelWorld world;
    const QList<HerdrAgent> agents = idlePanes(2);
    world.setAgents(agents);
    QStringList calls;
    // Enter, leave and open go into one log, so their order is checked as well as their number.
    world.model->onHoverLiveAgent = [&](const HerdrAgent& agent, bool inside) {
        calls << (inside ? "enter " : "leave ") + agent.paneID;
    };
    world.model->onOpenLiveAgent = [&](const HerdrAgent& agent) { calls << "open " + agent.paneID; };
    AgentSelectorPanel panel(*world.model, [] {}, 400);
    panel.resize(panel.sizeHint());

    // The pointer entering the list freezes the order of the agents, so rows do not change places
    // under it; the leave further down lifts the freeze.
    send(panel.list(), QEvent::Enter);
    EXPECT_TRUE(world.model->frozenOrder().has_value());
    HerdrAgentRow* second = panel.rows()[1];
    // Entered without a move, as a row that appears under a pointer at rest is: not hovered, no preview.
    send(second, QEvent::Enter);
    EXPECT_FALSE(second->isHovered());
    moveOnto(second);
    EXPECT_TRUE(second->isHovered());

    // A rebuild of the list keeps the row, and so its hover.
    QList<HerdrAgent> changed = agents;
    changed[1].title = QStringLiteral("Renamed");
    world.setAgents(changed);
    // Compares pointers: the same widget must be reused for the agent. A new one would have lost
    // the hover and could have reported a second enter.
    ASSERT_EQ(panel.rows()[1], second);
    EXPECT_TRUE(second->isHovered());
    EXPECT_EQ(second->titleText(), OutsideText::line("Renamed"));

    QTest::mouseClick(second, Qt::LeftButton);
    send(second, QEvent::Leave);
    send(panel.list(), QEvent::Leave);
    EXPECT_FALSE(world.model->frozenOrder().has_value());
    // One enter only: neither the bare Enter event nor the rebuild of the list added another.
    EXPECT_EQ(calls, QStringList({"enter 2", "open 2", "leave 2"}));

    // Unset callbacks are skipped.
    world.model->onHoverLiveAgent = nullptr;
    world.model->onOpenLiveAgent = nullptr;
    // There is no result to compare; hovering and clicking only have to run through with both
    // callbacks unset.
    moveOnto(second);
    QTest::mouseClick(second, Qt::LeftButton);
}

TEST(AgentSelectorPanel, HeaderButtonsAndTheUsagePage)
{
    PanelWorld world;
    world.setAgents(idlePanes(1));
    int closes = 0;
    int sessionsChanged = 0;
    world.model->onSessionsChanged = [&] { ++sessionsChanged; };
    AgentSelectorPanel panel(*world.model, [&] { ++closes; }, 400);
    panel.resize(panel.sizeHint());

    QTest::mouseClick(panel.newSessionButton(), Qt::LeftButton);
    EXPECT_TRUE(world.model->showingNewSession());
    QTest::mouseClick(panel.hideButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);

    // Makes a keyboard selection now, so that its survival can be checked after the usage page has
    // come and gone.
    QTest::keyClick(&panel, Qt::Key_Down);
    QTest::mouseClick(panel.usageEntry(), Qt::LeftButton);
    EXPECT_TRUE(world.model->showingUsage());
    ASSERT_NE(panel.usagePage(), nullptr);
    // The key goes to the page itself, which handles Escape by going back; the panel's close
    // callback must not run, so the count stays at 1.
    QTest::keyClick(panel.usagePage(), Qt::Key_Escape);
    EXPECT_FALSE(world.model->showingUsage());
    EXPECT_EQ(panel.usagePage(), nullptr);
    EXPECT_EQ(closes, 1) << "Escape on the usage page goes back, it does not close";
    EXPECT_TRUE(panel.keyboardSelection().has_value()) << "the keyboard selection survives the usage page";

    world.model->setShowingUsage(true);
    ASSERT_NE(panel.usagePage(), nullptr);
    // The button is found by its accessible name. If no button carried that name nothing would be
    // clicked, and the checks below would fail.
    for (QAbstractButton* button : panel.usagePage()->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QLatin1String("Connections")) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    EXPECT_FALSE(world.model->showingUsage());
    EXPECT_EQ(world.model->selectedTab(), PanelTab::connections);
    // Counted over the whole test, so none of the earlier steps may have announced a change of
    // sessions either.
    EXPECT_EQ(sessionsChanged, 1);
}

// The arrows work the list; Tab reaches each of the panel's buttons, ringed, and comes back to the list, where
// the arrows work again. Space presses the button Tab brought the keyboard to.
TEST(AgentSelectorPanel, TabReachesThePanelsButtons)
{
    PanelWorld world;
    world.setAgents(idlePanes(2));
    AgentSelectorPanel panel(*world.model, [] {}, 400);
    panel.resize(panel.sizeHint());
    panel.show();
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    // The list's keys are handled by the panel itself, so the focus starts there and the first Tab
    // leads to the first button.
    panel.setFocus(Qt::OtherFocusReason);

    QList<QWidget*> reached;
    // Ends when Tab comes back to the panel. Four steps are expected, and the limit of six stops a
    // chain that never returns.
    for (int step = 0; step < 6 && (reached.isEmpty() || reached.last() != &panel); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.append(QApplication::focusWidget());
    }
    // The rows are missing on purpose: they are reached with the arrows and are not stops for Tab.
    const QList<QWidget*> wanted{panel.newSessionButton(), panel.hideButton(), panel.usageEntry(), &panel};
    EXPECT_EQ(reached, wanted);
    QTest::keyClick(&panel, Qt::Key_Down);
    EXPECT_TRUE(panel.keyboardSelection().has_value());

    for (QWidget* button : {static_cast<QWidget*>(panel.newSessionButton()), static_cast<QWidget*>(panel.usageEntry())}) {
        // Grabbed while the button is without the focus, so the difference from the second grab is
        // the painted ring.
        const QImage plain = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(FocusRing::shown(*button));
        EXPECT_NE(button->grab().toImage(), plain) << button->accessibleName().toStdString();
    }
    QTest::keyClick(panel.usageEntry(), Qt::Key_Space);
    EXPECT_TRUE(world.model->showingUsage());
}

TEST(AgentSelectorPanel, DiscoveryErrorAndUsageFromTheHub)
{
    // Sets up a discovery that fails with this message and a usage record for the provider
    // "codex", the same id the agent below carries.
    PanelWorld world(PanelWorld::Options{QStringLiteral("The process table could not be read."),
                                         ProviderUsage{"codex", "Codex", "Plus", {UsageWindow{"Weekly", 42, std::nullopt, 10080}}, std::nullopt}});
    world.setAgents({panelAgent("1", "Codex agent", "idle", "/work/api", "codex")});
    AgentSelectorPanel panel(*world.model, [] {}, 400);
    // The message waits in the world's options and must not show until discovery has run and
    // failed.
    EXPECT_TRUE(panel.errorText().isEmpty());
    world.startDiscovery();
    EXPECT_EQ(panel.errorText(), OutsideText::line("Local discovery unavailable: The process table could not be read."));
    world.model->setShowingUsage(true);
    ASSERT_NE(panel.usagePage(), nullptr);
    // One card, for the one provider that has usage to show.
    EXPECT_EQ(panel.usagePage()->cardIDs(), QStringList({"codex"}));
}
