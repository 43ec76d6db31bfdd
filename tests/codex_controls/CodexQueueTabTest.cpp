/*
 * Tests the Queue, Tasks and Sessions tabs of the Codex controls against a scripted fake server,
 * from the buttons pressed to the exact requests sent and the notice shown afterwards. The
 * CodexTabs fixture owns the server and the hub; a test scripts the replies first, then opens a
 * tab, which waits for the first load, and presses buttons by their captions. Later tests feed
 * very long texts and lists, and check that labels are shortened, that few rows are built and that
 * the scrolled view does not cut entries badly. The gallery tests at the end build their own
 * server and render the tabs.
 */
#include "bridges/CodexLocalServer.h"
#include "ui/CodexDailyButton.h"
#include "codex_controls/CodexDailyControls.h"
#include "codex_controls/CodexDailyGroup.h"
#include "codex_controls/CodexQueueView.h"
#include "codex_controls/CodexTasksView.h"
#include "codex_controls/CodexControlsTheme.h"
#include "codex_state/CodexQueueState.h"
#include "hub/HerdrClient.h"

#include "CodexTabsKit.h"

#include "support/CopiedText.h"
#include "support/FakeCodexServer.h"
#include "support/Gallery.h"
#include "support/WidgetText.h"

#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace CodexTabsKit;

namespace {

QJsonObject imagePart(const QString& path)
{
    return QJsonObject{{"type", "localImage"}, {"path", path}};
}

// The id is a QJsonValue rather than a string so that a test can queue a row whose id is a number,
// such as 7 or 3, and check how the tab treats a row without a text id.
QJsonObject queued(const QJsonValue& id, const QJsonArray& input)
{
    return QJsonObject{{"id", id}, {"input", input}};
}

// The turn's id is fixed at turn-1, which the steer and stop tests expect to find again in the
// requests sent for the running response.
QJsonObject turn(const QString& status)
{
    return page(QJsonArray{QJsonObject{{"id", "turn-1"}, {"status", status}}});
}

// Shared set-up for the tab tests. A panel is a local of the test body, so it is destroyed before
// the hub and the server; members go in reverse order, so the hub also goes before the server it
// may still be talking to.
class CodexTabs : public testing::Test {
protected:
    // Script the server before calling this, since it returns only after the first load has
    // settled. The arguments have a default that suits the tests here.
    std::unique_ptr<CodexDailyControls> open(const QString& tab, QStringList arguments = {"skelbrune"})
    {
        CodexControlsState::Services services;
        services.arguments = std::move(arguments);
        auto panel = std::make_unique<CodexDailyControls>(hub, thread, "/work/project", [] {}, tab, std::move(services));
        panel->show();
        settle(panel->state());
        return panel;
    }

    // The condition is checked before any waiting, so this returns at once if the panel is not
    // busy. It therefore has to follow an action that has already marked the state busy by the
    // time it returns.
    static void settle(const CodexControlsState& state)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state.busy(); }, 30000));
    }

    // The index counts the buttons with this caption from the top, so "Edit" with 1 is the second
    // row's. The buttons are looked up at each call because a reload may have replaced the rows. A
    // missing button fails the test but returns only from this helper, so the test body carries
    // on.
    static void press(CodexDailyControls& panel, const QString& title, int index = 0)
    {
        const QList<CodexDailyButton*> found = buttons(*panel.tabContent(), title);
        ASSERT_LT(index, found.size()) << title.toStdString();
        found.at(index)->click();
        settle(panel.state());
    }

    // Passing false keeps the thread idle but reports that it takes no direct input, which is the
    // case where starting a queued message must be held back.
    void idleThread(bool accepting = true)
    {
        server.addThread(QJsonObject{{"id", thread},
                                     {"canAcceptDirectInput", accepting},
                                     {"status", QJsonObject{{"type", "idle"}}}});
    }

    FakeCodexServer server{CodexLocalServer::socketPath()};
    HerdrClient hub;
};

} // namespace

