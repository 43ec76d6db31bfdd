#include "pages/RailMorePill.h"

#include "pages/PagesTheme.h"
#include "support/FakeWindowSystem.h"
#include "ui/FrameTicker.h"
#include "ui/RailButton.h"
#include "ui/Spring.h"

#include "support/HoverEvents.h"
#include "support/PanelWorld.h"

#include <QCoreApplication>
#include <QCursor>
#include <QTest>
#include <QEnterEvent>
#include <QKeyEvent>

#include <algorithm>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace HoverEvents;

namespace {

class Pill : public testing::Test {
protected:
    Pill() { FrameTicker::shared().setWindowSystem(&windows); }
    ~Pill() override { FrameTicker::shared().setWindowSystem(nullptr); }

    SkelbruneModel& model() { return *world.model; }
    RailButton* page(int index) const { return pill->pageButtons().at(index); }

    FakeWindowSystem windows;
    PanelWorld world;
    QList<PanelTab> opened;
    QStringList hovers;  // each hover with the usage flag seen at that moment
    std::unique_ptr<RailMorePill> pill = std::make_unique<RailMorePill>(
        *world.model, [this](PanelTab tab) { opened.append(tab); },
        [this](std::optional<PanelTab> tab) {
            hovers << (tab ? QString("tab %1 usage=%2").arg(rawValue(*tab)).arg(world.model->showingUsage())
                           : QString("none"));
        });
};

} // namespace

TEST_F(Pill, OpensOnEntryAndClosesAfterThePointerLeaves)
{
    EXPECT_FALSE(pill->expanded());
    EXPECT_TRUE(pill->group()->isHidden());
    enter(pill.get());
    EXPECT_TRUE(pill->expanded());
    EXPECT_FALSE(pill->group()->isHidden());
    EXPECT_LT(pill->groupScale(), 1) << "springing in from a smaller size";
    world.clock.advance(PagesTheme::morePill.spring);
    EXPECT_DOUBLE_EQ(pill->groupScale(), 1);
    EXPECT_DOUBLE_EQ(pill->groupOpacity(), 1);

    leave(pill.get());
    world.clock.advance(219ms);
    EXPECT_TRUE(pill->expanded());
    world.clock.advance(1ms);
    EXPECT_FALSE(pill->expanded());
    EXPECT_DOUBLE_EQ(pill->groupScale(), 1) << "leaving fades only";
    world.clock.advance(PagesTheme::morePill.fade);
    EXPECT_TRUE(pill->group()->isHidden());

    // Out and back within the wait: it stays open, and nothing is left pending.
    enter(pill.get());
    leave(pill.get());
    world.clock.advance(200ms);
    enter(pill.get());
    EXPECT_FALSE(pill->collapsePending());
    world.clock.advance(1s);
    EXPECT_TRUE(pill->expanded());

    // "More" toggles it.
    pill->moreButton()->click();
    EXPECT_FALSE(pill->expanded());
    pill->moreButton()->click();
    EXPECT_TRUE(pill->expanded());
}

// The buttons spring in: a spring of 0.26 s response and 0.82 damping carries them from 0.6 of their size,
// passing full size a little before they settle.
TEST_F(Pill, OpeningFollowsTheSpring)
{
    enter(pill.get());
    double elapsed = 0;
    for (const auto step : {40ms, 40ms, 40ms, 40ms, 60ms, 80ms}) {
        world.clock.advance(step);
        elapsed += std::chrono::duration<double>(step).count();
        EXPECT_NEAR(pill->groupScale(), 0.6 + 0.4 * springStep(elapsed, 0.26, 0.82), 0.002) << elapsed;
    }
    world.clock.advance(PagesTheme::morePill.spring);
    EXPECT_DOUBLE_EQ(pill->groupScale(), 1);
}

TEST_F(Pill, RailCollapsingClosesItAtOnce)
{
    model().setRailExpanded(true);
    enter(pill.get());
    leave(pill.get());
    ASSERT_TRUE(pill->collapsePending());
    model().setRailExpanded(false);
    EXPECT_FALSE(pill->expanded());
    EXPECT_TRUE(pill->group()->isHidden()) << "without animation";
    EXPECT_TRUE(pill->collapsePending()) << "the pending collapse is left to find nothing to do";
    world.clock.advance(PagesTheme::morePill.collapseDelay);
    EXPECT_FALSE(pill->expanded());
    model().setRailExpanded(true);
    EXPECT_FALSE(pill->expanded());
}

