/*
 * Checks the rail's buttons, its column of surfaces and the edge notch, both by their reported
 * state and by the pixels they draw. Most tests build a PanelWorld, feed it agents through
 * setAgents, and then step its manual clock, so springs and fades are sampled at exact times
 * instead of being waited for. The rail tests go through a fixture that records which tabs were
 * opened and hovered. Updates are driven by setPending on an object with no controller behind it.
 * The Gallery tests render widgets to images and sample colours at computed points. Shared
 * settings changed by a test are put back before it ends.
 */
#include "app/EdgeGeometry.h"
#include "pages/RailMorePill.h"
#include "preferences/SkelbrunePreferences.h"
#include "rail/EdgeNotchView.h"
#include "rail/RailAgentLight.h"
#include "rail/RailEntrance.h"
#include "rail/RailLightsButton.h"
#include "rail/RailSurface.h"
#include "rail/RailUpdateButton.h"
#include "rail/RailView.h"
#include "services/Updates.h"
#include "support/FakeWindowSystem.h"
#include "support/Gallery.h"
#include "ui/OverlayStyle.h"
#include "ui/OverlayTextButton.h"
#include "ui/RailButton.h"
#include "ui/RailTheme.h"
#include "ui/Spring.h"

#include "support/HoverEvents.h"
#include "support/PanelWorld.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QAccessible>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace HoverEvents;

namespace {

// An update wrapper that never starts a framework.
struct NoUpdates {
    // The first callback answers false and the second hands back a null controller, so a test
    // announces a version itself by calling setPending.
    Updates updates{[] { return false; }, [](platform::UpdateUserDriverDelegate&) -> platform::UpdateController* {
                        return nullptr;
                    }};
};

// Numbering starts at 1, so agents(3) makes "Agent 1" to "Agent 3", all in the one state. A count
// of 0 gives an empty list, which the empty rail and notch cases rely on.
QList<HerdrAgent> agents(int count, const QString& state = QStringLiteral("working"))
{
    QList<HerdrAgent> list;
    for (int i = 0; i < count; ++i) {
        list.append(panelAgent(QString::number(i + 1), QStringLiteral("Agent %1").arg(i + 1), state));
    }
    return list;
}

// Pixels of `image` inside `box` (points) whose alpha is above `alpha` (0–255).
int opaque(const QImage& image, const QRectF& box, int alpha = 60)
{
    // Counts device pixels, not points: at a ratio of 2 a box of 6 by 35 points covers 12 by 70
    // pixels. A box wholly outside the image intersects to an empty rectangle, so both loops are
    // skipped and the result is 0.
    int count = 0;
    const double ratio = image.devicePixelRatio();
    // toAlignedRect rounds outwards, so pixels only partly under the box are counted too. Clipping
    // to the image keeps pixelColor within its valid coordinates.
    const QRect pixels = QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect().intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            // The comparison is strict: a pixel whose alpha equals the threshold is not counted.
            count += image.pixelColor(x, y).alpha() > alpha ? 1 : 0;
        }
    }
    return count;
}

} // namespace

// ---- Button feedback ----

