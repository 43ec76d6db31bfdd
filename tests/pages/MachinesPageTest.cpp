/*
 * Drives the machines page against a fake Herdr program, a fake terminal and a manual clock, from
 * its static text rules up to the pixels it paints. Tests that need saved machines set the fake's
 * scenario first, then run firstCycle, then build the page, because the cycle reads whatever
 * replies are in place when it runs. They then press real buttons or trigger menu actions and
 * compare the notice, the rows and the calls the fake counted. Two kinds of time are in play:
 * fades and the model's hub throttle move only with the manual clock, while Herdr and the terminal
 * are separate processes and have to be waited for.
 */
#include "ui/DisclosureHeader.h"
#include "pages/MachinesPage.h"
#include "pages/PagesTheme.h"
#include "platform/OutsideText.h"

#include "actions/SavedMachines.h"
#include "ui/CircleIconButton.h"
#include "ui/PanelTitle.h"

#include "MachinesWorld.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "support/ShownWindow.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace HerdrTestKit;

namespace {

// Keeps the optional whole, so comparing it with a sentence simply fails when the page has no
// notice, instead of reading an empty optional.
std::optional<QString> noticeOf(const MachinesPage& page) { return page.notice(); }

// Gives null both for a machine without a menu and for an index past the menu's end, as
// QList::value() returns a default then. The tests use 0 for starting an agent, 1 for
// reconnecting, 2 for pausing or resuming and 4 for removing, so a change in the menu's order has
// to be followed here.
QAction* item(const MachinesPage& page, const QString& id, int index)
{
    QMenu* menu = page.menu(id);
    return menu ? menu->actions().value(index) : nullptr;
}

} // namespace

// These rules are static functions, so neither a world nor a page is needed.
TEST(MachinesRules, AddressesCountsAndSubtitles)
{
    const struct {
        QString address;
        bool valid;
    } addresses[] = {
        {"user@host", true}, {"  alias  ", true}, {"\talias\t", true}, {"ssh://me@box:2222", true},
        {"", false}, {"   ", false}, {"-oX", false}, {"host more", false}, {"a\tb", false}, {"host\n", false},
        {"\nhost", false}, {"a\u200Bb", false}, {"a\u007Fb", false}, {"  -oProxyCommand=x", false},
        // What a saved record may not hold, a typed address may not either.
        {"me@host!", false}, {"host;touch$IFS/tmp/x", false}, {"me@$(id)", false}, {"a'b", false},
        {"ssh://-oProxyCommand=x/", false}, {"ssh://", false},
    };
    for (const auto& entry : addresses) {
        EXPECT_EQ(MachinesPage::validAddress(entry.address), entry.valid) << entry.address.toStdString();
    }
    // The number counts the remote machines alone; zero has a sentence of its own rather than "+ 0
    // over SSH".
    EXPECT_EQ(MachinesPage::subtitle(0), "Agents run on this computer");
    EXPECT_EQ(MachinesPage::subtitle(2), "This computer + 2 over SSH");
    EXPECT_EQ(MachineRow::agentCount(1), "1 agent");
    EXPECT_EQ(MachineRow::agentCount(0), "0 agents");
    EXPECT_EQ(MachineRow::agentCount(3), "3 agents");
    // Both values are trimmed, and each stays a separate list entry, so the quote and the space in
    // the label need no escaping at this stage.
    EXPECT_EQ(MachinesPage::addCommand("  buildbox\t", " Jo's Mac\n"),
              (QStringList{"machine", "add", "buildbox", "--label", "Jo's Mac"}));
    // A label of nothing but white space is empty once trimmed, and then the whole option is left
    // out.
    EXPECT_EQ(MachinesPage::addCommand("buildbox", " \n "), (QStringList{"machine", "add", "buildbox"}));
    // A label that starts with a dash is joined to its option in one word, "--label=-v"; as a word
    // of its own, "-v" could be taken for another option.
    for (const QString& label : {QString("-v"), QString("--help"), QString("- my box")}) {
        EXPECT_EQ(MachinesPage::addCommand("buildbox", label),
                  (QStringList{"machine", "add", "buildbox", "--label=" + label}));
    }
    // An empty id is refused along with the dashed ones. The other fields match those of the
    // accepted machine below, so the id alone decides.
    for (const QString& id : {QString(), QString("-x"), QString("--all")}) {
        EXPECT_FALSE(MachinesPage::safeID(HerdrMachine{id, "Box", "dev@box", "default", true})) << id.toStdString();
    }
    EXPECT_TRUE(MachinesPage::safeID(HerdrMachine{"m-1", "Box", "dev@box", "default", true}));
}

