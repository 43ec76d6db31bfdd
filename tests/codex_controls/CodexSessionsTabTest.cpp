/*
 * Exercises the Sessions tab through its widgets against a fake app server on the local Codex
 * socket. The fixture gives the hub a live listing read from a static list and a stub that records
 * the watched conversations. A test scripts the server's replies first, because showing the panel
 * starts the first load, then presses buttons found by title and compares the rows, the notice and
 * the requests received. Nothing is read until the state is no longer busy, and replaced rows get
 * a pass of the event loop to go away. The gallery test builds its own server and hub and hands
 * the panel to the renderer.
 */
#include "bridges/CodexLocalServer.h"
#include "bridges/CodexRequestControllerInterface.h"
#include "ui/CodexDailyButton.h"
#include "codex_controls/CodexDailyControls.h"
#include "codex_controls/CodexSessionsView.h"
#include "codex_state/CodexSessionsState.h"
#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"

#include "CodexTabsKit.h"

#include "support/AgentRows.h"
#include "support/BridgeStubs.h"
#include "support/FakeCodexServer.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "support/WidgetText.h"
#include "ui/SettingsSwitch.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace CodexTabsKit;

namespace {
// Differs from the kit's `thread` in its last group alone, so a request sent for the wrong
// conversation shows up in a comparison.
const QString other = "0199a3b4-5c6d-7e8f-9a0b-ffffffffffff";

// What the fake live listing answers; read by a plain function, so no capture crosses the coroutine.
QList<HerdrAgent>& liveRows()
{
    // Static, so the rows outlive a fixture; the fixture's constructor empties them to keep one
    // test's agents out of the next.
    static QList<HerdrAgent> rows;
    return rows;
}

QCoro::Task<Result<QList<HerdrAgent>>> listLive()
{
    // A copy: co_return of a reference moves out of it.
    QList<HerdrAgent> rows = liveRows();
    co_return rows;
}

// Builds one entry of a "thread/list" page. The id is inserted last, so it replaces an id that
// `more` might carry.
QJsonObject saved(const QString& id, const QJsonObject& more = {})
{
    QJsonObject entry = more;
    entry.insert("id", id);
    return entry;
}

// Members are built in the order they are declared: the server is there before the hub and goes
// after it, and `watched` outlives the hub whose stub writes to it.
class CodexSessionsTab : public testing::Test {
protected:
    CodexSessionsTab()
    {
        liveRows().clear();
        HerdrClient::Services services;
        services.listCodexLive = &listLive;
        auto requests = std::make_unique<StubCodexRequests>();
        // Appends one set for each watch request, so `watched.last()` is what the hub asked for
        // most recently.
        requests->onWatch = [this](const QSet<QString>& conversations) { watched << conversations; };
        services.codexRequests = std::move(requests);
        hub = std::make_unique<HerdrClient>(std::move(services));
    }

    // Returns once the first load is over. The caller owns the panel, which as a local of the test
    // goes before the hub it was given, and `closed` counts the calls of its close callback.
    std::unique_ptr<CodexDailyControls> open()
    {
        CodexControlsState::Services services;
        services.arguments = QStringList{"skelbrune"};
        auto panel = std::make_unique<CodexDailyControls>(*hub, thread, "/work/project", [this] { ++closed; }, "Sessions",
                                                          std::move(services));
        panel->show();
        settle(panel->state());
        return panel;
    }

    static void settle(const CodexControlsState& state)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state.busy(); }, 30000));
    }

    // Finds the button afresh for each press, since a reload may have replaced the rows and left
    // older pointers dangling. `index` counts the visible buttons of that title, so 1 is the
    // second row's. The ASSERT leaves this helper alone: the test is marked as failed but goes on.
    static void press(CodexDailyControls& panel, const QString& title, int index = 0)
    {
        const QList<CodexDailyButton*> found = buttons(*panel.tabContent(), title);
        ASSERT_LT(index, found.size()) << title.toStdString();
        found.at(index)->click();
        settle(panel.state());
        QCoreApplication::processEvents();  // rows replaced by a press are deleted later
    }

    FakeCodexServer server{CodexLocalServer::socketPath()};
    QList<QSet<QString>> watched;
    std::unique_ptr<HerdrClient> hub;
    int closed = 0;
};

} // namespace