TEST(ButtonStyle, FeedbackFollowsTheTable)
{
    using SkelbruneButtonStyle::feedback;
    // Read against the case names, a state lists selected, hovered, pressed and enabled. A
    // stronger state replaces the fill of a weaker one and does not add to it: hovered gives 0.10,
    // hovered and pressed gives 0.16, not 0.26. Reduce motion changes the scale alone, and
    // disabling changes the opacity alone.
    const struct {
        const char* name;
        SkelbruneButtonStyle::State state;
        bool reduceMotion;
        Theme::Rgba fill;
        double highlight;
        double scale;
        double opacity;
    } cases[] = {
        {"selected", {1, 0, 0, true}, false, Theme::palette.accent.opacity(0.22), 0.12, 1, 1},
        {"selected pressed", {1, 0, 1, true}, false, Theme::palette.accent.opacity(0.30), 0.12, 0.96, 1},
        {"unselected", {0, 0, 0, true}, false, Theme::palette.primary.opacity(0), 0, 1, 1},
        {"hovered", {0, 1, 0, true}, false, Theme::palette.primary.opacity(0.10), 0.12, 1, 1},
        {"pressed", {0, 1, 1, true}, false, Theme::palette.primary.opacity(0.16), 0.12, 0.96, 1},
        {"pressed, reduce motion", {0, 1, 1, true}, true, Theme::palette.primary.opacity(0.16), 0.12, 1, 1},
        {"disabled selected", {1, 0, 0, false}, false, Theme::palette.accent.opacity(0.22), 0.12, 1, 0.45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto seen = feedback(c.state, c.reduceMotion);
        EXPECT_NEAR(seen.fill.alphaF(), c.fill.alpha, 0.005);
        // A fully clear fill shows no colour, so its channels are not compared. Red and blue are
        // enough to tell the accent from the primary colour.
        if (c.fill.alpha > 0) {
            EXPECT_NEAR(seen.fill.redF(), c.fill.red, 0.01);
            EXPECT_NEAR(seen.fill.blueF(), c.fill.blue, 0.01);
        }
        EXPECT_NEAR(seen.highlight, c.highlight, 1e-9);
        EXPECT_NEAR(seen.scale, c.scale, 1e-9);
        EXPECT_NEAR(seen.opacity, c.opacity, 1e-9);
    }
}

TEST(ButtonStyle, HoverIsIgnoredInFixtureModeAndReduceMotionNeverShrinks)
{
    // Runs a real button through enter, leave and press events, so it covers the path from event
    // to feedback that the table test above leaves out.
    ManualClock clock;
    FakeWindowSystem windows;
    // The ticker is shared and outlives this test, while `windows` is a local. The last line
    // therefore takes the pointer back before the object is destroyed.
    FrameTicker::shared().setWindowSystem(&windows);
    for (const bool fixture : {false, true}) {
        SCOPED_TRACE(fixture);
        SkelbrunePreferences::overrideFixture(fixture);
        RailButton button(QStringLiteral("gearshape"), QStringLiteral("Settings"), false, {});
        enter(&button);
        clock.advance(200ms);
        // The same enter event is sent in both rounds; in fixture mode the button must not take it
        // as a hover, so its fill stays at 0 where the other round reaches 0.10.
        EXPECT_EQ(button.isHovered(), !fixture);
        EXPECT_NEAR(button.feedback().fill.alphaF(), fixture ? 0 : 0.10, 0.005);
        leave(&button);
        clock.advance(200ms);
        EXPECT_NEAR(button.feedback().fill.alphaF(), 0, 0.005);
    }
    // The override is static, so it has to be lifted here or the rest of this test and those after
    // it would run in fixture mode.
    SkelbrunePreferences::overrideFixture(false);

    windows.setReduceMotion(true);
    RailButton button(QStringLiteral("gearshape"), QStringLiteral("Settings"), false, {});
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(15, 14));
    // The clock has not moved since the press, so a fill that was still fading in would fail the
    // next check.
    EXPECT_EQ(button.feedback().scale, 1);
    EXPECT_NEAR(button.feedback().fill.alphaF(), 0.16, 0.005) << "the fill changes at once";
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(15, 14));
    windows.setReduceMotion(false);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(15, 14));
    // With motion allowed the press is animated, so the clock must run on before the scale can be
    // expected at 0.96.
    clock.advance(200ms);
    EXPECT_NEAR(button.feedback().scale, 0.96, 1e-9);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(15, 14));
    FrameTicker::shared().setWindowSystem(nullptr);
}

TEST(ButtonStyle, TextButtonIsNeverCutShortAndShowsItsTitleVerbatim)
{
    // The title holds a per cent sign, an ampersand and "%1", which rich formatting, mnemonic
    // handling or QString::arg could each alter.
    ManualClock clock;
    int clicks = 0;
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new OverlayTextButton(QStringLiteral("Use 100% & more of %1 tokens"), [&] { ++clicks; });
    layout->addWidget(button);
    // 40 points are far too few for the title, so the layout is pressed to squeeze the button. The
    // button must keep its size hint and run past the row instead.
    row.resize(40, 20);
    row.show();
    EXPECT_EQ(button->title(), QStringLiteral("Use 100% & more of %1 tokens"));
    const QFontMetricsF metrics(OverlayStyle::label());
    // The text's own advance plus at least 20 points of padding; a narrower button would crowd or
    // clip the title.
    EXPECT_GE(button->width(), metrics.horizontalAdvance(button->title()) + 20);
    EXPECT_EQ(button->size(), button->sizeHint());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(clicks, 1);
}