TEST_F(CodexTabs, AnEmptyQueueShowsItsCaptionAndTheSteerFieldButNoRows)
{
    server.script("thread/queue/list", {page({})});
    server.script("thread/turns/list", {page({})});
    auto panel = open("Queue");
    QWidget& content = *panel->tabContent();
    ASSERT_NE(qobject_cast<CodexQueueView*>(&content), nullptr);
    const QStringList texts = WidgetText::shown(content);
    EXPECT_TRUE(texts.contains("Queued messages run when the agent is free. Stop targets the response shown at the last "
                               "refresh."));
    EXPECT_TRUE(texts.contains("No queued messages."));
    EXPECT_TRUE(buttons(content, "Edit").isEmpty());
    // No turn was returned, so there is no response to stop or steer, and both buttons stay off
    // while the prompt field itself is still there.
    EXPECT_FALSE(button(content, "Stop current response")->isEnabled());
    EXPECT_FALSE(button(content, "Send to current response")->isEnabled());
    EXPECT_NE(content.findChild<QPlainTextEdit*>(), nullptr);
}

TEST_F(CodexTabs, MoveUpSendsTheWholeOrderAndIsOffWithoutIds)
{
    idleThread();
    const QJsonArray abc{queued("A", {textPart("a")}), queued("B", {textPart("b")}), queued("C", {textPart("c")})};
    // One page for each load the test causes: on opening, after the reorder, and at the explicit
    // refresh. The last page gives its second row the numeric id 7.
    server.script("thread/queue/list", {page(abc), page(abc), page({queued("A", {}), queued(7, {})})});
    server.script("thread/turns/list", {turn("completed")});
    server.script("thread/queue/reorder", {QJsonObject{}});
    auto panel = open("Queue");
    const QList<CodexDailyButton*> moves = buttons(*panel->tabContent(), "Move up");
    ASSERT_EQ(moves.size(), 3);
    EXPECT_FALSE(moves.at(0)->isEnabled());
    EXPECT_TRUE(moves.at(2)->isEnabled());
    // Moving C up swaps it with B, so A, B, C is sent as A, C, B. The request carries every id and
    // not just the moved one, which is why a single row without a usable id has to block all
    // moves.
    press(*panel, "Move up", 2);
    EXPECT_EQ(server.requests("thread/queue/reorder"),
              (QList<QJsonObject>{QJsonObject{{"threadId", thread}, {"queuedSubmissionIds", QJsonArray{"A", "C", "B"}}}}));
    EXPECT_EQ(panel->state().notice(), std::nullopt);

    // A row without a text id: no row can move, so no shortened list reaches the server.
    panel->state().refresh();
    settle(panel->state());
    for (const CodexDailyButton* move : buttons(*panel->tabContent(), "Move up")) {
        EXPECT_FALSE(move->isEnabled());
    }
    // The buttons are off now, so the action is called directly on the state. The count of
    // requests staying at 1 shows that the state holds the move back by itself and does not rely
    // on the disabled button.
    panel->state().queueTab().perform(&CodexQueueState::moveUp, "1");
    settle(panel->state());
    EXPECT_EQ(server.requests("thread/queue/reorder").size(), 1);
}

TEST_F(CodexTabs, ARunningTurnEnablesStopAndSteerAndDisablesStart)
{
    const QJsonArray one{queued("A", {textPart("a")})};
    server.script("thread/queue/list", {page(one)});
    // The first load finds turn-1 running and the refresh finds it completed, so the same row and
    // the same prompt field are seen on both sides of the change.
    server.script("thread/turns/list", {turn("inProgress"), turn("completed")});
    auto panel = open("Queue");
    QWidget& content = *panel->tabContent();
    EXPECT_FALSE(button(content, "Start now")->isEnabled());
    EXPECT_TRUE(button(content, "Stop current response")->isEnabled());
    // The steer prompt is the last text field of the tab; the editor for a queued message comes
    // before it, which is why the editing test takes the first.
    auto* prompt = content.findChildren<QPlainTextEdit*>().last();
    // Spaces and line breaks alone do not count as an instruction, so Send stays off. They only
    // matter for this check: the steer test shows that the spaces around real text are sent as
    // typed.
    prompt->setPlainText(" \n ");
    EXPECT_FALSE(button(content, "Send to current response")->isEnabled());
    prompt->setPlainText(" go on ");
    EXPECT_TRUE(button(content, "Send to current response")->isEnabled());

    panel->state().refresh();
    settle(panel->state());
    EXPECT_TRUE(button(*panel->tabContent(), "Start now")->isEnabled());
    EXPECT_FALSE(button(*panel->tabContent(), "Stop current response")->isEnabled());
    EXPECT_FALSE(button(*panel->tabContent(), "Send to current response")->isEnabled());
}