TEST_F(CodexSessionsTab, RowsShowTheirTitleAndTheButtonsOfTheirList)
{
    // 200 times five characters makes 1000, enough to give the three-line limit below something to
    // cut.
    const QString longPreview = QString("word ").repeated(200);
    // Taken in order: opening gets a, b and c with a cursor, "More conversations" gets d without
    // one, and the archived switch gets e.
    server.script("thread/list", {page({saved("a", {{"name", "Named"}, {"preview", "ignored"}, {"cwd", "/work/a"}}),
                                        saved("b", {{"preview", longPreview}, {"status", QJsonObject{{"type", "active"}}}}),
                                        saved("c")},
                                       "next"),
                                  page({saved("d")}), page({saved("e")})});
    auto panel = open();
    auto* view = qobject_cast<CodexSessionsView*>(panel->tabContent());
    ASSERT_NE(view, nullptr);
    const QStringList texts = WidgetText::shown(*view);
    EXPECT_TRUE(texts.contains("Named"));
    EXPECT_TRUE(texts.contains("/work/a"));
    // The third entry has neither a name nor a preview, so its row falls back to the id.
    EXPECT_TRUE(texts.contains("c"));
    for (const QLabel* label : view->findChildren<QLabel*>()) {
        if (label->text().contains("word word")) {
            EXPECT_LE(label->maximumHeight(), 3 * label->fontMetrics().lineSpacing());
        }
    }
    const QList<CodexDailyButton*> archive = buttons(*view, "Archive…");
    ASSERT_EQ(archive.size(), 3);
    EXPECT_TRUE(archive.at(0)->isEnabled());
    // The second conversation is active, and a running conversation is not archived: the button is
    // there but off.
    EXPECT_FALSE(archive.at(1)->isEnabled());

    // Return in the search field does nothing; "More conversations" shows while a cursor is held.
    const qsizetype lists = server.requests("thread/list").size();
    view->searchField()->setFocus();
    QTest::keyClicks(view->searchField(), "fix");
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests("thread/list").size(), lists);
    // The text has reached the state although no request went out; it is sent with the next load.
    EXPECT_EQ(panel->state().sessionsTab().search(), "fix");
    ASSERT_EQ(buttons(*view, "More conversations").size(), 1);
    press(*panel, "More conversations");
    // Three rows from the first page and one appended from the second. That page brought no
    // cursor, so the button goes.
    EXPECT_EQ(panel->state().sessionsTab().sessions().size(), 4);
    EXPECT_TRUE(buttons(*view, "More conversations").isEmpty());

    // The switch starts a load by itself. It does not go through `press`, so the wait and the
    // event pass are repeated here.
    view->archivedSwitch()->setChecked(true);
    settle(panel->state());
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests("thread/list").last().value("archived"), true);
    EXPECT_EQ(buttons(*view, "Restore").size(), 1);
    EXPECT_EQ(buttons(*view, "Rename").size(), 1);
    EXPECT_TRUE(buttons(*view, "Archive…").isEmpty());
    EXPECT_TRUE(buttons(*view, "Open / resume").isEmpty());
}

TEST_F(CodexSessionsTab, ResumeWatchesTheLiveListAndSelectsTheConversationOrWaits)
{
    // Row 0 is `thread`, which has a live agent, and row 1 is `other`, which has none. Resuming
    // row 1 therefore leaves the panel open and waiting, while resuming row 0 selects the agent
    // and closes the panel.
    server.script("thread/list", {page({saved(thread), saved(other)})});
    server.script("thread/resume", {QJsonObject{}});
    const HerdrAgent agent = AgentRows::live(thread);
    liveRows() = {agent};
    auto panel = open();

    press(*panel, "Open / resume", 1);
    EXPECT_EQ(server.requests("thread/resume").last(), (QJsonObject{{"excludeTurns", true}, {"threadId", other}}));
    // The watched set follows the live listing, so it holds `thread` and not the conversation just
    // resumed.
    EXPECT_EQ(watched.last(), QSet<QString>{thread});
    EXPECT_EQ(panel->state().notice(), "Conversation resumed; waiting for discovery.");
    EXPECT_EQ(closed, 0);

    press(*panel, "Open / resume", 0);
    EXPECT_EQ(hub->codexAgents(), QList<HerdrAgent>{agent});
    EXPECT_EQ(hub->selectedID(), agent.id());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(panel->state().notice(), std::nullopt);
}

TEST_F(CodexSessionsTab, RenameSendsTheNameAsTypedDropsTheAgentTitleAndReloads)
{
    // The first reply serves the opening, the second the reload that follows a successful save.
    server.script("thread/list", {page({saved(thread, {{"name", "Old"}})}), page({saved(thread, {{"name", " New "}})})});
    server.script("thread/name/set", {QJsonObject{}});
    const HerdrAgent agent = AgentRows::live(thread);
    HubSources::setCodexAgents(*hub, {agent});
    // This title is stored under the agent's id, not the conversation's. The rename has to remove
    // the key.
    SkelbrunePreferences::shared().setValue("agentTitle." + agent.id(), "My title");
    auto panel = open();

    press(*panel, "Rename");
    QLineEdit* field = nullptr;
    // Chosen by placeholder and visibility, so that another text field of the tab is not taken for
    // the rename field.
    for (QLineEdit* edit : panel->tabContent()->findChildren<QLineEdit*>()) {
        if (edit->placeholderText() == "Conversation name" && edit->isVisibleTo(panel->tabContent())) {
            field = edit;
        }
    }
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Old");
    field->selectAll();
    QTest::keyClicks(field, "   ");
    // The three spaces replaced the selected "Old". A blank name cannot be saved, yet the spaces
    // around " New " are sent untouched.
    EXPECT_FALSE(buttons(*panel->tabContent(), "Save name").first()->isEnabled());
    field->clear();
    QTest::keyClicks(field, " New ");
    press(*panel, "Save name");
    // Comparing the whole list of requests also shows that the name was sent once.
    EXPECT_EQ(server.requests("thread/name/set"), (QList<QJsonObject>{QJsonObject{{"threadId", thread}, {"name", " New "}}}));
    EXPECT_FALSE(SkelbrunePreferences::shared().contains("agentTitle." + agent.id()));
    EXPECT_EQ(panel->state().sessionsTab().renameID(), std::nullopt);
    EXPECT_EQ(server.requests("thread/list").size(), 2);
    EXPECT_TRUE(buttons(*panel->tabContent(), "Save name").isEmpty());
}