TEST(Gallery, RailButtonsInEachFeedbackState)
{
    // Compares painted pixels with the alphas from the feedback table, composed by hand. The row
    // mixes plain, selected, hovered and disabled buttons, so each fill can be judged beside the
    // others in one image.
    ManualClock clock;
    FakeWindowSystem windows;
    FrameTicker::shared().setWindowSystem(&windows);
    windows.setReduceMotion(true);  // states show at once
    QWidget sheet;
    auto* layout = new QHBoxLayout(&sheet);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* plain = new RailButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), false, {});
    auto* selected = new RailButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), true, {});
    auto* hovered = new RailButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), false, {});
    auto* disabled = new RailButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), true, {});
    disabled->setEnabled(false);
    auto* text = new OverlayTextButton(QStringLiteral("Copy 100%"), {});
    for (QWidget* button : QList<QWidget*>{plain, selected, hovered, disabled, text}) {
        layout->addWidget(button);
    }
    sheet.adjustSize();
    sheet.show();
    enter(hovered);
    const QImage image = Gallery::renderBoth(sheet, QStringLiteral("rail-buttons"));
    const auto box = [&](QWidget* w) { return QRectF(w->geometry()); };
    // The point is the middle of the top edge, 3 points down, where the fill and highlight show
    // without the symbol in the middle.
    const auto corner = [&](QWidget* w) { return box(w).topLeft() + QPointF(w->width() / 2.0, 3); };
    // The selected button's fill is the accent; the plain one leaves its corner clear.
    const QColor fill = Gallery::at(image, corner(selected));
    EXPECT_GT(fill.blue(), fill.red());
    // The 0.12 highlight lies over the 0.22 fill: 0.22 + 0.12 × 0.78 = 0.3136. The wide tolerance
    // leaves room for how the edge is painted.
    EXPECT_NEAR(fill.alphaF(), 0.22 + 0.12 * (1 - 0.22), 0.08) << "accent fill under the white highlight";
    EXPECT_EQ(Gallery::at(image, corner(plain)).alpha(), 0);
    // The same sum for a hovered button: 0.10 + 0.12 × 0.90 = 0.208.
    EXPECT_NEAR(Gallery::at(image, corner(hovered)).alphaF(), 0.10 + 0.12 * 0.9, 0.08);
    // Disabled buttons are drawn at 0.45 opacity, so about 0.14 is expected here, under the limit
    // of 0.6 × 0.31 = 0.19.
    EXPECT_LT(Gallery::at(image, corner(disabled)).alphaF(), fill.alphaF() * 0.6);
    // The symbols: white, accent-blue while selected.
    EXPECT_GT(opaque(image, box(plain), 200), 10);
    // Fill and highlight together reach an alpha of only about 80 out of 255, so a threshold of
    // 200 counts the drawn strokes alone.
    EXPECT_GT(opaque(image, box(text), 200), 20);
    FrameTicker::shared().setWindowSystem(nullptr);
}

// ---- Rail ----

namespace {

// Holds all a rail needs and records what it reports. Members are destroyed in reverse order, so
// the rail goes first, while the model, the updates and the lists its callbacks append to still
// exist. `rail` must stay the last member.
struct RailFixture {
    explicit RailFixture(int count, const QString& state = QStringLiteral("working"))
    {
        // The model is expanded and filled before the rail is built, so a test starts from a
        // populated column. A test of the entrance has to collapse it first.
        world.model->setRailExpanded(true);
        world.setAgents(agents(count, state));
        rail = std::make_unique<RailView>(*world.model, none.updates, [this](PanelTab tab) { opened << tab; },
                                          [this](std::optional<PanelTab> tab) { hovers << tab; });
    }

    PanelWorld world;
    NoUpdates none;
    QList<PanelTab> opened;
    // A tab is recorded when a hover starts and nullopt when it ends, so the list shows the order
    // of both.
    QList<std::optional<PanelTab>> hovers;
    std::unique_ptr<RailView> rail;
};

} // namespace

TEST(Rail, LightsAndCount)
{
    {
        RailFixture f(8);
        // At most six lights are shown and the rest become a number: 8 agents give 6 lights and
        // "+2".
        EXPECT_EQ(f.rail->lightsButton()->lights().size(), 6);
        EXPECT_EQ(f.rail->lightsButton()->countText(), QStringLiteral("+2"));
        EXPECT_FALSE(f.rail->lightsButton()->showsEmptyDot());
        EXPECT_EQ(f.rail->lightsButton()->toolTip().contains(QStringLiteral("Agents · 8 working")), true);
        EXPECT_EQ(f.rail->lightsButton()->accessibleName(), QStringLiteral("Agents. 8 working"));
        // Six slots of 22, 18 for the count line and 2 at each end: 154 in all.
        EXPECT_EQ(f.rail->lightsButton()->height(), 2 + 6 * 22 + 18 + 2);
    }
    {
        RailFixture f(0);
        EXPECT_TRUE(f.rail->lightsButton()->showsEmptyDot());
        EXPECT_TRUE(f.rail->lightsButton()->countText().isEmpty());
        // With no agents the dot takes one slot of 22, so the button is 26 high and does not
        // collapse to nothing.
        EXPECT_EQ(f.rail->lightsButton()->height(), 2 + 22 + 2);
    }
}

// Tab reaches "More", ringed, and Space opens it; Tab then reaches each page it shows, and Space opens that page.
TEST(Rail, TabReachesTheMorePillsButtons)
{
    RailFixture f(2);
    RailView& rail = *f.rail;
    rail.resize(54, 300);
    rail.show();
    QApplication::setActiveWindow(&rail);
    // Tab moves the focus only inside an active window, so the test stops here if the window does
    // not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rail));
    RailMorePill& pill = *rail.morePill();
    rail.setFocus(Qt::OtherFocusReason);
    // Grabbed before the button has the focus; the later grab must differ, which shows the ring is
    // really painted.
    const QImage plain = pill.moreButton()->grab().toImage();
    QTest::keyClick(&rail, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), pill.moreButton());
    EXPECT_NE(pill.moreButton()->grab().toImage(), plain) << "ringed";

    QTest::keyClick(pill.moreButton(), Qt::Key_Space);
    ASSERT_TRUE(pill.expanded());
    QList<QWidget*> reached;
    // Stops once Tab is back on "More". The limit of six steps, one above the five expected, keeps
    // a focus chain that misses the button from looping forever.
    for (int step = 0; step < 6 && (reached.isEmpty() || reached.last() != pill.moreButton()); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.append(QApplication::focusWidget());
    }
    const QList<RailButton*>& pages = pill.pageButtons();
    EXPECT_EQ(reached, (QList<QWidget*>{pages[0], pages[1], pages[2], pages[3], pill.moreButton()}));
    pages[3]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pages[3], Qt::Key_Space);
    // Comparing the whole list also proves that opening the pill with Space reported no tab.
    EXPECT_EQ(f.opened, QList<PanelTab>{PanelTab::settings});
}

