#include "pages/ExternalMigrationView.h"
#include "pages/MachineRow.h"
#include "pages/MachinesPage.h"
#include "pages/NotesPage.h"
#include "pages/PagesTheme.h"
#include "pages/RailMorePill.h"
#include "platform/ApplicationSupport.h"
#include "services/NoteFile.h"
#include "rail/RailSurface.h"
#include "support/AgentRows.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "support/InjectedFileFaults.h"
#include "support/TestEnvironment.h"
#include "ui/CircleIconButton.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTheme.h"

#include "MachinesWorld.h"

#include <QCheckBox>
#include <QDir>
#include <QFontMetricsF>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

using namespace HerdrTestKit;
using namespace std::chrono_literals;

namespace {

QImage renderPage(QWidget& page, const char* name)
{
    page.show();
    // A wrapped label gets its height in a later pass of the layout: let every pass run first.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    return Gallery::renderBoth(page, QString::fromLatin1(name));
}

} // namespace

TEST(Gallery, MachinesPageStates)
{
    MachinesWorld w;
    const QJsonArray first{machine("p"), machine("on"), machine("err"), machine("off")};
    const QJsonArray second{machine("p", false), machine("on"), machine("err"), machine("off")};
    w.herdr.fake.setScenario({
        {"machine list --json", sequence({QJsonObject{{"stdout", first}}, QJsonObject{{"stdout", second}}})},
        {"--machine p agent list", QJsonObject{{"error", "p is down"}}},
        {"--machine on agent list", reply(agentList({"r1", "r2", "r3"}))},
        {"--machine err agent list",
         QJsonObject{{"error", "ssh: connect to host err.example port 22: Connection refused. Check that the machine "
                               "is on and that its SSH server accepts your key."}}},
        {"--machine off agent list", reply(agentList({"r4"}))},
        {"machine disable on", QJsonObject{{"stdout", ""}}},
    });
    w.world.setAgents({panelAgent("1", "Local", "idle")});
    w.firstCycle();
    w.model().setPanelVisible(true);  // drawn sharp, not as the hidden panel's bloom
    MachinesPage page(w.model(), 400, [] {}, "https://example.com/feedback");
    page.show();
    ASSERT_TRUE(waitUntil([&] { return w.cycles.count() >= 2; }));
    HubSources::setConnectedMachines(w.hub(), {"on", "err"});
    w.world.clock.advance(SkelbruneModel::hubThrottle);
    ASSERT_EQ(page.rows().size(), 5);
    w.world.clock.advance(Theme::panelHeading.subtitleRoll);  // the changed subtitle rolled into place

    const QImage rows = renderPage(page, "machines-rows");
    EXPECT_EQ(rows.size(), QSize(416, 536));
    // The state dots, across the middle of each row: green for online, orange for offline.
    const auto dotIn = [&](int row, const std::function<bool(const QColor&)>& matches) {
        for (const MachineRow* candidate : page.findChildren<MachineRow*>()) {
            if (candidate->data() != page.rows().at(row)) {
                continue;
            }
            const QPoint origin = candidate->mapTo(&page, QPoint(0, candidate->height() / 2));
            for (int x = 0; x < candidate->width(); ++x) {
                if (matches(Gallery::at(rows, QPointF(origin.x() + x, origin.y())))) {
                    return true;
                }
            }
        }
        return false;
    };
    const auto green = [](const QColor& c) { return c.green() > 180 && c.red() < 100 && c.blue() < 130; };
    const auto orange = [](const QColor& c) { return c.red() > 220 && c.green() > 120 && c.green() < 190 && c.blue() < 60; };
    EXPECT_TRUE(dotIn(2, green)) << "online";
    EXPECT_FALSE(dotIn(2, orange));
    EXPECT_TRUE(dotIn(4, orange)) << "offline";
    EXPECT_FALSE(dotIn(4, green));
    // The agent counts and states stand in one column, "This computer" among them: its row keeps the
    // actions menu's place clear.
    const QList<MachineRow*> machineRows = page.findChildren<MachineRow*>();
    ASSERT_EQ(machineRows.size(), 5);
    for (const MachineRow* row : machineRows) {
        EXPECT_EQ(row->layout()->itemAt(0)->geometry().right(), machineRows.first()->layout()->itemAt(0)->geometry().right())
            << row->data().name.toStdString();
    }

    page.addButton()->click();
    page.addressField()->setText("dev@192.0.2.7");
    page.labelField()->setText("Build box");
    // Filled in, and on with Tab to the button that sets it up: no field holds the caret, which the
    // pictures cannot draw as the screen does.
    page.setUpButton()->setFocus(Qt::TabFocusReason);
    w.world.clock.advance(PagesTheme::blockMotion.duration);
    ASSERT_TRUE(page.setUpButton()->hasFocus());
    (void)renderPage(page, "machines-add-form");
    page.cancelAddButton()->click();

    QSignalSpy finished(&page, &MachinesPage::commandFinished);
    page.menu("on")->actions().at(2)->trigger();
    ASSERT_TRUE(finished.wait(60'000));
    page.setExplaining(true);
    QCoreApplication::processEvents();
    auto* scroll = page.findChild<PanelScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    (void)renderPage(page, "machines-notice");
    page.setExplaining(false);

    page.askToRemove(w.saved().machines().at(3));
    const QImage removing = renderPage(page, "machines-remove-dialog");
    for (const QPointF margin : {QPointF(2, 2), QPointF(413, 2), QPointF(2, 533), QPointF(413, 533), QPointF(9, 9)}) {
        EXPECT_EQ(Gallery::at(removing, margin).alpha(), Gallery::at(rows, margin).alpha())
            << "the clear margin around the rounded pane stays clear at " << margin.x() << ", " << margin.y();
    }
    page.dismissRemoval();

    // No terminal program: the notice says that nothing started.
    ASSERT_TRUE(QFile::remove(w.herdr.folder + "/x-terminal-emulator"));
    page.reconnect(w.saved().machines().at(1));
    scroll->verticalScrollBar()->setValue(0);
    (void)renderPage(page, "machines-no-terminal");
}

TEST(Gallery, NotesPageStates)
{
    PanelWorld world;
    world.setAgents({panelAgent("1", "Fix the flaky upload test", "blocked")});
    world.model->setPanelVisible(true);
    NotesPage page(*world.model, 400, [] {});
    const QImage empty = renderPage(page, "notes-empty");
    EXPECT_EQ(empty.size(), QSize(416, 476));
    page.editor()->setPlainText("Ask for the release notes first.\nThen bump the version in both manifests");
    page.editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(page.editor(), ".");
    page.sendButton()->click();
    ASSERT_TRUE(page.sent());
    world.clock.advance(1s);  // the subtitle's new count has rolled in
    (void)renderPage(page, "notes-sent");
    // The agent that got the note has ended: the button offers the next one.
    world.setAgents({panelAgent("2", "Write the migration guide", "working")});
    (void)renderPage(page, "notes-sent-agent-ended");
    // The note's place is taken by a folder: the notice says why, the subtitle that it is not saved.
    ASSERT_TRUE(QFile::remove(platform::applicationSupportPath("Notes.md")));
    ASSERT_TRUE(QDir().mkpath(platform::applicationSupportPath("Notes.md")));
    QTest::keyClicks(page.editor(), " Then tag it.");
    world.clock.advance(PagesTheme::notes.saveDelay + 1s);
    ASSERT_TRUE(page.notice()->isVisibleTo(&page));
    (void)renderPage(page, "notes-not-saved");
}

// The notes file can't be read: the page shows no note and takes no typing. A note kept apart at an
// earlier launch took the place of a file that had changed since: the page says where that file went.
TEST(Gallery, NotesPageOutOfReach)
{
    PanelWorld world;
    world.model->setPanelVisible(true);
    const QString notes = platform::applicationSupportPath("Notes.md");
    {
        const InjectedFileFaults faults(InjectedFileFaults::failing(InjectedFileFaults::Call::open, notes, EACCES));
        NotesPage page(*world.model, 400, [] {});
        ASSERT_TRUE(page.editor()->isReadOnly());
        EXPECT_EQ(page.editor()->placeholderText(), "") << "no typing is invited";
        const QString why = page.title()->subtitle();
        EXPECT_LE(QFontMetricsF(OverlayStyle::metadata()).horizontalAdvance(why), page.title()->subtitleBox().width())
            << "the subtitle is cut: " << why.toStdString();
        world.clock.advance(1s);  // the subtitle has rolled in
        (void)renderPage(page, "notes-out-of-reach");
    }
    TestEnvironment::writeFile(notes, "Notes synced from another computer");
    ASSERT_TRUE(platform::makePrivateFolder(platform::runtimeFolder()));
    TestEnvironment::writeFile(NoteFile::lastCopyPath(), "Ask for the release notes first.");
    PanelWorld launch;
    launch.model->setPanelVisible(true);
    NotesPage page(*launch.model, 400, [] {});
    ASSERT_TRUE(page.setAsideLine()->isVisibleTo(&page));
    (void)renderPage(page, "notes-earlier-set-aside");
}

// Another program removed Notes.md while the page was open: the note stays, and the page says it is saved
// there again as the user types.
TEST(Gallery, NotesPageFileRemovedOutside)
{
    PanelWorld world;
    world.model->setPanelVisible(true);
    const QString notes = platform::applicationSupportPath("Notes.md");
    TestEnvironment::writeFile(notes, "Ask for the release notes first.\nThen bump the version in both manifests.");
    NotesPage page(*world.model, 400, [] {});
    ASSERT_TRUE(QFile::remove(notes));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        world.clock.advance(NoteFile::mergeWithin);
        return page.removedLine()->isVisibleTo(&page);
    }, 60'000));
    EXPECT_EQ(page.text(), "Ask for the release notes first.\nThen bump the version in both manifests.");
    EXPECT_EQ(page.title()->subtitle(), "13 words \u00B7 not saved yet");
    world.clock.advance(1s);  // the subtitle has rolled in
    (void)renderPage(page, "notes-removed-outside");
}

// A saved note opens titled with its count at once, with no subtitle rolling in (the clock stands still).
TEST(Gallery, NotesPageOpenedOnASavedNote)
{
    PanelWorld world;
    world.model->setPanelVisible(true);
    TestEnvironment::writeFile(platform::applicationSupportPath("Notes.md"),
                               "Ask for the release notes first.\nThen bump the version in both manifests.");
    NotesPage page(*world.model, 400, [] {});
    EXPECT_EQ(page.title()->subtitle(), "13 words \u00B7 saved");
    (void)renderPage(page, "notes-opened-saved");
}

// Another program replaced Notes.md with a file too large to lay out at once: the page keeps its note and
// offers to show the file.
TEST(Gallery, NotesPageLargeFileChangedOutside)
{
    PanelWorld world;
    world.model->setPanelVisible(true);
    const QString notes = platform::applicationSupportPath("Notes.md");
    TestEnvironment::writeFile(notes, "Ask for the release notes first.\nThen bump the version in both manifests.");
    NotesPage page(*world.model, 400, [] {});
    QByteArray theirs;
    while (theirs.size() < 15 * 1024 * 1024) {
        theirs += "a line of words another program wrote\n";
    }
    const QString beside = TestEnvironment::writeFile(notes + ".tmp", theirs);
    ASSERT_TRUE(QFile::rename(notes, notes + ".old") && QFile::rename(beside, notes));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        world.clock.advance(NoteFile::mergeWithin);
        return page.reloadLine()->isVisibleTo(&page);
    }, 60'000));
    world.clock.advance(1s);  // the subtitle has rolled in
    (void)renderPage(page, "notes-reload-large");
}