TEST_F(Pill, ReduceMotionShowsAndHidesAtOnce)
{
    windows.setReduceMotion(true);
    enter(pill.get());
    EXPECT_DOUBLE_EQ(pill->groupScale(), 1);
    EXPECT_DOUBLE_EQ(pill->groupOpacity(), 1);
    pill->setExpanded(false);
    EXPECT_TRUE(pill->group()->isHidden());
    EXPECT_DOUBLE_EQ(pill->groupOpacity(), 0);
}

TEST_F(Pill, ActiveFlagsFollowThePanel)
{
    const struct {
        bool visible;
        PanelTab tab;
        bool usage;
        QList<bool> active;  // Usage, Notes, Machines, Settings
    } cases[] = {
        {true, PanelTab::agents, true, {true, false, false, false}},
        {true, PanelTab::agents, false, {false, false, false, false}},
        {true, PanelTab::notes, true, {false, true, false, false}},
        {true, PanelTab::machines, false, {false, false, true, false}},
        {true, PanelTab::settings, false, {false, false, false, true}},
        {false, PanelTab::notes, true, {false, false, false, false}},
        {false, PanelTab::agents, true, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.tab));
        model().setPanelVisible(c.visible);
        model().setSelectedTab(c.tab);
        model().setShowingUsage(c.usage);
        QList<bool> active;
        for (int i = 0; i < 4; ++i) {
            active << (page(i)->symbolColor() != pill->moreButton()->symbolColor());
        }
        EXPECT_EQ(active, c.active);
    }
    // "More" is drawn active while the pill is open.
    const QColor closed = pill->moreButton()->symbolColor();
    pill->setExpanded(true);
    EXPECT_NE(pill->moreButton()->symbolColor(), closed);
}

TEST_F(Pill, ButtonsOpenTheirPagesAndUsageReportsThePointer)
{
    pill->setExpanded(true);
    const QStringList titles{"Usage", "Notes", "Machines", "Settings"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(page(i)->accessibleName(), titles[i]);
        page(i)->click();
    }
    EXPECT_EQ(opened, (QList<PanelTab>{PanelTab::agents, PanelTab::notes, PanelTab::machines, PanelTab::settings}));
    EXPECT_TRUE(model().showingUsage());

    model().setShowingUsage(false);
    enter(page(0));
    leave(page(0));
    EXPECT_EQ(hovers, (QStringList{"tab 0 usage=1", "none"}));
    EXPECT_TRUE(model().showingUsage()) << "leaving does not turn it back";
    enter(page(1));
    leave(page(1));
    EXPECT_EQ(hovers.size(), 2) << "only Usage reports the pointer";
}

// A leave reported while the pointer still rests on the pill or its Usage page (a window manager's window
// over it for a moment) neither folds the pill nor ends the page's hover; a pointer gone elsewhere does both.
TEST_F(Pill, OnlyAPointerGoneElsewhereHasLeft)
{
    for (const bool pointerStays : {true, false}) {
        SCOPED_TRACE(pointerStays ? "the pointer rests on the page" : "the pointer went elsewhere");
        hovers.clear();
        pill->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pill.get()));
        enter(pill.get());
        world.clock.advance(PagesTheme::morePill.spring);
        RailButton& usage = *page(0);
        QCursor::setPos(usage.mapToGlobal(usage.rect().center()));
        enter(&usage);
        if (!pointerStays) {
            QCursor::setPos(pill->mapToGlobal(QPoint(-20, -20)));
        }
        leave(&usage);
        leave(pill.get());
        world.clock.advance(1s);
        EXPECT_EQ(pill->expanded(), pointerStays);
        EXPECT_EQ(hovers.contains("none"), !pointerStays);
    }
}