// Every state of a row: paused (its error hidden), online, online with an error, offline; counts from the
// hub's lists; one refresh per show.
TEST(MachinesPageRows, FollowTheHubInEveryState)
{
    MachinesWorld w;
    // Only "p" differs between the two lists: enabled in the first cycle, where its agent list
    // fails with "p is down", and paused in the second. That gives the page an earlier error to
    // hide.
    const QJsonArray first{machine("p"), machine("on"), machine("err"), machine("off")};
    const QJsonArray second{machine("p", false), machine("on"), machine("err"), machine("off")};
    w.herdr.fake.setScenario({
        {"machine list --json", sequence({QJsonObject{{"stdout", first}}, QJsonObject{{"stdout", second}}})},
        {"--machine p agent list", QJsonObject{{"error", "p is down"}}},
        {"--machine on agent list", reply(agentList({"r1", "r2", "r3"}))},
        {"--machine err agent list", QJsonObject{{"error", "Permission denied (publickey)."}}},
        {"--machine off agent list", reply(agentList({}))},
    });
    // One local agent against three on "on": a count that mixed them would show 4 in the first row
    // instead of 1.
    w.world.setAgents({panelAgent("1", "Local", "idle")});
    w.firstCycle();

    MachinesPage page(w.model(), 400, [] {});
    page.show();  // asks for a fast poll, which runs the second cycle at once
    ASSERT_TRUE(waitUntil([&] { return w.cycles.count() >= 2; }));
    // Gives a surplus refresh time to reach the fake before the calls are counted. The expected 2
    // are one list call from firstCycle and one from show().
    settle();
    EXPECT_EQ(w.herdr.callsOf(listMachines), 2) << "one refresh for one show";
    // Setting the connections by hand separates state from error: "err" is connected although its
    // agent list failed, and "off" is not connected although its list was answered.
    HubSources::setConnectedMachines(w.hub(), {"on", "err"});
    // The model passes hub changes on when its throttle has run out on the manual clock, so the
    // rows are read after this step.
    w.world.clock.advance(SkelbruneModel::hubThrottle);

    // Paused and offline machines are counted too, which makes 4.
    EXPECT_EQ(page.title()->subtitle(), "This computer + 4 over SSH");
    const QList<MachineRowData> rows = page.rows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].name, "This computer");
    EXPECT_EQ(rows[0].state, "Online");
    EXPECT_EQ(rows[0].agents, 1) << "the remote agents are not this computer's";
    EXPECT_FALSE(rows[0].detail.isEmpty());
    const auto grey = PagesTheme::machines.paused;
    const auto green = PagesTheme::machines.online;
    const auto orange = PagesTheme::machines.offline;
    // The rows keep the order of Herdr's list. The last value marks the detail as an error: "err"
    // shows its failure in place of "dev@err", while the paused "p" shows its address again.
    const QList<MachineRowData> expected{
        {"server.rack", "Box p", "dev@p", "Paused", grey, 0, false},
        {"server.rack", "Box on", "dev@on", "Online", green, 3, false},
        {"server.rack", "Box err", "Permission denied (publickey).", "Online", green, 0, true},
        {"server.rack", "Box off", "dev@off", "Offline", orange, 0, false},
    };
    EXPECT_EQ(rows.mid(1), expected);

    // The menus: only an online machine starts an agent; a paused one offers "Resume".
    const struct {
        QString id;
        bool start;
        QString pause;
    } menus[] = {{"p", false, "Resume"}, {"on", true, "Pause"}, {"err", true, "Pause"}, {"off", false, "Pause"}};
    for (const auto& entry : menus) {
        SCOPED_TRACE(entry.id.toStdString());
        ASSERT_NE(page.menu(entry.id), nullptr);
        const QList<QAction*> actions = page.menu(entry.id)->actions();
        // Asserted before the indexing below, which would otherwise read past the end of a shorter
        // menu.
        ASSERT_EQ(actions.size(), 5);
        EXPECT_EQ(actions[0]->text(), "Start an agent here");
        EXPECT_EQ(actions[0]->isEnabled(), entry.start);
        EXPECT_EQ(actions[1]->text(), "Reconnect\u2026");
        EXPECT_EQ(actions[2]->text(), entry.pause);
        EXPECT_TRUE(actions[4]->isEnabled());
        EXPECT_EQ(actions[4]->text(), "Remove\u2026");
    }
    // "Remove…" is drawn in red, and nothing else in the menu is.
    QMenu& shown = *page.menu("on");
    // The menu is never popped up, so it is given its size by hand; grab() then paints it off
    // screen, and the action rectangles refer to that same size.
    shown.resize(shown.sizeHint());
    const QImage drawn = shown.grab().toImage();
    const auto redInk = [&](QAction* action) {
        // Clipped to the image, because pixelColor() needs coordinates inside it.
        const QRect box = shown.actionGeometry(action) & drawn.rect();
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                // The comparison adds 1 or 0. A pixel of 220, 50, 50 counts, as red leads both
                // other channels by 170; a light grey of 200, 200, 200 has no lead and does not,
                // so ordinary text adds nothing.
                count += c.red() > 150 && c.red() - c.green() > 80 && c.red() - c.blue() > 80;
            }
        }
        return count;
    };
    const QList<QAction*> items = shown.actions();
    EXPECT_GT(redInk(items[4]), 10);
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(redInk(items[i]), 0) << items[i]->text().toStdString();
    }

    // A poll that keeps the same machines updates the rows in place: an open menu survives it.
    QPointer<QMenu> menu = page.menu("on");
    // Takes "on" out of the connected set while the list of machines stays the same, so its row
    // has to change state without being rebuilt.
    HubSources::setConnectedMachines(w.hub(), {"err"});
    w.world.clock.advance(SkelbruneModel::hubThrottle);
    // The QPointer turns null when its menu is deleted, so this fails for a rebuilt row even if
    // the new menu happened to get the old address.
    EXPECT_EQ(page.menu("on"), menu.data());
    // Row 0 is this computer and row 1 is "p", so "on" is row 2.
    EXPECT_EQ(page.rows()[2].state, "Offline");
    EXPECT_FALSE(item(page, "on", 0)->isEnabled());

    // A failed list: its sentence in orange above the list; every enabled machine counts as not reached.
    w.herdr.fake.setScenario({{"machine list --json", QJsonObject{{"error", "no session"}}}});
    w.saved().refreshMachines();
    // The spy has counted since the world was built: firstCycle made one cycle and show() the
    // second, so the third is the one with the failing list.
    ASSERT_TRUE(waitUntil([&] { return w.cycles.count() >= 3; }));
    w.world.clock.advance(SkelbruneModel::hubThrottle);
    EXPECT_FALSE(page.listErrorLabel()->isHidden());
    EXPECT_TRUE(page.listErrorLabel()->text().contains("Saved SSH machines unavailable: no session"));
    EXPECT_EQ(page.rows().size(), 5) << "the machines last read stay";
}