TEST_F(CodexTabs, EditingKeepsTheAttachmentsAndAFailedSaveKeepsTheEditorOpen)
{
    idleThread();
    const QJsonObject mixed = queued("A", {textPart("look"), imagePart("/tmp/a.png")});
    const QJsonObject imageOnly = queued("B", {imagePart("/tmp/b.png")});
    server.script("thread/queue/list", {page({mixed, imageOnly})});
    server.script("thread/turns/list", {page({})});
    server.script("thread/queue/update", {QJsonObject{{"error", "Queue is locked."}}, QJsonObject{}});
    auto panel = open("Queue");
    EXPECT_TRUE(WidgetText::shown(*panel->tabContent()).contains("look\n/tmp/a.png"));

    // The second row holds only an image, so its editor starts empty and Save stays off until some
    // text is typed.
    press(*panel, "Edit", 1);
    auto* editor = panel->tabContent()->findChildren<QPlainTextEdit*>().first();
    EXPECT_EQ(editor->toPlainText(), "");
    EXPECT_FALSE(button(*panel->tabContent(), "Save queued message")->isEnabled());
    editor->setPlainText("now");
    EXPECT_TRUE(button(*panel->tabContent(), "Save queued message")->isEnabled());

    // Choosing another row reuses the same editor widget, so the pointer taken above stays good,
    // and the unsaved "now" is replaced by the first row's own text. The count of kept attachments
    // covers the image only, not the text part.
    press(*panel, "Edit", 0);
    EXPECT_EQ(editor->toPlainText(), "look");
    EXPECT_TRUE(WidgetText::shown(*panel->tabContent()).contains("1 existing attachment will be kept."));
    editor->setPlainText("look closer ");
    // The first save meets the scripted error. The row must stay in editing and the draft must
    // stay in the field, since the second save sends that same draft without typing it again.
    press(*panel, "Save queued message");
    EXPECT_EQ(panel->state().notice(), "Queue is locked." + refused);
    EXPECT_EQ(panel->state().queueTab().editing(), "A");
    EXPECT_EQ(editor->toPlainText(), "look closer ");

    press(*panel, "Save queued message");
    // The typed text replaces the text part with its trailing space intact, and the image part
    // follows unchanged. An input without the image would drop the attachment from the queued
    // message.
    const QJsonObject expected{{"threadId", thread},
                               {"queuedSubmissionId", "A"},
                               {"input", QJsonArray{textPart("look closer "), imagePart("/tmp/a.png")}}};
    EXPECT_EQ(server.requests("thread/queue/update").last(), expected);
    EXPECT_EQ(panel->state().queueTab().editing(), std::nullopt);
    EXPECT_EQ(panel->state().notice(), std::nullopt);
}

