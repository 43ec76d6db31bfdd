#include "app/AppDelegate.h"
#include "app/UtilityPanel.h"
#include "pages/MachinesPage.h"
#include "pages/NotesPage.h"
#include "pages/RailMorePill.h"
#include "preferences/SkelbrunePreferences.h"
#include "rail/AgentSelectorPanel.h"
#include "rail/RailView.h"
#include "rail/SkelbruneView.h"
#include "services/SkelbruneModel.h"
#include "settings/SettingsCard.h"
#include "settings/SkelbruneSetting.h"
#include "support/AgentRows.h"
#include "support/FakeWindowSystem.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/QuietServices.h"
#include "ui/FocusRing.h"
#include "ui/RailButton.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The app launched on a desktop, its panel opened as the shortcut opens it and holding the keyboard.
struct KeysWorld {
    KeysWorld()
    {
        SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults());
        delegate.applicationDidFinishLaunching();
        delegate.showPanel(PanelTab::agents);
        clock.advance(std::chrono::seconds(1));
    }

    // Gives the panel the keyboard. Offscreen, a window shown is made active, the rail too, which on the
    // desktop never takes the keyboard.
    void panelHoldsKeys()
    {
        QCoreApplication::processEvents();
        panel().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel()));
    }

    UtilityPanel& panel() { return *delegate.panel(); }
    SkelbruneView& view() { return *qobject_cast<SkelbruneView*>(panel().content()); }
    RailMorePill& pill() { return *qobject_cast<RailView*>(delegate.rail()->content())->morePill(); }

    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "the keyboard is nowhere";
        QTest::keyClick(focused, Qt::Key(key), modifiers);
    }

    // Tab (Shift+Tab) through the panel's stops, each ringed, until the rail's pill holds the keys.
    void tabToTheRail(Qt::KeyboardModifiers way)
    {
        for (int stops = 0; stops < 20 && !pill().holdsKeys(); ++stops) {
            press(Qt::Key_Tab, way);
            if (!pill().holdsKeys()) {
                QWidget* focused = QApplication::focusWidget();
                EXPECT_TRUE(focused && FocusRing::shown(*focused)) << (focused ? focused->metaObject()->className() : "none");
            }
        }
        ASSERT_TRUE(pill().holdsKeys()) << "Tab never left the panel";
    }

    ManualClock clock;
    FakeWindowSystem windows{1440, 900, 0};
    AppDelegate delegate{{QStringLiteral("skelbrune"), QStringLiteral("--test")}, windows, QuietServices::make()};
};

} // namespace

// The rail takes no keyboard, so the pages its "More" pill opens (usage, notes, machines, settings) are
// reached from the panel by keys alone: Tab goes through the panel's stops, then on to the rail, whose
// pages show with a ring on "Usage"; Shift+Tab goes the other way round, "More" first. Return opens the
// ringed page, which holds the keyboard: Tab rings its first control, Escape closes it. Once the rail
// stopped taking the keyboard, its buttons could not be reached by keys at all.
TEST(RailPagesByKeys, FromThePanelTabReachesEveryPageOfMore)
{
    const struct {
        const char* name;
        bool forward;
        int steps;  // from the pill's first ring, in the direction of travel
        std::function<bool(SkelbruneView&, SkelbruneModel&)> shown;
    } pages[] = {
        {"usage", true, 0, [](SkelbruneView& view, SkelbruneModel& model) { return view.selector() && model.showingUsage(); }},
        {"notes", true, 1, [](SkelbruneView& view, SkelbruneModel&) { return qobject_cast<NotesPage*>(view.page()) != nullptr; }},
        {"machines", true, 2,
         [](SkelbruneView& view, SkelbruneModel&) { return qobject_cast<MachinesPage*>(view.page()) != nullptr; }},
        {"settings", false, 1, [](SkelbruneView& view, SkelbruneModel&) { return view.settingsCard() != nullptr; }},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        KeysWorld world;
        world.delegate.setRailRevealed(true);
        world.clock.advance(std::chrono::seconds(1));
        world.panelHoldsKeys();
        RailMorePill& pill = world.pill();
        const Qt::KeyboardModifiers way = page.forward ? Qt::NoModifier : Qt::ShiftModifier;
        world.tabToTheRail(way);
        EXPECT_TRUE(pill.expanded());
        EXPECT_EQ(pill.ringed(), page.forward ? pill.pageButtons().first() : pill.moreButton());
        for (int step = 0; step < page.steps; ++step) {
            KeysWorld::press(Qt::Key_Tab, way);
        }
        EXPECT_TRUE(pill.ringed()->keyboardRing());
        const QString title = pill.ringed()->toolTip();
        KeysWorld::press(Qt::Key_Return);
        world.clock.advance(std::chrono::seconds(1));
        SkelbruneModel& model = world.delegate.model();
        EXPECT_TRUE(page.shown(world.view(), model)) << "Return opened " << title.toStdString();
        EXPECT_FALSE(pill.holdsKeys());
        EXPECT_TRUE(model.isPanelVisible());

        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QWidget* shownPage = world.view().page();
        EXPECT_TRUE(focused == shownPage || shownPage->isAncestorOf(focused)) << "the page holds the keyboard";
        if (!qobject_cast<NotesPage*>(shownPage)) {  // the note's editor takes Tab as typing
            // Tab rings the page's first control, or, on a page with none (usage), goes on to the rail.
            KeysWorld::press(Qt::Key_Tab);
            QWidget* next = QApplication::focusWidget();
            EXPECT_TRUE(pill.holdsKeys() || (shownPage->isAncestorOf(next) && FocusRing::shown(*next))) << "no ring";
            if (pill.holdsKeys()) {
                KeysWorld::press(Qt::Key_Escape);  // back to the page
                EXPECT_TRUE(shownPage->isAncestorOf(QApplication::focusWidget()));
            }
        }
        if (page.forward && page.steps == 0) {
            KeysWorld::press(Qt::Key_Escape);  // from the usage page back to the list, which then closes
            EXPECT_FALSE(model.showingUsage());
        }
        KeysWorld::press(Qt::Key_Escape);
        world.clock.advance(std::chrono::seconds(1));
        EXPECT_FALSE(model.isPanelVisible()) << "Escape closes the page";
    }
}

