#include "BusyWindow.h"
#include "cards/PermissionCard.h"
#include "codex_controls/CodexDailyControls.h"
#include "conversation/AttachmentChips.h"
#include "conversation/ComposerField.h"
#include "conversation/ConversationHeader.h"
#include "conversation/ConversationPanel.h"
#include "conversation/PendingRequestCard.h"
#include "pages/RemoteAgentFiles.h"
#include "support/Gallery.h"
#include "support/ShownWindow.h"
#include "ui/CodexDailyButton.h"
#include "ui/LineField.h"
#include "ui/OverlayTextButton.h"
#include "ui/SheetLayer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The busy window shown and active, as the user has it in front.
void activate(BusyWindow& w)
{
    w.view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.view.get()));
}

// The transcript shown now (one of an earlier selection may still wait to be deleted).
QWidget* transcript(const BusyWindow& w)
{
    for (auto* area : w.view->findChildren<QScrollArea*>("conversationScroll")) {
        if (area->isVisible()) {
            return area;
        }
    }
    return nullptr;
}

// Chooses `file` in the file dialog the remote-files sheet opens, as a user does.
void chooseInSheet(RemoteAgentFiles& sheet, const QString& file)
{
    sheet.chooseButton()->click();
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<QFileDialog*>(widget); shown && shown->isVisible()) {
                dialog = shown;
            }
        }
        return dialog != nullptr;
    }));
    dialog->selectFile(file);
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.source().has_value(); }));
}

// The busy window showing a Claude Code agent on saved machine m1, working in /home/dev/app.
void selectRemote(BusyWindow& w)
{
    HerdrAgent remote = AgentRows::remoteClaude();
    remote.context = "/home/dev/app";
    HubSources::setConnectedMachines(w.hub, {"m1"});
    HubSources::setRemoteAgents(w.hub, {remote});
    w.hub.select(remote, false);
    w.settleLayout();
}

// Types `text` where the keyboard is now, as a user does.
void typeNow(const QString& text)
{
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused) << "the keyboard is nowhere";
    QTest::keyClicks(focused, text);
}

ClaudePermissionRequest listedBashRequest()
{
    ClaudePermissionRequest request;
    request.id = "r1";
    request.sessionID = BusyWindowKit::busySession;
    request.tool = "Bash";
    request.title = "Claude wants to run the tests";
    request.input = QByteArray(R"({"command":"make test"})");
    return request;
}

} // namespace

// A sheet opens with the keyboard in its first field: what is typed at once is the sheet's.
TEST(WindowKeyboard, TypingAtOnceGoesIntoTheSheetsFirstField)
{
    const struct {
        const char* name;
        std::function<void(ConversationPanel::ViewState&)> open;
        std::function<QString(QWidget& sheet)> typed;
    } cases[] = {
        {"the remote files",
         [](auto& state) { state.remoteFiles = true; },
         [](QWidget& sheet) { return static_cast<RemoteAgentFiles&>(sheet).destinationField()->text(); }},
        {"the Codex controls",
         [](auto& state) {
             state.dailyControls = true;
             state.dailyTab = "Queue";
         },
         [](QWidget& sheet) {
             for (auto* editor : sheet.findChildren<QPlainTextEdit*>()) {
                 if (editor->placeholderText() == "Instruction for the response running now") {
                     return editor->toPlainText();
                 }
             }
             return QString("(no instruction field)");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BusyWindow w;
        activate(w);
        w.composer().field()->setFocus(Qt::OtherFocusReason);
        w.view->panel().update(c.open);
        QWidget* sheet = w.view->sheetLayer().current();
        ASSERT_TRUE(sheet);
        if (auto* controls = qobject_cast<CodexDailyControls*>(sheet)) {
            // Its fields wait for its first load.
            ASSERT_TRUE(QTest::qWaitFor([&] { return controls->doneButton()->isEnabled(); }));
        }
        const QWidget* focused = QApplication::focusWidget();
        const QWidget* inSheet = sheet->window()->focusWidget();
        typeNow("/srv");
        EXPECT_EQ(c.typed(*sheet), "/srv") << (focused ? focused->metaObject()->className() : "nothing") << " "
                                           << (inSheet ? inSheet->metaObject()->className() : "nothing");
        EXPECT_EQ(w.composer().field()->toPlainText(), "");
    }
}

// Keys the window system still hands the window behind, before the sheet's own window has the keyboard,
// go on to the sheet's field: none is lost, none reaches the draft.
TEST(WindowKeyboard, KeysReachingTheWindowBehindASheetsWindowGoToTheSheet)
{
    BusyWindow w;
    activate(w);
    w.composer().field()->setFocus(Qt::OtherFocusReason);
    w.view->panel().update([](auto& state) {
        state.dailyControls = true;
        state.dailyTab = "Queue";
    });
    auto* controls = qobject_cast<CodexDailyControls*>(w.view->sheetLayer().current());
    ASSERT_TRUE(controls);
    ASSERT_TRUE(w.view->sheetLayer().sheetWindow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls->doneButton()->isEnabled(); }));
    for (const char key : {'/', 's', 'r', 'v'}) {
        QTest::keyClick(w.view->windowHandle(), key);
    }
    QString typed;
    for (auto* editor : controls->findChildren<QPlainTextEdit*>()) {
        if (editor->placeholderText() == "Instruction for the response running now") {
            typed = editor->toPlainText();
        }
    }
    EXPECT_EQ(typed, "/srv");
    EXPECT_EQ(w.composer().field()->toPlainText(), "");
}