// The keys of the window beside the rail move a ring through the pill, top to bottom: Tab and Down on,
// Shift+Tab and Up back, Return, Enter or Space press the ringed button. Past either end, or on Escape,
// the ring goes and the keys go back, saying which way; a page pressed opens and the ring goes with
// nothing given back. The pill stays open while it holds the keys, whatever the pointer did.
TEST_F(Pill, KeysFromBesideTheRailMoveARingThroughIt)
{
    QList<bool> givenBack;
    QObject::connect(pill.get(), &RailMorePill::keysGivenBack, [&givenBack](bool forward) { givenBack << forward; });
    const auto key = [this](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QKeyEvent press(QEvent::KeyPress, code, modifiers);
        return pill->passKey(press);
    };
    const QList<RailButton*> order{page(0), page(1), page(2), page(3), pill->moreButton()};
    const auto ringed = [&] { return order.indexOf(pill->ringed()); };

    EXPECT_FALSE(key(Qt::Key_Tab)) << "no keys held";
    pill->takeKeys(true);
    EXPECT_TRUE(pill->expanded());
    EXPECT_EQ(ringed(), 0);
    EXPECT_TRUE(page(0)->keyboardRing());
    const struct {
        int code;
        Qt::KeyboardModifiers modifiers;
        int ring;
    } moves[] = {{Qt::Key_Tab, Qt::NoModifier, 1},  {Qt::Key_Down, Qt::NoModifier, 2}, {Qt::Key_Tab, Qt::NoModifier, 3},
                 {Qt::Key_Up, Qt::NoModifier, 2},   {Qt::Key_Backtab, Qt::ShiftModifier, 1},
                 {Qt::Key_Tab, Qt::ShiftModifier, 0}};
    for (const auto& move : moves) {
        EXPECT_TRUE(key(move.code, move.modifiers));
        EXPECT_EQ(ringed(), move.ring) << move.code;
        EXPECT_EQ(order.at(move.ring)->keyboardRing(), true);
        EXPECT_EQ(std::count_if(order.begin(), order.end(), [](RailButton* b) { return b->keyboardRing(); }), 1);
    }
    enter(pill.get());
    leave(pill.get());
    world.clock.advance(1s);
    EXPECT_TRUE(pill->expanded()) << "the keys keep it open";
    EXPECT_FALSE(key(Qt::Key_A));

    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_FALSE(pill->holdsKeys());
    EXPECT_EQ(givenBack, QList<bool>{false}) << "before the first";
    EXPECT_FALSE(page(0)->keyboardRing());

    pill->takeKeys(false);
    EXPECT_EQ(pill->ringed(), pill->moreButton());
    EXPECT_TRUE(key(Qt::Key_Tab));
    EXPECT_EQ(givenBack, (QList<bool>{false, true})) << "past the last";
    pill->takeKeys(true);
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(givenBack, (QList<bool>{false, true, false}));

    const struct {
        int code;
        int page;
        PanelTab tab;
    } presses[] = {{Qt::Key_Return, 1, PanelTab::notes}, {Qt::Key_Enter, 2, PanelTab::machines}, {Qt::Key_Space, 3, PanelTab::settings}};
    for (const auto& press : presses) {
        pill->takeKeys(true);
        for (int step = 0; step < press.page; ++step) {
            key(Qt::Key_Tab);
        }
        opened.clear();
        EXPECT_TRUE(key(press.code));
        EXPECT_EQ(opened, QList<PanelTab>{press.tab});
        EXPECT_FALSE(pill->holdsKeys()) << "the page takes the keys";
    }
    EXPECT_EQ(givenBack.size(), 3);

    // The keys come from the panel: a page it shows already stays (a click would hide the panel), the
    // keys going back to it; the usage page takes the list's place.
    model().setPanelVisible(true);
    model().setSelectedTab(PanelTab::notes);
    pill->takeKeys(true);
    key(Qt::Key_Tab);
    opened.clear();
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(givenBack.size(), 4);
    EXPECT_TRUE(givenBack.last());
    model().setSelectedTab(PanelTab::agents);
    model().setShowingUsage(false);
    pill->takeKeys(true);
    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(model().showingUsage());
    EXPECT_FALSE(pill->holdsKeys());
}