// The panel opened by the shortcut stands without the rail: Tab past its last stop brings the rail out with
// the ring on it. Escape there gives the keys back to the panel's last stop.
TEST(RailPagesByKeys, TabBringsOutTheRailAndEscapeComesBack)
{
    KeysWorld world;
    world.panelHoldsKeys();
    ASSERT_FALSE(world.delegate.railRevealed());
    world.tabToTheRail(Qt::NoModifier);
    EXPECT_TRUE(world.delegate.railRevealed()) << "the rail comes out";
    EXPECT_EQ(world.pill().ringed(), world.pill().pageButtons().first());
    KeysWorld::press(Qt::Key_Escape);
    EXPECT_FALSE(world.pill().holdsKeys());
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->window(), &world.panel());
    EXPECT_TRUE(FocusRing::shown(*focused)) << "back on the panel's last stop, ringed";
    EXPECT_TRUE(world.delegate.model().isPanelVisible());
}

// The keys' way as the user sees it: the ring on the rail's "Machines" beside the panel it came from, and
// on the settings card's first row once Return has opened the card and Tab has gone on.
TEST(Gallery, RailPagesRingedFromThePanel)
{
    KeysWorld world;
    QList<HerdrAgent> agents;
    for (int i = 1; i <= 3; ++i) {
        HerdrAgent agent = AgentRows::pane("main", QString::number(i));
        agent.title = QStringLiteral("Agent %1").arg(i);
        agents << agent;
    }
    HubSources::setAgents(world.delegate.model().herdr(), agents);
    world.clock.advance(SkelbruneModel::hubThrottle);
    world.delegate.setRailRevealed(true);
    world.clock.advance(std::chrono::seconds(1));
    world.panelHoldsKeys();
    UtilityPanel& rail = *world.delegate.rail();
    const auto look = [&](const QString& name) {
        world.clock.advance(std::chrono::seconds(1));
        Gallery::settleAndCheck(world.panel(), name);
        // The rail is drawn as it stands, unchecked: its frame leaves the open pill's shadow a few points
        // short at the bottom, whatever opened it.
        QCoreApplication::processEvents();
        const QRect both = world.panel().geometry().united(rail.geometry()).adjusted(-16, -16, 16, 16);
        QImage image(both.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x3a, 0x40, 0x4c));
        {
            QPainter painter(&image);
            for (QWidget* window : {static_cast<QWidget*>(&world.panel()), static_cast<QWidget*>(&rail)}) {
                window->render(&painter, window->geometry().topLeft() - both.topLeft(), QRegion(), QWidget::DrawChildren);
            }
        }
        Gallery::save(image, name);
    };
    world.tabToTheRail(Qt::NoModifier);
    KeysWorld::press(Qt::Key_Down);
    KeysWorld::press(Qt::Key_Down);
    ASSERT_EQ(world.pill().ringed(), world.pill().pageButtons().at(2));
    look(QStringLiteral("rail-more-ringed-from-the-panel"));

    KeysWorld::press(Qt::Key_Down);
    KeysWorld::press(Qt::Key_Return);
    ASSERT_NE(world.view().settingsCard(), nullptr);
    KeysWorld::press(Qt::Key_Tab);
    ASSERT_TRUE(FocusRing::shown(*QApplication::focusWidget()));
    look(QStringLiteral("panel-settings-card-row-ringed"));
}