TEST(Gallery, MorePillStates)
{
    PanelWorld world;
    world.model->setPanelVisible(true);
    world.model->setSelectedTab(PanelTab::notes);
    auto* pill = new RailMorePill(*world.model, [](PanelTab) {}, [](std::optional<PanelTab>) {});
    RailSurface surface("more", pill);
    surface.adjustSize();
    const QImage collapsed = renderPage(surface, "more-pill-collapsed");
    EXPECT_EQ(pill->size(), QSize(30, 28));
    pill->setExpanded(true);
    world.clock.advance(100ms);
    surface.adjustSize();
    (void)renderPage(surface, "more-pill-opening");
    world.clock.advance(PagesTheme::morePill.spring);
    surface.adjustSize();
    const QImage expanded = renderPage(surface, "more-pill-expanded");
    EXPECT_EQ(pill->size(), QSize(30, 5 * 28));
    EXPECT_GT(expanded.height(), collapsed.height());
}

TEST(Gallery, MigrationSheetStates)
{
    ManualClock clock;
    HerdrClient hub;
    HerdrAgent source = AgentRows::outside(42, "claude",
                                           "/home/dev/.claude/projects/api/0f8fad5b-d9cb-469f-a165-70867728950e.jsonl");
    source.context = "/home/dev/api";
    ExternalMigrationView sheet(hub, source, [] {});
    const QImage idle = renderPage(sheet, "migration-idle");
    EXPECT_EQ(idle.width(), 400);
    sheet.projectField()->setText("/home/dev/gone");
    sheet.stoppedToggle()->setChecked(true);
    sheet.resumeButton()->click();
    ASSERT_EQ(sheet.error(), "Choose an existing project folder.");
    (void)renderPage(sheet, "migration-failed");
}