// A rename or a restore the server took but never answered may have been made: the notice says to refresh
// before trying again, and a rename's field stays open with the name typed.
TEST_F(CodexSessionsTab, ARenameOrRestoreWithoutAnAnswerSaysToRefreshFirst)
{
    const QString advice = " Refresh before retrying an action whose result is uncertain.";
    // One page serves both the opening and the archived list, so "Restore" is offered for the same
    // conversation.
    server.script("thread/list", {page({saved(thread, {{"name", "Old"}})})});
    // Hangs up after the request has arrived, so the client cannot know whether it took effect.
    const auto unanswered = [](FakeCodexServer::Peer& peer, const QJsonObject&) { peer.hangUp(); };
    server.on("thread/name/set", unanswered);
    server.on("thread/unarchive", unanswered);
    auto panel = open();

    press(*panel, "Rename");
    press(*panel, "Save name");
    ASSERT_TRUE(panel->state().notice().has_value());
    EXPECT_TRUE(panel->state().notice()->endsWith(advice)) << panel->state().notice()->toStdString();
    EXPECT_EQ(panel->state().sessionsTab().renameID(), thread);

    panel->state().sessionsTab().switchArchived(true);
    settle(panel->state());
    press(*panel, "Restore");
    ASSERT_TRUE(panel->state().notice().has_value());
    EXPECT_TRUE(panel->state().notice()->endsWith(advice)) << panel->state().notice()->toStdString();
}

TEST(Gallery, CodexControlsSessionsTab)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.script("thread/list",
                  {page({saved(thread, {{"name", "Parser regression"}, {"cwd", "/work/project"}}),
                         saved(other, {{"preview", "Why does the login page fail when the session expires?"},
                                       {"cwd", "/work/web"},
                                       {"status", QJsonObject{{"type", "active"}}}})},
                        "next")});
    HerdrClient hub;
    CodexControlsState::Services services;
    services.arguments = QStringList{"skelbrune"};
    CodexDailyControls panel(hub, thread, "/work/project", [] {}, "Sessions", services);
    panel.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.state().busy(); }, 30000));
    // Puts the first row into renaming, so that the rendering shows the name field beside an
    // ordinary, active row.
    panel.state().sessionsTab().startRename(panel.state().sessionsTab().sessions().first());
    QCoreApplication::processEvents();  // the layouts settle on posted events
    Gallery::renderBoth(panel, "codex-controls-sessions-tab");
}

// The row being renamed is let go while the list scrolls far from it; built again, its field shows the
// name typed so far and "Save name" is still on.
TEST_F(CodexSessionsTab, ARenameScrolledAwayAndBackKeepsTheNameTyped)
{
    QJsonArray sessions{saved(thread, {{"name", "Old"}})};
    // With 61 rows the list is far taller than the panel, and scrolling to its end lets the first
    // row go.
    for (int n = 0; n < 60; ++n) {
        // Pads n with zeros to twelve decimal digits, the length of an id's last group: 7 gives
        // 000000000007.
        sessions.append(saved(QStringLiteral("0199a3b4-5c6d-7e8f-9a0b-%1").arg(n, 12, 10, QLatin1Char('0')),
                              {{"name", QStringLiteral("Conversation %1").arg(n)}}));
    }
    server.script("thread/list", {page(sessions)});
    auto panel = open();
    press(*panel, "Rename");
    // Looked up at each use, because the field is destroyed with its row and a pointer kept across
    // the scroll would dangle.
    const auto field = [&]() -> QLineEdit* {
        for (QLineEdit* edit : panel->tabContent()->findChildren<QLineEdit*>()) {
            if (edit->placeholderText() == "Conversation name" && edit->isVisibleTo(panel->tabContent())) {
                return edit;
            }
        }
        return nullptr;
    };
    ASSERT_NE(field(), nullptr);
    field()->clear();
    QTest::keyClicks(field(), "Renamed");
    QScrollBar* bar = panel->findChild<QScrollArea*>()->verticalScrollBar();
    for (const int at : {bar->maximum(), 0}) {
        bar->setValue(at);
        // Deferred deletes are sent explicitly, since they otherwise wait for control to return to
        // an event loop. Several turns are made because handling one event can post another.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->text(), "Renamed");
    EXPECT_TRUE(buttons(*panel->tabContent(), "Save name").first()->isEnabled());
}