TEST(Rail, LightsAreSelectedOnlyWhileTheAgentListShows)
{
    RailFixture f(2);
    SkelbruneModel& model = *f.world.model;
    // All three conditions have to hold together: panel visible, agents tab chosen, usage page
    // away. The first row meets them and each other row breaks exactly one.
    const struct {
        bool visible;
        PanelTab tab;
        bool usage;
        bool selected;
    } cases[] = {
        {true, PanelTab::agents, false, true},
        {true, PanelTab::agents, true, false},
        {true, PanelTab::settings, false, false},
        {false, PanelTab::agents, false, false},
    };
    for (const auto& c : cases) {
        // One rail lives through all the rows, so it has to follow changes in the model. Each row
        // sets all three values and inherits nothing from the one before.
        model.setPanelVisible(c.visible);
        model.setSelectedTab(c.tab);
        model.setShowingUsage(c.usage);
        EXPECT_EQ(f.rail->lightsButton()->isSelected(), c.selected) << c.visible << rawValue(c.tab) << c.usage;
    }
}

// A click on the lights always asks for the agent list, the usage page put away: while the list shows the shell
// gives it the keyboard (the rail takes none) and never closes it.
TEST(Rail, ClickGuard)
{
    const struct {
        const char* name;
        bool visible;
        PanelTab tab;
        bool usage;
        QList<PanelTab> opened;
    } cases[] = {
        {"list shown", true, PanelTab::agents, false, {PanelTab::agents}},
        {"usage page", true, PanelTab::agents, true, {PanelTab::agents}},
        {"settings card", true, PanelTab::settings, false, {PanelTab::agents}},
        {"hidden", false, PanelTab::agents, false, {PanelTab::agents}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row starts with an empty `opened`, so the comparison sees this
        // click alone.
        RailFixture f(1);
        f.world.model->setPanelVisible(c.visible);
        f.world.model->setSelectedTab(c.tab);
        f.world.model->setShowingUsage(c.usage);
        f.rail->lightsButton()->click();
        EXPECT_EQ(f.opened, c.opened);
        EXPECT_FALSE(f.world.model->showingUsage()) << "the list, not the usage page";
    }
}

// A leave reported while the pointer still rests on the lights (a window manager's window over it for a
// moment) ends no hover: only a pointer that stands elsewhere has left.
TEST(Rail, HoverTurnsUsageOffAndReportsTheAgentsTab)
{
    for (const bool pointerStays : {false, true}) {
        SCOPED_TRACE(pointerStays ? "the pointer rests on the lights" : "the pointer went elsewhere");
        RailFixture f(1);
        f.rail->resize(54, 200);
        f.rail->show();
        // The cursor is placed in global coordinates, so the window must be on screen before they
        // are worked out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.rail.get()));
        RailLightsButton& lights = *f.rail->lightsButton();
        f.world.model->setShowingUsage(true);
        // The real cursor is moved as well as the event sent, since the rail looks at where the
        // pointer stands when a leave arrives.
        QCursor::setPos(lights.mapToGlobal(lights.rect().center()));
        enter(&lights);
        EXPECT_FALSE(f.world.model->showingUsage());
        if (!pointerStays) {
            // 20 points beyond the rail's top left corner, so the pointer is over neither the
            // lights nor the rest of the rail.
            QCursor::setPos(f.rail->mapToGlobal(QPoint(-20, -20)));
        }
        leave(&lights);
        const QList<std::optional<PanelTab>> gone{PanelTab::agents, std::nullopt};
        EXPECT_EQ(f.hovers, pointerStays ? QList<std::optional<PanelTab>>{PanelTab::agents} : gone);
    }
}

TEST(Rail, UpdatePillComesAndGoesWithPending)
{
    // An idle agent: a working one's blue spinner turns where the pill grows in.
    RailFixture f(1, QStringLiteral("idle"));
    f.rail->resize(54, 200);
    EXPECT_EQ(f.rail->updateButton(), nullptr);
    EXPECT_EQ(f.rail->surfaces().size(), 2);
    f.none.updates.setPending(QStringLiteral("2.1.0"));
    ASSERT_NE(f.rail->updateButton(), nullptr);
    // The pill grows in from nothing rather than popping up.
    const auto disc = [&] {
        // The centre of the pill's disc in the rail's coordinates. Every call grabs the rail
        // again, so it reads the frame at the clock's present time.
        const QPoint centre = f.rail->updateButton()->mapTo(f.rail.get(), QPoint(15, 18));
        return f.rail->grab().toImage().pixelColor(centre);
    };
    // No time has passed since setPending, so the disc is not yet blue; after 500 ms it must be.
    EXPECT_LT(disc().blue(), 100);
    f.world.clock.advance(500ms);
    EXPECT_GT(disc().blue(), 200);
    EXPECT_EQ(f.rail->updateButton()->toolTip(),
              Qt::convertFromPlainText(QStringLiteral("Skelbrune 2.1.0 is ready. Click to install."), Qt::WhiteSpaceNoWrap));
    EXPECT_EQ(f.rail->updateButton()->accessibleName(), QStringLiteral("Update to Skelbrune 2.1.0"));
    // The order is from top to bottom, with the update pill above the lights. The list is kept
    // because the pill is looked at again after the rail has dropped it.
    const QList<RailSurface*> surfaces = f.rail->surfaces();
    ASSERT_EQ(surfaces.size(), 3);
    EXPECT_EQ(surfaces[0]->id(), QStringLiteral("update"));
    EXPECT_EQ(surfaces[1]->id(), QStringLiteral("lights"));
    EXPECT_EQ(surfaces[2]->id(), QStringLiteral("more"));
    f.rail->updateButton()->click();
    EXPECT_TRUE(f.none.updates.startRequested());
    f.world.clock.advance(500ms);  // the column has made room for the pill
    const int lightsTop = surfaces[1]->y();
    f.none.updates.setPending(std::nullopt);
    EXPECT_EQ(f.rail->updateButton(), nullptr);
    // surfaces() lets go of the pill at once, while its widget remains a child of the rail for the
    // closing animation. That is why the two counts differ, 2 here and 3 among the children.
    EXPECT_EQ(f.rail->surfaces().size(), 2);
    // The pill shrinks and fades where it stood before the column closes up.
    ASSERT_EQ(f.rail->findChildren<RailSurface*>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
    EXPECT_EQ(surfaces[1]->y(), lightsTop) << "the lights keep their place while the pill goes";
    // 200 ms in, the pill is still shown and the lights have not moved; at 500 ms in total it has
    // finished.
    f.world.clock.advance(200ms);
    EXPECT_FALSE(surfaces[0]->isHidden());
    EXPECT_EQ(surfaces[1]->y(), lightsTop);
    f.world.clock.advance(300ms);
    // No event loop runs here to carry out deferred deletions, so they are delivered by hand.
    // After this line surfaces[0] must not be used, as the pill is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.rail->findChildren<RailSurface*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
    f.world.clock.advance(500ms);
    EXPECT_LT(f.rail->surfaces().constFirst()->y(), lightsTop) << "then the column closes up";
}

// When the rail gains an agent the pill below springs to its new place rather than jumping there.
TEST(Rail, TheColumnSpringsWhenTheAgentsChange)
{
    // Samples one position at three moments: at once, at 100 ms and at 500 ms. A jump would fail
    // the first check and a spring that stops short would fail the last.
    RailFixture f(2);
    f.rail->resize(54, 300);
    RailSurface* lights = f.rail->surfaces()[0];
    RailSurface* more = f.rail->surfaces()[1];
    // The gap is measured before the change, so the resting place can be worked out from the
    // lights' new bottom edge without a fixed number.
    const int gap = more->y() - (lights->y() + lights->height());
    const int before = more->y();
    f.world.setAgents(agents(3));
    EXPECT_EQ(more->y(), before) << "the spring has only begun";
    f.world.clock.advance(100ms);
    EXPECT_GT(more->y(), before);
    // The lights are read afresh after growing, so the bound is the new resting place and not the
    // old one.
    EXPECT_LT(more->y(), lights->y() + lights->height() + gap) << "still on its way";
    f.world.clock.advance(400ms);
    EXPECT_EQ(more->y(), lights->y() + lights->height() + gap);
}

TEST(Rail, EntranceByTheTable)
{
    // Progress 1 is the settled look and 0 the hidden one. With the flag set, the hidden look
    // differs from the settled one only in its third value, the opacity, so nothing moves or
    // changes size.
    EXPECT_EQ(RailEntrance::look(1, false), (RailEntrance::Look{0, 1, 1}));
    EXPECT_EQ(RailEntrance::look(0, false), (RailEntrance::Look{44, 0.6, 0, 6}));
    EXPECT_EQ(RailEntrance::look(0, true), (RailEntrance::Look{0, 1, 0}));
    // Only an expanding rail staggers its elements: index 1 waits 18 ms, index 0 does not wait,
    // and collapsing or setting the flag removes the wait.
    EXPECT_EQ(RailEntrance::delay(true, 1, false), 18ms);
    EXPECT_EQ(RailEntrance::delay(true, 0, false), 0ms);
    EXPECT_EQ(RailEntrance::delay(false, 1, false), 0ms);
    EXPECT_EQ(RailEntrance::delay(true, 1, true), 0ms);

    // Index 1 starts 18 ms after index 0; collapsing fades both together over 0.1 s.
    RailFixture f(1);
    f.world.model->setRailExpanded(false);
    f.world.clock.advance(100ms);
    const QList<RailSurface*> surfaces = f.rail->surfaces();
    // The cast is unchecked: it relies on every surface carrying a RailEntrance as its graphics
    // effect.
    auto entrance = [&](int i) { return static_cast<RailEntrance*>(surfaces[i]->graphicsEffect()); };
    EXPECT_EQ(entrance(0)->current().opacity, 0);
    EXPECT_EQ(entrance(1)->current().opacity, 0);
    f.world.model->setRailExpanded(true);
    // One millisecond short of the 18 ms stagger: the first element has begun to show and the
    // second must still be at 0.
    f.world.clock.advance(17ms);
    EXPECT_GT(entrance(0)->current().opacity, 0);
    EXPECT_GT(entrance(0)->current().blur, 0) << "an element comes into focus as it springs in";
    EXPECT_EQ(entrance(1)->current().opacity, 0);
    f.world.clock.advance(500ms);
    EXPECT_EQ(entrance(1)->current(), (RailEntrance::Look{0, 1, 1}));
}

TEST(Gallery, RailStates)
{
    const struct {
        const char* name;
        int count;
        bool update;
        int lights;
        QString countText;
    } cases[] = {
        {"rail-empty", 0, false, 0, {}},
        {"rail-three", 3, false, 3, {}},
        {"rail-six-and-two", 8, false, 6, QStringLiteral("+2")},
        {"rail-update", 3, true, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Blocked agents show the needs-you orange, which the colour checks on the lights look
        // for.
        RailFixture f(c.count, QStringLiteral("blocked"));
        if (c.update) {
            f.none.updates.setPending(QStringLiteral("2.1.0"));
            f.world.clock.advance(500ms);  // the column has settled around the new pill
        }
        // The window's size is computed from the same agent count and update flag as the rail's
        // own content, so the drawn column is checked inside the frame it would really get.
        const EdgeGeometry::EdgeContent content{c.count, c.count, true, c.update};
        // The window is the shell's: the collapsed column and the room below it.
        f.rail->resize(EdgeGeometry::railFrame(0, content, QRectF(0, 0, 1920, 1080)).size().toSize());
        f.rail->show();
        const QImage image = Gallery::renderBoth(*f.rail, QString::fromLatin1(c.name));
        EXPECT_EQ(f.rail->lightsButton()->lights().size(), c.lights);
        EXPECT_EQ(f.rail->lightsButton()->countText(), c.countText);
        // Each element stands on its own dark surface, 38 points wide, inside the window.
        // The column stands as far from the window's top as from its sides.
        QList<QRectF> boxes;
        for (RailSurface* surface : f.rail->surfaces()) {
            // surface() is relative to its own widget, so it is moved by the widget's position
            // into the rail's coordinates, which the image shares.
            const QRectF box = surface->surface().translated(surface->pos());
            EXPECT_EQ(box.width(), 38);
            // The box is drawn in by 4 points to leave its edges out of the count.
            EXPECT_GT(opaque(image, box.adjusted(4, 4, -4, -4), 200), int(box.width() * box.height() * 0.5));
            boxes.append(box);
        }
        EXPECT_EQ(boxes.constFirst().top(), boxes.constFirst().left());
        // Every gap between two surfaces is alike.
        for (qsizetype i = 1; i < boxes.size(); ++i) {
            // The first gap is the measure for the others, so no spacing is written into the test.
            EXPECT_EQ(boxes[i].top() - boxes[i - 1].bottom(), boxes[1].top() - boxes[0].bottom());
        }
        // The lights are drawn: orange needs-you dots down the middle of the stack.
        const QWidget* stack = f.rail->lightsButton();
        const QPoint origin = stack->mapTo(f.rail.get(), QPoint(0, 0));
        for (int i = 0; i < c.lights; ++i) {
            // The centre of slot i: 2 for the top margin, 22 for each slot above and 11 for half a
            // slot. For i = 2 that is 57 points down.
            const QColor dot = Gallery::at(image, QPointF(origin) + QPointF(15, 2 + 22 * i + 11));
            EXPECT_GT(dot.red(), 200) << i;
            EXPECT_LT(dot.blue(), 80) << i;
        }
        if (c.update) {
            const QWidget* pill = f.rail->updateButton();
            const QColor disc = Gallery::at(image, QPointF(pill->mapTo(f.rail.get(), QPoint(0, 0))) + QPointF(15, 18));
            EXPECT_GT(disc.blue(), 200);
        }
    }
}

// ---- Notch ----

TEST(Notch, HeightsEqualTheShellsFrame)
{
    // With lights on, a notch with agents is 18 plus 17 for each item: one agent gives 35, six
    // give 120. From the seventh on, a count line takes one more item, hence 137 for both 7 and
    // 20. With no lights to show the height is 56. A pending update adds 17 in every case, so 20
    // agents and an update give 154.
    const struct {
        int agents;
        bool lightsOn;
        bool update;
        double height;
    } cases[] = {
        {0, true, false, 56},  {1, true, false, 35},   {6, true, false, 120}, {7, true, false, 137},
        {20, true, false, 137}, {6, false, false, 56}, {0, true, true, 73},   {6, true, true, 137},
        {20, true, true, 154}, {3, false, true, 73},
    };
    const QRectF screen(0, 0, 1440, 900);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.agents);
        PanelWorld world;
        NoUpdates none;
        // Written to the shared preferences before the view is built. The line after the loop
        // switches the lights on again for later tests.
        SkelbrunePreferences::shared().setValue(QStringLiteral("settings.notchLights"), c.lightsOn);
        world.setAgents(agents(c.agents));
        if (c.update) {
            none.updates.setPending(QStringLiteral("2.1.0"));
        }
        EdgeNotchView notch(*world.model, [] {}, none.updates);
        EXPECT_EQ(notch.sizeHint().height(), c.height);
        // lights() holds one entry for each agent, 20 for 20, even though only six are drawn; the
        // limit belongs to the drawing.
        EXPECT_EQ(notch.lights().size(), c.lightsOn ? c.agents : 0);
        // The view and the window geometry work out the height separately. They have to agree, or
        // the notch would not fill its window exactly.
        const QRectF shell = EdgeGeometry::notchFrame({std::min(c.agents, 6), c.agents, c.lightsOn, c.update}, screen,
                                                      QRectF(0, 0, 1440, 875));
        EXPECT_EQ(shell.height(), c.height);
        EXPECT_EQ(shell.width(), 26);
    }
    SkelbrunePreferences::shared().setValue(QStringLiteral("settings.notchLights"), true);
}

TEST(Notch, AChangedLightFadesInAsTheOldOneFadesOut)
{
    PanelWorld world;
    NoUpdates none;
    world.setAgents(agents(1, QStringLiteral("done")));
    EdgeNotchView notch(*world.model, [] {}, none.updates);
    notch.resize(notch.sizeHint());
    // One agent before and after the change means one item in the same place, so a single sample
    // point serves all four colours.
    const QPointF light = notch.itemBoxes().first().center();
    const auto shown = [&] { return Gallery::at(Gallery::render(notch), light); };
    const QColor done = shown();

    world.setAgents(agents(1, QStringLiteral("blocked")));
    // The reported light changes at once; only the painted colour lags behind, as the samples
    // below show.
    ASSERT_EQ(notch.lights(), QList<AgentLight>{AgentLight::needsYou});
    const QColor start = shown();
    // Part way through the fade, so the colour must match neither end. The longer step after it
    // lets the fade finish.
    world.clock.advance(std::chrono::milliseconds(100));
    const QColor between = shown();
    world.clock.advance(std::chrono::milliseconds(500));
    const QColor settled = shown();
    EXPECT_EQ(start, done) << "the change starts from the light that was shown";
    EXPECT_NE(between, done);
    EXPECT_NE(between, settled) << "part way, both lights show";
    EXPECT_GT(settled.red(), settled.green() + 60) << "the needs-you orange at the end";
}

// Stepping aside and back follow a spring of response 0.22 s and damping 0.82: it passes its mark by about
// a hundredth before settling, where an ease-out would only slow down.
TEST(Notch, StepsAsideAndBackOnASpring)
{
    PanelWorld world;
    NoUpdates none;
    world.setAgents(agents(2));
    EdgeNotchView notch(*world.model, [] {}, none.updates);
    notch.resize(notch.sizeHint());
    EXPECT_EQ(notch.awayProgress(), 0);
    for (const bool away : {true, false}) {
        SCOPED_TRACE(away ? "aside" : "back");
        world.model->setNotchAway(away);
        const double from = away ? 0 : 1;
        const double to = away ? 1 : 0;
        std::chrono::milliseconds now{0};
        for (const std::chrono::milliseconds at : {0ms, 30ms, 60ms, 100ms, 150ms, 200ms}) {
            // The times in the list are measured from the start of the move, so the clock advances
            // by the difference from the last one: 0, 30, 30, 40, 50 and 50 ms.
            world.clock.advance(at - now);
            now = at;
            // springStep gives the share of the way covered. Going aside that is the progress
            // itself; coming back it is 1 minus the share.
            const double expected = from + (to - from) * springStep(double(at.count()) / 1000, 0.22, 0.82);
            EXPECT_NEAR(notch.awayProgress(), expected, 1e-6) << at.count() << " ms";
        }
        // Multiplying by the direction makes an overshoot positive both ways: 1.01 on the way out
        // and -0.01 on the way back each give 0.01.
        EXPECT_GT((notch.awayProgress() - to) * (to - from), 0.005) << "past its mark at 200 ms";
        // After the settling time the value must be exactly the target, not just near it, so the
        // next move starts from a clean 0 or 1.
        world.clock.advance(Theme::notch.awaySettle);
        EXPECT_EQ(notch.awayProgress(), to);
    }
}

TEST(Notch, ClicksInsideTheShapeOpenOnceAndTheBeaconBlocksNone)
{
    PanelWorld world;
    NoUpdates none;
    world.setAgents(agents(2));
    int opens = 0;
    EdgeNotchView notch(*world.model, [&] { ++opens; }, none.updates);
    notch.resize(notch.sizeHint());
    // The beacon stays on for all the clicks below, so each one that opens also shows that it does
    // not swallow the mouse.
    world.model->setHighlightNotch(true);
    EXPECT_TRUE(notch.showsBeacon());
    QTest::mouseClick(&notch, Qt::LeftButton, {}, QPoint(13, notch.height() / 2));
    EXPECT_EQ(opens, 1);
    QTest::mouseClick(&notch, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(opens, 1) << "the rounded leading corner is outside";
    // The notch is 26 wide, so x = 25 is its last column, right in the trailing corner.
    QTest::mouseClick(&notch, Qt::LeftButton, {}, QPoint(25, 1));
    EXPECT_EQ(opens, 2) << "the trailing corners are square";
    EXPECT_EQ(notch.accessibleName(), QStringLiteral("Skelbrune. 2 working"));

    // A screen reader sees a button it can press, and the named action shows the agents too.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&notch);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Skelbrune. 2 working"));
    QAccessibleActionInterface* actions = element->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QStringLiteral("Show agents")));
    // The named action and the standard press action each have to run the same open callback, once
    // per call.
    actions->doAction(QStringLiteral("Show agents"));
    EXPECT_EQ(opens, 3);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opens, 4);
}