// After a sheet closes, saved or cancelled, the keyboard is back where it was: typing goes on there.
TEST(WindowKeyboard, TheKeyboardIsBackWhereItWasAfterASheet)
{
    const struct {
        const char* name;
        bool fromTranscript;
        std::function<void(ConversationPanel::ViewState&)> open;
        Qt::Key close;
    } cases[] = {
        {"rename saved", true, [](auto& state) { state.renaming = true; }, Qt::Key_Return},
        {"rename cancelled", false, [](auto& state) { state.renaming = true; }, Qt::Key_Escape},
        {"end session cancelled", false, [](auto& state) { state.confirmingClose = true; }, Qt::Key_Escape},
        {"end session cancelled over the transcript", true, [](auto& state) { state.confirmingClose = true; },
         Qt::Key_Escape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BusyWindow w;
        activate(w);
        QWidget* before = c.fromTranscript ? transcript(w) : static_cast<QWidget*>(w.composer().field());
        ASSERT_TRUE(before);
        before->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), before);
        w.view->panel().update(c.open);
        ASSERT_TRUE(w.view->sheetLayer().current());
        ASSERT_NE(QApplication::focusWidget(), before) << "the sheet has the keyboard";
        QTest::keyClick(QApplication::focusWidget(), c.close);
        w.settleLayout();
        EXPECT_FALSE(w.view->sheetLayer().current());
        EXPECT_EQ(QApplication::focusWidget(), before);
    }
}

// A permission card answered through its own field goes, and the keyboard is back in the draft.
TEST(WindowKeyboard, APermissionCardAnsweredFromItsFieldGivesTheKeyboardBack)
{
    BusyWindow w("blocked");
    activate(w);
    w.permissions->listed = {listedBashRequest()};
    emit w.permissions->requestsChanged();
    w.settleLayout();
    auto* card = qobject_cast<PermissionCard*>(w.view->findChild<PendingRequestCard*>()->card());
    ASSERT_TRUE(card);
    ComposerField* field = w.composer().field();
    field->setFocus(Qt::OtherFocusReason);
    QLineEdit& instead = card->instead().edit();
    QTest::mouseClick(&instead, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), &instead);
    QTest::keyClicks(&instead, "use make check");
    QTest::keyClick(&instead, Qt::Key_Return);
    w.settleLayout();
    EXPECT_TRUE(w.permissions->listed.isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), field);
    typeNow("thanks");
    EXPECT_EQ(field->toPlainText(), "thanks");
}