TEST_F(CodexTabs, SteerEmptiesThePromptWithoutReloadingAndStopReloadsFirst)
{
    idleThread();
    server.script("thread/queue/list", {page({})});
    server.script("thread/turns/list", {turn("inProgress")});
    server.script("turn/steer", {QJsonObject{}});
    server.script("turn/interrupt", {QJsonObject{}});
    auto panel = open("Queue");
    auto* prompt = panel->tabContent()->findChildren<QPlainTextEdit*>().last();
    prompt->setPlainText(" go on ");
    // The number of list loads is taken before the press and compared after it, so the check holds
    // however many loads opening the tab took.
    const qsizetype loads = server.requests("thread/queue/list").size();
    press(*panel, "Send to current response");
    EXPECT_EQ(server.requests("turn/steer"),
              (QList<QJsonObject>{QJsonObject{{"threadId", thread},
                                              {"expectedTurnId", "turn-1"},
                                              {"input", QJsonArray{textPart(" go on ")}}}}));
    EXPECT_EQ(prompt->toPlainText(), "");
    EXPECT_EQ(panel->state().notice(), "Instruction sent to the current response.");
    EXPECT_EQ(server.requests("thread/queue/list").size(), loads);

    press(*panel, "Stop current response");
    EXPECT_EQ(server.requests("turn/interrupt"),
              (QList<QJsonObject>{QJsonObject{{"threadId", thread}, {"turnId", "turn-1"}}}));
    // Only thread and turn methods are kept, so other calls to the server cannot disturb the
    // comparison. From the interrupt onwards the order must be the stop itself, then the queue,
    // then the turns, and the notice must still be there after that reload.
    const QStringList order = server.methods().filter(QRegularExpression("^(thread|turn)/"));
    EXPECT_EQ(order.mid(order.lastIndexOf("turn/interrupt")),
              (QStringList{"turn/interrupt", "thread/queue/list", "thread/turns/list"}));
    EXPECT_EQ(panel->state().notice(), "Stop requested.");
}

TEST_F(CodexTabs, StartAndRemoveNameTheRowAndStartNeedsDirectInput)
{
    idleThread(false);
    server.script("thread/queue/list", {page({queued("A", {textPart("a")}), queued(3, {textPart("b")})})});
    server.script("thread/turns/list", {page({})});
    server.script("thread/queue/delete", {QJsonObject{}});
    auto panel = open("Queue");
    // Removing works although the thread takes no direct input. The second row's id is the number
    // 3, which is not text, so the request carries an empty id.
    press(*panel, "Remove", 1);
    EXPECT_EQ(server.requests("thread/queue/delete"),
              (QList<QJsonObject>{QJsonObject{{"threadId", thread}, {"queuedSubmissionId", ""}}}));
    // The refusal is decided in the panel: the notice appears and no start request is sent, even
    // though row A has a proper text id.
    press(*panel, "Start now", 0);
    EXPECT_TRUE(server.requests("thread/queue/start").isEmpty());
    EXPECT_EQ(panel->state().notice(), "This conversation is not accepting direct input.");
}

TEST_F(CodexTabs, TasksListCommandsAndStopOnlyATextProcessId)
{
    idleThread();
    const QJsonArray tasks{QJsonObject{{"command", "npm run watch"}, {"cwd", "/work/app"}, {"processId", "p-1"}},
                           QJsonObject{{"processId", 42}}};
    // Opening the tab gets the empty page and the Refresh button gets the two tasks. The second
    // task has neither command nor folder, so its row falls back to the caption "Background
    // command", and its process id is a number.
    server.script("thread/backgroundTerminals/list", {page({}), page(tasks)});
    server.script("thread/backgroundTerminals/terminate", {QJsonObject{}});
    auto panel = open("Tasks");
    ASSERT_NE(qobject_cast<CodexTasksView*>(panel->tabContent()), nullptr);
    EXPECT_TRUE(WidgetText::shown(*panel->tabContent()).contains("No background commands reported for this conversation."));
    EXPECT_NE(button(*panel->tabContent(), "Refresh"), nullptr);

    press(*panel, "Refresh");
    const QStringList texts = WidgetText::shown(*panel->tabContent());
    EXPECT_TRUE(texts.contains("npm run watch"));
    EXPECT_TRUE(texts.contains("/work/app"));
    EXPECT_TRUE(texts.contains("Background command"));
    // The command and its folder copy as written: pasted into a shell, the command must run.
    for (const QString shown : {"npm run watch", "/work/app"}) {
        QLabel* label = nullptr;
        // The search has no break, so the last label containing the text is taken. Contains leaves
        // room for other characters around the text on screen, while the copied text must match
        // exactly.
        for (QLabel* each : panel->tabContent()->findChildren<QLabel*>()) {
            label = each->text().contains(shown) ? each : label;
        }
        ASSERT_NE(label, nullptr) << shown.toStdString();
        EXPECT_EQ(copiedText(*label), shown);
    }

    // The row with the numeric id is pressed first, while no terminate request exists yet, so the
    // empty list proves that this press sent nothing. The next press then accounts for the one
    // request, and the list is loaded again after it.
    press(*panel, "Stop this command", 1);
    EXPECT_EQ(panel->state().notice(),
              "No process identifier was supplied.");
    EXPECT_TRUE(server.requests("thread/backgroundTerminals/terminate").isEmpty());

    press(*panel, "Stop this command", 0);
    EXPECT_EQ(server.requests("thread/backgroundTerminals/terminate"),
              (QList<QJsonObject>{QJsonObject{{"threadId", thread}, {"processId", "p-1"}}}));
    const QStringList order = server.methods();
    EXPECT_EQ(order.last(), "thread/backgroundTerminals/list");
    EXPECT_EQ(panel->state().notice(), "Background command stop requested.");
}