// Part way aside the notch is narrower, further right and fainter than at rest.
TEST(Gallery, NotchSteppingAside)
{
    PanelWorld world;
    NoUpdates none;
    world.setAgents(agents(3, QStringLiteral("done")));
    EdgeNotchView notch(*world.model, [] {}, none.updates);
    notch.resize(notch.sizeHint());
    // Rendered before the model changes, as the resting picture the later one is compared with.
    const QImage rest = Gallery::render(notch);
    world.model->setNotchAway(true);
    world.clock.advance(30ms);
    const QImage midway = Gallery::renderBoth(notch, QStringLiteral("notch-stepping-aside"));
    // A strip of 6 points along the leading side: painted at rest, and empty once the notch has
    // narrowed and moved right.
    const QRectF leading(0, 0, 6, notch.height());
    EXPECT_GT(opaque(rest, leading, 20), 0);
    EXPECT_EQ(opaque(midway, leading, 20), 0) << "the leading edge has moved right";
    EXPECT_LT(Gallery::at(midway, notch.itemBoxes().first().center()).alpha(),
              Gallery::at(rest, notch.itemBoxes().first().center()).alpha());
}

TEST(Gallery, NotchStates)
{
    // `items` counts what is drawn: no agents still leave one item, 20 agents give six lights and
    // the count, 7 in all, and an update with 3 agents gives 4.
    const struct {
        const char* name;
        int count;
        bool update;
        bool beacon;
        int items;
        QString countText;
    } cases[] = {
        {"notch-none", 0, false, false, 1, {}},
        {"notch-one", 1, false, false, 1, {}},
        {"notch-six", 6, false, false, 6, {}},
        {"notch-twenty", 20, false, false, 7, QStringLiteral("+14")},
        {"notch-update", 3, true, false, 4, {}},
        {"notch-beacon", 3, false, true, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelWorld world;
        NoUpdates none;
        QList<HerdrAgent> list = agents(c.count, QStringLiteral("done"));
        if (c.count > 0) {
            // Only the first agent needs the user and the others are done, so the orange sampled
            // below can come from that one light alone.
            list[0].state = QStringLiteral("blocked");
        }
        world.setAgents(list);
        if (c.update) {
            none.updates.setPending(QStringLiteral("2.1.0"));
        }
        world.model->setHighlightNotch(c.beacon);
        EdgeNotchView notch(*world.model, [] {}, none.updates);
        notch.resize(notch.sizeHint());
        const QImage image = Gallery::renderBoth(notch, QString::fromLatin1(c.name));
        EXPECT_EQ(notch.countText(), c.countText);
        const QList<QRectF> boxes = notch.itemBoxes();
        ASSERT_EQ(boxes.size(), c.items);
        for (const QRectF& box : boxes) {
            EXPECT_GE(box.top(), 0);
            EXPECT_LE(box.bottom(), notch.height());
            EXPECT_GT(opaque(image, box, 120), 0);
        }
        if (c.update) {
            EXPECT_GT(Gallery::at(image, boxes[0].center()).blue(), 200) << "the blue update dot on top";
        }
        if (c.count > 0) {
            // A pending update takes the first box, which moves the first light to index 1.
            const QColor first = Gallery::at(image, boxes[c.update ? 1 : 0].center());
            EXPECT_GT(first.red(), 200) << "needs-you orange first";
        }
        if (c.beacon) {
            // Half of the notch's width of 26, and 2 points below its top edge.
            const QColor middle = Gallery::at(image, QPointF(13, 2));
            EXPECT_GT(middle.alpha(), 100);
        }
    }
}