// A chip's cross removes it and leaves the keyboard in the draft; Tab never stops on the chip strip, a
// cross or the transcript, none of which shows that it holds the keyboard.
TEST(WindowKeyboard, ChipsAndTheTranscriptTakeNoKeyboard)
{
    BusyWindow w;
    activate(w);
    const QString first = TestEnvironment::writeFile(TestEnvironment::path("files/notes.txt"), "notes");
    const QString second = TestEnvironment::writeFile(TestEnvironment::path("files/plan.txt"), "plan");
    w.view->panel().attach({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    w.settleLayout();
    ComposerField* field = w.composer().field();
    field->setFocus(Qt::OtherFocusReason);
    auto* chips = w.view->findChild<AttachmentChips*>();
    ASSERT_TRUE(chips);
    ASSERT_EQ(chips->chips().size(), 2);

    // Where Tab stops in the window: every shown, enabled widget of its focus chain that Tab may reach.
    QList<QWidget*> stops;
    for (QWidget* next = w.view->nextInFocusChain(); next && next != w.view.get(); next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && next->isVisible() && next->isEnabled()) {
            stops << next;
        }
    }
    EXPECT_TRUE(stops.contains(field));
    for (QWidget* stop : stops) {
        EXPECT_FALSE(stop == chips || chips->isAncestorOf(stop)) << stop->metaObject()->className();
        EXPECT_FALSE(stop == transcript(w) || transcript(w)->isAncestorOf(stop)) << stop->metaObject()->className();
    }

    field->setFocus(Qt::OtherFocusReason);
    auto* cross = chips->chips().first()->findChild<QAbstractButton*>();
    ASSERT_TRUE(cross);
    QTest::mouseClick(cross, Qt::LeftButton);
    w.settleLayout();
    EXPECT_EQ(w.view->panel().attachments(), QList<QUrl>{QUrl::fromLocalFile(second)});
    EXPECT_EQ(QApplication::focusWidget(), field);
}

// When the agent's title changes, the empty draft's hint on screen names it anew at once.
TEST(WindowKeyboard, ANewTitleRepaintsTheDraftsHint)
{
    BusyWindow w;
    ComposerField* field = w.composer().field();
    field->clearFocus();  // no caret blinking in what is compared
    ShownWindow shown(*w.view);
    const QRect area(field->mapTo(w.view.get(), QPoint(0, 0)), field->size());
    const auto painted = [&] { return shown.pixels().copy(area); };
    const QImage before = painted();

    HerdrAgent renamed = w.agent;
    renamed.title = "Tidy the lexer";
    HubSources::setAgents(w.hub, {renamed});
    w.settleLayout();
    const QImage after = painted();
    field->viewport()->repaint();
    const QImage repainted = painted();
    EXPECT_NE(repainted, before) << "the hint names the agent";
    EXPECT_EQ(after, repainted) << "the screen shows the new hint without another paint";
}

// The remote-files sheet is a pane inside the window's shape, below its header, never a window of its
// own, at its height at its width; in the compact window it covers the conversation, a chosen file
// included, and once a failure makes it taller than the window, the window grows to its full height
// until the sheet goes.
TEST(WindowKeyboard, TheRemoteFilesSheetStandsInsideTheWindow)
{
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "full");
        BusyWindow w;
        selectRemote(w);
        w.view->panel().setCompact(compact);
        w.view->resize(w.view->sizeHint());
        w.settleLayout();
        w.view->panel().update([](auto& state) { state.remoteFiles = true; });
        w.settleLayout();
        SheetLayer& layer = w.view->sheetLayer();
        auto* sheet = qobject_cast<RemoteAgentFiles*>(layer.current());
        ASSERT_TRUE(sheet);
        const auto standsInside = [&] {
            EXPECT_FALSE(layer.sheetWindow());
            const QRect shown(sheet->mapTo(w.view.get(), QPoint(0, 0)), sheet->size());
            auto* header = w.view->findChild<ConversationHeader*>();
            const QRect top(header->mapTo(w.view.get(), QPoint(0, 0)), header->size());
            EXPECT_GT(shown.top(), top.bottom());
            EXPECT_TRUE(w.view->rect().contains(shown));
            EXPECT_EQ(sheet->height(), sheet->heightForWidth(sheet->width()));
        };
        standsInside();
        EXPECT_EQ(w.view->panel().state().compact, compact);

        // A chosen file adds its button beside the first: the sheet keeps its height and the window its size.
        const int before = sheet->height();
        chooseInSheet(*sheet, TestEnvironment::writeFile(TestEnvironment::path("upload/data.csv"), "a,b\n"));
        w.settleLayout();
        EXPECT_EQ(sheet->height(), before);
        EXPECT_EQ(w.view->panel().state().compact, compact);
        standsInside();

        // A failure's lines make it taller than the compact window: the window grows while the sheet is up.
        sheet->errorLabel()->setText(QStringLiteral("Upload was not confirmed. Check the destination before retrying. "
                                                    "The saved machine changed. Reopen this conversation."));
        sheet->errorLabel()->show();
        w.settleLayout();
        EXPECT_FALSE(w.view->panel().state().compact) << "grown while the sheet is up";
        w.view->resize(w.view->sizeHint());
        w.settleLayout();
        standsInside();

        w.view->panel().update([](auto& state) { state.remoteFiles = false; });
        w.settleLayout();
        EXPECT_EQ(w.view->panel().state().compact, compact);
    }
}

// ---- Gallery ----

// The remote-files sheet in the window at its real size, a file chosen: its sentence whole above the
// rounded path field, the window's overlay buttons, the two file buttons on one row; in the compact window
// too.
TEST(Gallery, ConversationRemoteFilesSheet)
{
    BusyWindow w;
    selectRemote(w);
    w.view->panel().update([](auto& state) { state.remoteFiles = true; });
    w.settleLayout();
    (void)Gallery::renderBoth(*w.view, "conversation-remote-files");

    auto* sheet = qobject_cast<RemoteAgentFiles*>(w.view->sheetLayer().current());
    ASSERT_TRUE(sheet);
    chooseInSheet(*sheet, TestEnvironment::writeFile(TestEnvironment::path("upload/report for the build box.csv"), "a,b\n"));
    w.settleLayout();
    EXPECT_EQ(sheet->destinationField()->text(), "/home/dev/app/report for the build box.csv");
    (void)Gallery::renderBoth(*w.view, "conversation-remote-files-chosen");

    // In the compact window: it covers the conversation, not the header, a chosen file included.
    w.view->panel().update([](auto& state) { state.remoteFiles = false; });
    w.view->panel().setCompact(true);
    w.view->resize(w.view->sizeHint());
    w.settleLayout();
    w.view->panel().update([](auto& state) { state.remoteFiles = true; });
    w.settleLayout();
    (void)Gallery::renderBoth(*w.view, "conversation-remote-files-compact");
    sheet = qobject_cast<RemoteAgentFiles*>(w.view->sheetLayer().current());
    ASSERT_TRUE(sheet);
    chooseInSheet(*sheet, TestEnvironment::writeFile(TestEnvironment::path("upload/report for the build box.csv"), "a,b\n"));
    w.settleLayout();
    EXPECT_TRUE(w.view->panel().state().compact);
    (void)Gallery::renderBoth(*w.view, "conversation-remote-files-compact-chosen");
}