// A queued message and a task's command and folder are laid out only as far as their rows can show; the
// whole, capped, is each label's tooltip and accessible name.
TEST_F(CodexTabs, LongRowsLayOutTheirStartAndDescribeTheWhole)
{
    // Builds groups of seven letters and a space until 10,000 characters are reached, which takes
    // 1,250 groups. That is well past the longest cap checked below, 4,096, so both the shown text
    // and the description have to be shortened.
    const auto words = [](QChar letter) {
        QString text;
        while (text.size() < 10'000) {
            text += QString(7, letter) + QLatin1Char(' ');
        }
        return text;
    };
    const QString message = words('m');
    const QString command = words('c');
    const QString folder = words('f');
    idleThread();
    server.script("thread/queue/list", {page({queued("A", {textPart(message)})})});
    server.script("thread/backgroundTerminals/list", {page({QJsonObject{{"command", command}, {"cwd", folder}}})});
    // Each text uses its own letter, so seven of them at the start are enough to tell its label
    // from the others. The pointer belongs to the panel, so both panels must stay alive until the
    // cases have been checked.
    const auto label = [](const QWidget& tab, QChar letter) -> const QLabel* {
        for (const QLabel* each : tab.findChildren<QLabel*>()) {
            if (each->text().startsWith(QString(7, letter))) {
                return each;
            }
        }
        return nullptr;
    };
    const auto panel = open("Queue");
    const auto tasks = open("Tasks");
    const struct {
        const char* name;
        const QLabel* shown;
        QString raw;
        qsizetype limit;
    } cases[] = {
        {"queued message", label(*panel->tabContent(), 'm'), message, 1200},
        {"task command", label(*tasks->tabContent(), 'c'), command, 1200},
        {"task folder", label(*tasks->tabContent(), 'f'), folder, 200},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.shown, nullptr) << c.name;
        // The cut is made by character count and the ellipsis follows directly. With groups of
        // eight characters, 1,200 keeps 150 whole groups, so the text ends in a space and then the
        // ellipsis; the cut is not trimmed.
        EXPECT_EQ(c.shown->text(), c.raw.left(c.limit) + QChar(0x2026)) << c.name;
        EXPECT_EQ(c.shown->accessibleName(), c.raw.left(4096) + QChar(0x2026)) << c.name;
        // The tooltip may wrap the text in the Unicode isolate marks U+2068 and U+2069, which keep
        // its reading direction apart from its surroundings. They are removed before comparing
        // because only the words and the cap matter here.
        EXPECT_EQ(c.shown->toolTip().remove(QChar(0x2068)).remove(QChar(0x2069)), c.raw.left(4096) + QChar(0x2026)) << c.name;
    }
}