// No discovery cycle is run, so the page is built before any machine has been read and still has
// its one row, for this computer.
TEST(MachinesPageRows, EmptyListAndEscape)
{
    MachinesWorld w;
    w.herdr.fake.setScenario({{"machine list --json", QJsonObject{{"stdout", QJsonArray{}}}}});
    int closed = 0;
    MachinesPage page(w.model(), 400, [&] { ++closed; });
    EXPECT_EQ(page.title()->subtitle(), "Agents run on this computer");
    EXPECT_EQ(page.rows().size(), 1);
    EXPECT_EQ(page.rows()[0].agents, 0);
    auto* explanation = page.findChild<DisclosureHeader*>();
    ASSERT_NE(explanation, nullptr);
    EXPECT_FALSE(page.explaining());
    // The same header opens and closes the explanation, hence the two clicks.
    explanation->click();
    EXPECT_TRUE(page.explaining());
    explanation->click();
    EXPECT_FALSE(page.explaining());
    QTest::keyClick(&page, Qt::Key_Escape);
    // A count rather than a flag, so closing twice for one key would be noticed.
    EXPECT_EQ(closed, 1);
}

// Pause, resume and remove run Herdr and report in the notice; failures carry Herdr's own sentence.
TEST(MachinesPageCommands, RunHerdrAndReport)
{
    MachinesWorld w;
    w.herdr.fake.setScenario({
        {"machine list --json", QJsonObject{{"stdout", QJsonArray{machine("on"), machine("p", false), machine("off")}}}},
        {"--machine on agent list", reply(agentList({}))},
        {"--machine off agent list", reply(agentList({}))},
        {"machine disable on", QJsonObject{{"stdout", ""}}},
        {"machine enable p", QJsonObject{{"error", "machine p is busy"}}},
        {"machine remove off", QJsonObject{{"stdout", ""}}},
    });
    w.firstCycle();
    MachinesPage page(w.model(), 400, [] {});
    // QSignalSpy::wait() returns true only for a signal emitted while it waits, so the commands
    // below must finish from the event loop and not inside trigger().
    QSignalSpy finished(&page, &MachinesPage::commandFinished);
    EXPECT_FALSE(page.notice().has_value());

    // The same menu entry runs opposite commands: "on" is enabled, so it is disabled, while "p" is
    // paused, so it is enabled. The scenario lets the first succeed and the second fail, which
    // covers both kinds of notice.
    item(page, "on", 2)->trigger();
    ASSERT_TRUE(finished.wait(60'000));
    EXPECT_EQ(noticeOf(page), "Paused Box on.");
    item(page, "p", 2)->trigger();
    ASSERT_TRUE(finished.wait(60'000));
    EXPECT_EQ(noticeOf(page), "Couldn't change that: machine p is busy");

    // Removing asks first; dismissing runs nothing.
    item(page, "off", 4)->trigger();
    ASSERT_NE(page.removalDialog(), nullptr);
    const QList<QLabel*> texts = page.removalDialog()->findChildren<QLabel*>();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0]->text(), "Remove " + OutsideText::line("Box off") + "?") << "the label isolated as outside text";
    EXPECT_EQ(texts[1]->text(), "Skelbrune and Herdr stop connecting to it. Nothing on the machine is deleted.");
    QTest::keyClick(page.removalDialog(), Qt::Key_Escape);
    EXPECT_EQ(page.removalDialog(), nullptr);
    EXPECT_FALSE(page.removing().has_value());
    item(page, "off", 4)->trigger();
    // The second way out of the question, called directly instead of through Escape. The wait
    // after it lets a command started by mistake reach the fake before the count of 0 is checked.
    page.dismissRemoval();
    settle();
    EXPECT_EQ(w.herdr.callsOf({"machine", "remove", "off"}), 0);
    item(page, "off", 4)->trigger();
    const QList<QPushButton*> buttons = page.removalDialog()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[1]->text(), "Remove");
    buttons[1]->click();
    // The click itself clears the pending removal; the command's end is awaited only afterwards.
    EXPECT_FALSE(page.removing().has_value());
    ASSERT_TRUE(finished.wait(60'000));
    EXPECT_EQ(noticeOf(page), "Removed Box off.");
    EXPECT_EQ(w.herdr.callsOf({"machine", "remove", "off"}), 1);
    EXPECT_EQ(w.herdr.callsOf({"machine", "disable", "on"}), 1);
    EXPECT_EQ(w.herdr.callsOf({"machine", "enable", "p"}), 1);

    // Without Herdr nothing runs.
    w.hub().setExecutablePath(TestEnvironment::path("missing/herdr"));
    // Here the notice is read without waiting for commandFinished: with no program to run, it is
    // set within the call.
    item(page, "on", 2)->trigger();
    EXPECT_EQ(noticeOf(page), "Herdr isn't installed.");
    page.reconnect(w.saved().machines().first());
    EXPECT_EQ(noticeOf(page), "Herdr isn't installed, so machines can't be set up yet.");

    // An id that could be read as an option is never handed over, whatever calls the page.
    const HerdrMachine option{"-oX", "Odd", "dev@odd", "default", true};
    page.pauseOrResume(option);
    page.reconnect(option);
    page.askToRemove(option);
    EXPECT_EQ(page.removalDialog(), nullptr);
    // A refused id leaves the notice as the earlier reconnect set it, and opens no question.
    EXPECT_EQ(noticeOf(page), "Herdr isn't installed, so machines can't be set up yet.");

    MachinesPage reopened(w.model(), 400, [] {});
    EXPECT_FALSE(reopened.notice().has_value()) << "a new page starts without a notice";
}

// Adding and reconnecting hand Herdr's words to the terminal through a launch script, every word quoted,
// even with a quote in Herdr's own path.
TEST(MachinesPageCommands, AddAndReconnectRunInTheTerminal)
{
    MachinesWorld w;
    const QString folder = TestEnvironment::path("Jo's tools");
    QDir().mkpath(folder);
    // A link to the fake, so calls made through the quoted path are still counted by the same
    // fake.
    ASSERT_TRUE(QFile::link(w.herdr.fake.program(), folder + "/herdr"));
    // Set ahead of firstCycle, so that discovery as well as the terminal's scripts go through the
    // path with the quote and the space.
    w.hub().setExecutablePath(folder + "/herdr");
    // The "*" entry answers the add and reconnect commands that the scripts run.
    w.herdr.fake.setScenario({{"machine list --json", QJsonObject{{"stdout", QJsonArray{machine("on")}}}},
                              {"--machine on agent list", reply(agentList({}))},
                              {"*", QJsonObject{{"stdout", ""}}}});
    w.firstCycle();
    MachinesPage page(w.model(), 400, [] {});
    // The notice names the machine by its label, or by the trimmed address when the label is
    // blank, as in the second case. The third label starts with a dash, so it must arrive as one
    // word with its option.
    const struct {
        QString address;
        QString label;
        QStringList ran;
        QString notice;
    } cases[] = {
        {"buildbox", "Jo's Mac", {"machine", "add", "buildbox", "--label", "Jo's Mac"},
         "Finish setting up Jo's Mac in Terminal. It appears here once Herdr has saved it."},
        {" dev@192.0.2.7 ", "  ", {"machine", "add", "dev@192.0.2.7"},
         "Finish setting up dev@192.0.2.7 in Terminal. It appears here once Herdr has saved it."},
        {"buildbox", "- spare box", {"machine", "add", "buildbox", "--label=- spare box"},
         "Finish setting up - spare box in Terminal. It appears here once Herdr has saved it."},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.address.toStdString());
        page.addButton()->click();
        ASSERT_TRUE(page.adding());
        page.addressField()->setText(entry.address);
        page.labelField()->setText(entry.label);
        ASSERT_TRUE(page.setUpButton()->isEnabled());
        // Taken before the click, so that exactly one further call with these words is expected.
        // The call comes from the terminal's process, which is why it is waited for while the
        // notice is checked at once.
        const int before = w.herdr.fake.callsOf(entry.ran);
        page.setUpButton()->click();
        EXPECT_EQ(noticeOf(page), entry.notice);
        EXPECT_FALSE(page.adding());
        EXPECT_TRUE(page.addressField()->text().isEmpty());
        EXPECT_TRUE(page.labelField()->text().isEmpty());
        ASSERT_TRUE(waitUntil([&] { return w.herdr.fake.callsOf(entry.ran) == before + 1; }));
    }

    item(page, "on", 1)->trigger();
    EXPECT_EQ(noticeOf(page), "Signing in to Box on in Terminal.");
    ASSERT_TRUE(waitUntil([&] { return w.herdr.fake.callsOf({"machine", "reconnect", "on"}) == 1; }));

    // The "plus" button fades the form in from above and out again; "Cancel" closes it at once.
    page.addButton()->click();
    // The clock has not moved since the click, so this reads the fade at its start.
    EXPECT_LT(page.addFormOpacity(), 1);
    w.world.clock.advance(PagesTheme::blockMotion.duration);
    EXPECT_DOUBLE_EQ(page.addFormOpacity(), 1);
    page.addButton()->click();
    // adding() turns false with the click, but the form is hidden only when its fade has ended;
    // code that needs to know whether the form is still on screen cannot rely on adding().
    EXPECT_FALSE(page.adding());
    EXPECT_FALSE(page.addForm()->isHidden()) << "still fading";
    w.world.clock.advance(PagesTheme::blockMotion.duration);
    EXPECT_TRUE(page.addForm()->isHidden());

    // Cancel keeps what was typed; an invalid address keeps "Set up in Terminal" disabled.
    page.addButton()->click();
    page.addressField()->setText("host more");
    EXPECT_FALSE(page.setUpButton()->isEnabled());
    page.cancelAddButton()->click();
    EXPECT_FALSE(page.adding());
    EXPECT_TRUE(page.addForm()->isHidden());
    EXPECT_EQ(page.addressField()->text(), "host more");

    // Without Herdr: the form closes empty and nothing reaches the terminal. The terminal logs a run when
    // its script has ended, after the script's Herdr call: wait for every addition and the reconnect.
    const qsizetype runs = qsizetype(std::size(cases)) + 1;
    // Three additions and one reconnect make 4 runs. Without this wait a late entry could be
    // logged after the copy below is taken, and the final comparison would fail although nothing
    // new had started.
    ASSERT_TRUE(waitUntil([runs] { return MachinesWorld::terminalLog().count(QStringLiteral("args: ")) == runs; }));
    settle();
    const QString ranBefore = MachinesWorld::terminalLog();
    w.hub().setExecutablePath(TestEnvironment::path("missing/herdr"));
    page.addButton()->click();
    page.addressField()->setText("buildbox");
    page.setUpButton()->click();
    EXPECT_EQ(noticeOf(page), "Herdr isn't installed, so machines can't be set up yet.");
    EXPECT_FALSE(page.adding());
    EXPECT_TRUE(page.addressField()->text().isEmpty());
    // Leaves time for a terminal started by mistake to write its log.
    settle();
    EXPECT_EQ(MachinesWorld::terminalLog(), ranBefore);
}

// With no terminal program nothing starts, so "Set up in Terminal" and "Reconnect…" say why instead of what
// would follow.
TEST(MachinesPageCommands, WithoutATerminalTheNoticeSaysNothingStarted)
{
    MachinesWorld w;
    w.herdr.fake.setScenario({{"machine list --json", QJsonObject{{"stdout", QJsonArray{machine("on")}}}},
                              {"--machine on agent list", reply(agentList({}))}});
    w.firstCycle();
    // Removes the link that the world placed in its own folder, not the fake terminal it points
    // to.
    ASSERT_TRUE(QFile::remove(w.herdr.folder + "/x-terminal-emulator"));
    const QString failure = "Could not open Terminal: No terminal program was found. Install a terminal application "
                            "that provides x-terminal-emulator, then try again.";
    const std::function<void(MachinesPage&)> actions[] = {
        [](MachinesPage& page) {
            page.addButton()->click();
            page.addressField()->setText("buildbox");
            page.setUpButton()->click();
        },
        [](MachinesPage& page) { item(page, "on", 1)->trigger(); },
    };
    for (const auto& act : actions) {
        // A new page for each action, so the notice left by the first cannot satisfy the check for
        // the second.
        MachinesPage page(w.model(), 400, [] {});
        act(page);
        EXPECT_EQ(noticeOf(page), failure);
        EXPECT_FALSE(page.adding());
    }
}

TEST(MachinesPageCommands, StartAnAgentHereOpensTheNewSessionForm)
{
    MachinesWorld w;
    w.herdr.fake.setScenario({{"machine list --json", QJsonObject{{"stdout", QJsonArray{machine("on")}}}},
                              {"--machine on agent list", reply(agentList({}))}});
    w.firstCycle();
    SkelbruneModel& model = w.model();
    // Switched on beforehand so that starting an agent visibly has to switch it off.
    model.setShowingUsage(true);
    QStringList steps;
    // Records the model's state at the moment the panel is asked for; looking only after the click
    // would hide the order of the changes.
    model.onShowPanel = [&](PanelTab tab) {
        steps << QString("show %1 machine=%2 usage=%3 form=%4")
                     .arg(rawValue(tab))
                     .arg(model.newSessionMachineID().value_or("none"))
                     .arg(model.showingUsage())
                     .arg(model.showingNewSession());
    };
    QObject::connect(&model, &SkelbruneModel::showingNewSessionChanged, &model, [&] { steps << "form"; });
    MachinesPage page(w.model(), 400, [] {});
    ASSERT_TRUE(item(page, "on", 0)->isEnabled());
    item(page, "on", 0)->trigger();
    // When the panel is shown, the machine is already chosen and the usage view already off, but
    // the form is still closed ("form=0"). The form opens only after that.
    EXPECT_EQ(steps, (QStringList{"show 0 machine=on usage=0 form=0", "form"}));
    EXPECT_TRUE(model.showingNewSession());
}

// On screen, as the window's backing store holds it: the form is drawn while it fades in and once it is
// open, inside the page's entrance effect, and nothing warns about painting.
TEST(MachinesPageOnScreen, TheAddFormIsDrawnWhileItOpensAndOnceOpen)
{
    MachinesWorld w;
    w.herdr.fake.setScenario({{"machine list --json", QJsonObject{{"stdout", QJsonArray{}}}}});
    w.model().setPanelVisible(true);
    MachinesPage page(w.model(), 400, [] {});
    ShownWindow window(page);
    // Worked out anew at each use, in the page's coordinates, so each check follows the form's
    // place and size at that moment.
    const auto formArea = [&] { return QRect(page.addForm()->mapTo(&page, QPoint()), page.addForm()->size()); };

    page.addButton()->click();
    w.world.clock.advance(PagesTheme::blockMotion.duration / 2);
    const QImage opening = window.pixels();
    EXPECT_GT(Gallery::brightPixels(opening, formArea()), 0) << "half faded in";
    // Half a duration has passed already, so this brings the clock to one and a half, well past
    // the end of the fade.
    w.world.clock.advance(PagesTheme::blockMotion.duration);
    const QImage open = window.pixels();
    // The page rendered directly serves as the reference for what the window holds. More than 200
    // bright pixels are required first, as a comparison with an almost empty picture would prove
    // little.
    const int drawn = Gallery::brightPixels(Gallery::render(page), formArea());
    ASSERT_GT(drawn, 200) << "the fields' placeholders and the buttons' titles";
    // The window may fall short of the reference by up to a tenth: with 1000 bright pixels drawn,
    // it must hold more than 900.
    EXPECT_GT(Gallery::brightPixels(open, formArea()), drawn * 9 / 10);
    EXPECT_TRUE(window.painterWarnings().isEmpty()) << window.painterWarnings().join('\n').toStdString();
}