// A list of any length builds only the rows in or near the panel's view; the last one is built once the
// view reaches it.
TEST_F(CodexTabs, LongListsBuildOnlyTheRowsNearTheView)
{
    // The repeated sentence has 34 characters, so each row carries over 8,000. The colon after the
    // number matters to the search below: "Row 1:" does not match inside "Row 199:".
    const auto text = [](int n) {
        return QStringLiteral("Row %1: ").arg(n) + QStringLiteral("the parser drops the last record. ").repeated(240);
    };
    QJsonArray queue;
    QJsonArray sessions;
    QJsonArray tasks;
    for (int n = 0; n < 200; ++n) {
        queue.append(queued(QStringLiteral("q-%1").arg(n), {textPart(text(n))}));
        sessions.append(QJsonObject{{"id", QStringLiteral("0199a3b4-5c6d-7e8f-9a0b-%1").arg(n, 12, 10, QLatin1Char('0'))},
                                    {"name", text(n)},
                                    {"cwd", "/work/project"},
                                    {"status", QJsonObject{{"type", "idle"}}}});
        tasks.append(QJsonObject{{"command", text(n)}, {"cwd", "/work/project"}, {"processId", QString::number(n)}});
    }
    server.script("thread/queue/list", {page(queue)});
    server.script("thread/turns/list", {page({})});
    server.script("thread/list", {page(sessions)});
    server.script("thread/backgroundTerminals/list", {page(tasks)});
    // Runs layouts and deletions to their end without a fixed wait. Deferred deletions are asked
    // for by name because processEvents does not carry them out; a row waiting for deletion would
    // still be found and counted. Several rounds are run because handling one event can post
    // another.
    const auto drain = [] {
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    };
    for (const QString tab : {"Queue", "Sessions", "Tasks"}) {
        const auto panel = open(tab);
        drain();
        const QWidget& content = *panel->tabContent();
        const auto rows = [&] { return content.findChildren<CodexDailyGroup*>(); };
        const auto showing = [&](int n) {
            const QList<CodexDailyGroup*> built = rows();
            return std::any_of(built.begin(), built.end(), [&](const QWidget* row) {
                return WidgetText::shows(*row, QStringLiteral("Row %1:").arg(n));
            });
        };
        EXPECT_GT(rows().size(), 0) << tab.toStdString();
        EXPECT_LT(rows().size(), 12) << tab.toStdString();
        EXPECT_TRUE(showing(0)) << tab.toStdString();
        QScrollBar* bar = panel->findChild<QScrollArea*>()->verticalScrollBar();
        // Building the rows at the foot can change the height of the content and with it the bar's
        // maximum, so the second pass reads the maximum again and goes to the real end.
        for (int settled = 0; settled < 2; ++settled) {
            bar->setValue(bar->maximum());
            drain();
        }
        EXPECT_LT(rows().size(), 12) << tab.toStdString();
        EXPECT_TRUE(showing(199)) << tab.toStdString();
        // The row count alone would not show which rows are kept. Row 0 must be gone once the view
        // is at the end, so rows are released behind the view as well as built ahead of it.
        EXPECT_FALSE(showing(0)) << tab.toStdString();
    }
}

// The entries of the Queue, Sessions and Tasks lists are small and their text clamped: at the height the
// panel has on every screen from 480 to 1080 points, and all along the scroll, the view's edges show each
// entry whole or not at all, at its top as at its foot. An entry taller than half the view (a long queued
// message, a conversation being renamed in a short panel) is cut between its rows instead, and closes its
// padding past the cut. None is ever cut square, nor leaves a row cut at the edge. (At 1280 x 720 at 1.5 the
// Sessions list ended 3 points under a folder, its box cut square and its buttons gone.)
// One tab a test, so each stays well within a test's time on a slow machine.
class CodexTabEntries : public CodexTabs, public testing::WithParamInterface<const char*> {};

// The last argument names each test after its tab, so a failure reads as Queue, Sessions or Tasks
// instead of 0, 1 or 2. GoogleTest accepts only letters, digits and underscores in such names.
INSTANTIATE_TEST_SUITE_P(CodexTabs, CodexTabEntries, testing::Values("Queue", "Sessions", "Tasks"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_P(CodexTabEntries, ListEntriesShowWholeOrCloseWithTheirPadding)
{
    // The sentence is repeated one to seven times in turn (entry 0 once, entry 6 seven times,
    // entry 7 once again), so the entries differ in length and the view's edges meet them at
    // different places.
    const auto text = [](int n) {
        return QStringLiteral("Entry %1: ").arg(n) + QStringLiteral("check the parser's last record. ").repeated(1 + n % 7);
    };
    QJsonArray queue;
    QJsonArray sessions;
    QJsonArray tasks;
    for (int n = 0; n < 30; ++n) {
        queue.append(queued(QStringLiteral("q-%1").arg(n), {textPart(text(n))}));
        sessions.append(QJsonObject{{"id", QStringLiteral("0199a3b4-5c6d-7e8f-9a0b-%1").arg(n, 12, 10, QLatin1Char('0'))},
                                    {"name", text(n)},
                                    {"cwd", QStringLiteral("/home/me/project-%1").arg(n)},
                                    {"status", QJsonObject{{"type", "idle"}}}});
        tasks.append(QJsonObject{{"command", text(n)}, {"cwd", "/work/project"}, {"processId", QString::number(n)}});
    }
    server.script("thread/queue/list", {page(queue)});
    server.script("thread/turns/list", {page({})});
    server.script("thread/list", {page(sessions, "next")});
    server.script("thread/backgroundTerminals/list", {page(tasks)});
    const auto drain = [] {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    };
    // The panel's height on screens 480, 512, 540 and 720 to 1080 points high, and on a short one.
    const struct {
        const char* screen;
        int height;
    } panels[] = {{"480", 464}, {"512", 496}, {"540", 524}, {"720 to 1080", 590}, {"a short one", 270}};
    {
        const QString tab = QString::fromLatin1(GetParam());
        const auto panel = open(tab);
        // The entry being renamed grows by its editor, which gives the Sessions tab the tall entry
        // that the short panel is expected to cut between its rows.
        if (tab == QStringLiteral("Sessions")) {
            panel->state().sessionsTab().startRename(panel->state().sessionsTab().sessions().at(2));
        }
        auto& scroll = *panel->findChild<QScrollArea*>();
        for (const auto& p : panels) {
            panel->resize(int(Theme::codexControls.width), p.height);
            drain();
            QScrollBar& bar = *scroll.verticalScrollBar();
            // Without anything to scroll, all nine steps below would look at the same position and
            // the edges would go untested.
            ASSERT_GT(bar.maximum(), 0);
            bool tallerSeen = false;
            for (int step = 0; step <= 8; ++step) {
                // Nine positions from top to foot: with a maximum of 1,000, step 3 is 375 and step
                // 4 is 500. The maximum is read at each step because rows built on the way can
                // change it.
                const int value = bar.maximum() * step / 8;
                bar.setValue(value);
                drain();
                SCOPED_TRACE(testing::Message() << tab.toStdString() << " on a screen " << p.screen << " high, scrolled to " << value);
                EXPECT_EQ(Gallery::cutAtTheEdge(scroll).join(", ").toStdString(), "");
                EXPECT_EQ(Gallery::boxesAtTheEdge(scroll).join(", ").toStdString(), "");
                EXPECT_EQ(Gallery::blanksWhereMasked(scroll).join(", ").toStdString(), "");
                const QWidget& view = *scroll.viewport();
                // An unmasked widget returns an empty mask, which here means that the whole
                // viewport shows. Taking it literally would make each entry count as unseen and
                // the check below would pass without testing anything.
                const QRegion shown = view.mask().isEmpty() ? QRegion(view.rect()) : view.mask();
                for (const CodexDailyGroup* entry : panel->tabContent()->findChildren<CodexDailyGroup*>()) {
                    if (!entry->isVisible()) {
                        continue;
                    }
                    const QRect box(entry->mapTo(&view, QPoint()), entry->size());
                    const QRegion seen = shown & box;
                    // In a view 200 points high, an entry of 100 must show whole or not at all,
                    // while one of 101 may be cut. A tall entry is only noted when part of it
                    // shows, never failed here; the edge checks above judge how it is cut.
                    if (entry->height() > view.height() / 2) {
                        tallerSeen = tallerSeen || (!seen.isEmpty() && seen != QRegion(box));
                    } else {
                        EXPECT_TRUE(seen.isEmpty() || seen == QRegion(box)) << "an entry at " << box.top() << " shows whole or not at all";
                    }
                }
                // Five heights with nine positions each would repeat the same failure many times,
                // so the test ends at the first position that fails.
                if (HasFailure()) {
                    return;
                }
                // Half way down, where the view's edges fall among the entries: as the panel shows them at
                // 1280 x 720 at 1.5, and in a short panel, where the entry being renamed is cut.
                if (step == 4 && (p.height == 590 || p.height < 300)) {
                    Gallery::renderBoth(*panel, QStringLiteral("codex-controls-%1-scrolled-%2").arg(tab.toLower()).arg(p.height));
                }
            }
            // The branch for tall entries asserts nothing by itself, so this makes sure that such
            // an entry really was met part-way in the short panel.
            if (p.height < 300 && tab == QStringLiteral("Sessions")) {
                EXPECT_TRUE(tallerSeen) << "the entry being renamed, too tall to go whole, shows its rows where cut";
            }
        }
    }
}

// ---- Gallery ----

TEST(Gallery, CodexControlsQueueAndTasksTabs)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.script("thread/queue/list",
                  {page({queued("A", {textPart("Add a regression test for the parser")}),
                         queued("B", {textPart("Check the screenshot"), imagePart("/tmp/screenshot.png")})})});
    server.script("thread/turns/list", {turn("inProgress")});
    server.script("thread/backgroundTerminals/list",
                  {page({QJsonObject{{"command", "npm run watch"}, {"cwd", "/work/app"}, {"processId", "p-1"}},
                         QJsonObject{{"processId", 42}}})});
    HerdrClient hub;
    CodexControlsState::Services services;
    services.arguments = QStringList{"skelbrune"};
    // The services are passed as a copy, not moved, because the Tasks panel below is built from
    // the same object.
    CodexDailyControls queue(hub, thread, "/work/project", [] {}, "Queue", services);
    queue.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !queue.state().busy(); }, 30000));
    // Row 1 is the one with a screenshot attached, so the picture includes the line about the kept
    // attachment along with a filled-in prompt.
    queue.state().queueTab().edit(queue.state().queueTab().queue().at(1));
    queue.state().queueTab().setPrompt("Keep the public names");
    QCoreApplication::processEvents();  // the layouts settle on posted events
    EXPECT_TRUE(WidgetText::shown(queue).contains("1 existing attachment will be kept."));
    Gallery::renderBoth(queue, "codex-controls-queue-tab");
    // Editing brought the edit's buttons whole into the panel's view.
    const QScrollArea& scroll = *queue.findChild<QScrollArea*>();
    int saves = 0;
    for (const CodexDailyButton* button : queue.findChildren<CodexDailyButton*>()) {
        if (button->text() == QStringLiteral("Save queued message")) {
            ++saves;
            // The button's rectangle is mapped to the viewport's coordinates, so being contained
            // in the viewport's own rectangle means that it is visible whole, with nothing left to
            // scroll.
            const QRect shown(button->mapTo(scroll.viewport(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(scroll.viewport()->rect().contains(shown))
                << shown.top() << ".." << shown.bottom() << " in a view " << scroll.viewport()->height() << " high";
        }
    }
    // The loop would pass without finding a button at all; this count makes sure that one was
    // checked.
    EXPECT_EQ(saves, 1);

    CodexDailyControls tasks(hub, thread, "/work/project", [] {}, "Tasks", services);
    tasks.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tasks.state().busy(); }, 30000));
    QCoreApplication::processEvents();
    Gallery::renderBoth(tasks, "codex-controls-tasks-tab");
}

TEST(Gallery, CodexControlsQueueTabEmpty)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.script("thread/queue/list", {page({})});
    // The list of turns is empty too, so the picture shows the tab with no response to stop or
    // steer as well as no queued rows.
    server.script("thread/turns/list", {page({})});
    HerdrClient hub;
    CodexControlsState::Services services;
    services.arguments = QStringList{"skelbrune"};
    CodexDailyControls queue(hub, thread, "/work/project", [] {}, "Queue", services);
    queue.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !queue.state().busy(); }, 30000));
    QCoreApplication::processEvents();  // the layouts settle on posted events
    Gallery::renderBoth(queue, "codex-controls-queue-empty");
    EXPECT_TRUE(WidgetText::shows(queue, "No queued messages."));
}
