/*
 * Drives the Files tab of the Codex panel against a fake server: choosing files, queueing them
 * with a message, and previewing a project file. The fixture replaces the file chooser with a stub
 * that hands back `answer` at once and logs the call in `asked`, so a test sets `answer` before it
 * presses a button. Results are read from the tab's state, its widgets and the requests the server
 * recorded. Reads and requests finish asynchronously, so the helpers wait on the state before
 * anything is checked. The gallery tests at the end skip the chooser, fill the state directly and
 * render the panel.
 */
#include "bridges/CodexLocalServer.h"
#include "ui/CodexDailyButton.h"
#include "codex_controls/CodexDailyControls.h"
#include "codex_controls/CodexFilesView.h"
#include "codex_state/CodexFilesState.h"
#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"

#include "CodexTabsKit.h"

#include "support/AgentRows.h"
#include "support/FakeCodexServer.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "support/WidgetText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

#include "support/CopiedText.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

using namespace CodexTabsKit;

namespace {

// Each test gets its own folder, server and hub. They are members, so they outlive the panel a
// test holds in a local variable, whose chooser captures `this`.
class CodexFilesTab : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // The file is closed, and so flushed, when `out` goes out of scope on return; the panel can
    // read the full bytes afterwards.
    QString file(const QString& name, const QByteArray& bytes = "text")
    {
        const QString path = folder.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    std::unique_ptr<CodexDailyControls> open()
    {
        CodexControlsState::Services services;
        services.arguments = QStringList{"skelbrune"};
        // Calls `done` before it returns, so no dialog opens and the picked paths reach the state
        // within the click itself.
        services.chooser = [this](const QString& start, bool several, std::function<void(QStringList)> done) {
            asked.append({start, several});
            done(answer);
        };
        auto panel = std::make_unique<CodexDailyControls>(hub, thread, folder.path(), [] {}, "Files", std::move(services));
        panel->show();
        settle(panel->state());
        return panel;
    }

    // A timeout is recorded with EXPECT, so the test carries on after 30 seconds and later checks
    // may fail as well.
    static void settle(const CodexControlsState& state)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state.busy(); }, 30000));
    }

    // Clicks by title and waits until the state is idle. A missing button fails the ASSERT, which
    // leaves only this helper: the calling test goes on.
    static void press(CodexDailyControls& panel, const QString& title, int index = 0)
    {
        CodexDailyButton* found = button(*panel.tabContent(), title, index);
        ASSERT_NE(found, nullptr) << title.toStdString();
        found->click();
        settle(panel.state());
    }

    // Picks `path` in the project picker and waits for the read to end.
    void preview(CodexDailyControls& panel, const QString& path)
    {
        // A read ends in a new preview or in a notice. The old preview is kept here to notice the
        // first; a read that gave the same text and no notice would show neither sign.
        const QString shown = panel.state().filesTab().filePreview();
        answer = {path};
        // A notice left from an earlier pick would end the wait below before this read is done.
        panel.state().setNotice(std::nullopt);
        press(panel, "Read a project file…");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return panel.state().notice().has_value() || panel.state().filesTab().filePreview() != shown; }, 30000));
    }

    QTemporaryDir folder;
    FakeCodexServer server{CodexLocalServer::socketPath()};
    HerdrClient hub;
    QStringList answer;
    // One entry per chooser call: the folder it was to start in, and whether several files may be
    // picked.
    QList<std::pair<QString, bool>> asked;
};

} // namespace

TEST_F(CodexFilesTab, PickedFilesAreKeptOnceAndSentAsImagesOrPathsAfterTheText)
{
    server.addThread(QJsonObject{{"id", thread}, {"canAcceptDirectInput", true}, {"status", QJsonObject{{"type", "idle"}}}});
    server.script("thread/queue/add", {QJsonObject{}});
    // The names cover the choice between image and path: a lower-case and an upper-case image
    // suffix, an image suffix that is still sent as a path (heic), a plain text file and a name
    // with no suffix.
    const QString png = file("a.png"), notes = file("notes.md"), jpg = file("photo.JPG"), heic = file("photo.heic"),
                  bare = file("README");
    auto panel = open();
    answer = {png, notes};
    press(*panel, "Choose files…");
    // `notes` is picked a second time. It stays at its first position and is not added again, so
    // two picks of 2 and 4 files leave 5.
    answer = {notes, jpg, heic, bare};
    press(*panel, "Choose files…");
    EXPECT_EQ(panel->state().filesTab().files(), (QStringList{png, notes, jpg, heic, bare}));
    EXPECT_EQ(asked.first(), std::make_pair(QString(), true));

    CodexDailyButton* queue = button(*panel->tabContent(), "Queue message with files");
    auto* text = panel->tabContent()->findChild<QPlainTextEdit*>();
    // Chosen files alone are not enough: a message of only white space keeps the button disabled.
    text->setPlainText(" \n");
    EXPECT_FALSE(queue->isEnabled());
    text->setPlainText(" look\n");
    EXPECT_TRUE(queue->isEnabled());
    press(*panel, "Queue message with files");

    const QList<QJsonObject> sent = server.requests("thread/queue/add");
    ASSERT_EQ(sent.size(), 1);
    // The text goes first and untrimmed, with its leading space and line break, then one part per
    // file in the order picked.
    const QJsonArray expected{textPart(" look\n"),
                              QJsonObject{{"path", png}, {"type", "localImage"}},
                              textPart("Selected local file: " + notes),
                              QJsonObject{{"path", jpg}, {"type", "localImage"}},
                              textPart("Selected local file: " + heic),
                              textPart("Selected local file: " + bare)};
    EXPECT_EQ(sent.first().value("input").toArray(), expected);
    EXPECT_EQ(sent.first().value("threadId"), thread);
    // The message id is a UUID in upper case without braces.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(sent.first().value("clientUserMessageId").toString())
                    .hasMatch());
    EXPECT_EQ(panel->state().notice(), "Message with files queued.");
    EXPECT_TRUE(panel->state().filesTab().files().isEmpty());
    EXPECT_EQ(panel->state().filesTab().fileText(), "");
    EXPECT_EQ(text->toPlainText(), "");
    // The list kept in the preferences for this thread is emptied too, so the sent files would not
    // be read back from there.
    EXPECT_EQ(SkelbrunePreferences::shared().value("skelbrune.files." + thread).toStringList(), QStringList{});
}

// A click on "Choose files…" leaves the keyboard in the message: what is typed once the chooser is answered
// goes there, and Space does not open the chooser again.
TEST_F(CodexFilesTab, TypingAfterTheChooserGoesIntoTheMessage)
{
    const QString notes = file("notes.md");
    auto panel = open();
    // Without an active window QApplication::focusWidget() is null, and the typing below would
    // have no target.
    QApplication::setActiveWindow(panel.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    auto* text = panel->tabContent()->findChild<QPlainTextEdit*>();
    text->setFocus(Qt::OtherFocusReason);
    answer = {notes};
    CodexDailyButton* choose = button(*panel->tabContent(), "Choose files…");
    // A real mouse click, since QAbstractButton::click() never moves the focus and could not show
    // whether the button takes it.
    QTest::mouseClick(choose, Qt::LeftButton);
    settle(panel->state());
    ASSERT_EQ(asked.size(), 1);
    // The keys go to whichever widget has the focus. Were it the button, the space in "read it"
    // would press it and `asked` would grow to 2.
    QTest::keyClicks(QApplication::focusWidget(), "read it");
    EXPECT_EQ(text->toPlainText(), "read it");
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(CodexFilesTab, ADeletedFileSendsNothingAndKeepsTheList)
{
    const QString gone = file("gone.txt");
    auto panel = open();
    answer = {gone};
    press(*panel, "Choose files…");
    panel->state().filesTab().setFileText("read this");
    // Removed after it was chosen, so the failure can only be found when the message is queued.
    QFile::remove(gone);
    press(*panel, "Queue message with files");
    EXPECT_TRUE(server.requests("thread/queue/add").isEmpty());
    EXPECT_EQ(panel->state().notice(), "File is no longer readable: " + gone + ".");
    EXPECT_EQ(panel->state().filesTab().files(), QStringList{gone});
    EXPECT_EQ(panel->state().filesTab().fileText(), "read this");

    press(*panel, "Remove");
    EXPECT_TRUE(panel->state().filesTab().files().isEmpty());
}

TEST_F(CodexFilesTab, ThePreviewCopiesTheFileAsWritten)
{
    // ASCII mixed with two-byte UTF-8 characters, to show that the copy matches the decoded file
    // and that the direction stays left to right.
    const QByteArray bytes = "#!/bin/sh\necho \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\n";
    const QString script = file("run.sh", bytes);
    auto panel = open();
    preview(*panel, script);
    auto* shown = panel->tabContent()->findChild<QPlainTextEdit*>(QStringLiteral("preview"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(copiedText(*shown), QString::fromUtf8(bytes));
    EXPECT_EQ(shown->document()->defaultTextOption().textDirection(), Qt::LeftToRight);
    // A short file shows whole: nothing of it is left to scroll to.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown->verticalScrollBar()->maximum(), 0);
}

// A short file shows whole, however wide its lines: a line wider than the view brings the horizontal
// indicator, and the view is taller by it, so no vertical range appears beside the lines.
TEST_F(CodexFilesTab, AShortFileShowsWholeAlsoWithALineWiderThanTheView)
{
    // Both files are read into the same panel, narrow first, so the second round also checks that
    // the view grows when the horizontal bar appears.
    const struct {
        const char* name;
        QByteArray bytes;
        bool wide;
    } files[] = {
        {"narrow", "first\nsecond\nthird\n", false},
        {"wide", "first\n" + QByteArray(600, 'w') + "\nthird\n", true},
    };
    auto panel = open();
    for (const auto& f : files) {
        preview(*panel, file(QString::fromLatin1(f.name) + ".txt", f.bytes));
        auto* shown = panel->tabContent()->findChild<QPlainTextEdit*>(QStringLiteral("preview"));
        ASSERT_TRUE(shown && shown->isVisible()) << f.name;
        for (int pass = 0; pass < 3; ++pass) {  // the bars show or hide on queued calls
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(shown->horizontalScrollBar()->isVisible(), f.wide) << f.name;
        EXPECT_EQ(shown->verticalScrollBar()->maximum(), 0) << f.name;
    }
}

TEST_F(CodexFilesTab, TheProjectPreviewReadsTextFilesUpTo2MBOnly)
{
    // The limit is inclusive: 2,000,000 bytes are read and one more is refused.
    const QString limit = file("limit.txt", QByteArray(2'000'000, 'a'));
    const QString over = file("over.txt", QByteArray(2'000'001, 'a'));
    // 0xE9 opens a three-byte sequence in UTF-8, and here the file ends right after it, so
    // decoding must fail.
    const QString latin = file("latin.txt", QByteArray("caf\xe9"));
    const QString fifo = folder.filePath("pipe");
    // Nobody writes to this pipe, so an ordinary blocking open for reading would hang; it has to
    // be told apart by its type first.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    auto panel = open();

    preview(*panel, limit);
    // Unlike "Choose files…", this picker starts in the project folder and takes a single file.
    EXPECT_EQ(asked.last(), std::make_pair(folder.path(), false));
    EXPECT_EQ(panel->state().filesTab().filePreview().size(), 2'000'000);
    EXPECT_EQ(panel->state().notice(), std::nullopt);

    struct Case {
        QString path;
        QString notice;
    };
    // Each refused pick gives its own notice and leaves the 2,000,000 characters of the last good
    // read in place.
    for (const Case& bad : {Case{over, "Choose a text file smaller than 2 MB."},
                            Case{fifo, "That is a pipe, not a file. Choose a text file."},
                            Case{"/dev/null", "That is a device, not a file. Choose a text file."},
                            Case{folder.path(), "That is a folder, not a file. Choose a text file."},
                            Case{latin, "The file is not UTF-8 text."}}) {
        preview(*panel, bad.path);
        EXPECT_EQ(panel->state().notice(), bad.notice) << bad.path.toStdString();
        EXPECT_EQ(panel->state().filesTab().filePreview().size(), 2'000'000);
    }

    // An empty answer stands for a cancelled chooser. It uses `press`, as `preview` would wait for
    // a change that does not come.
    answer = {};
    press(*panel, "Read a project file…");
    EXPECT_EQ(panel->state().filesTab().filePreview().size(), 2'000'000);
}

// The pick made last is the one shown, however the reads end; an earlier read's result is dropped.
TEST_F(CodexFilesTab, ALaterPickWinsOverAnEarlierSlowerRead)
{
    const QString slow = file("slow.txt", QByteArray(2'000'000, 's'));
    const QString quick = file("quick.txt", "quick");
    auto panel = open();
    CodexFilesState& files = panel->state().filesTab();
    QStringList shown;
    // Records every distinct preview in turn. `changed` may fire with the preview unaltered, so an
    // empty or repeated text is skipped.
    QObject::connect(&files, &CodexFilesState::changed, [&] {
        if (!files.filePreview().isEmpty() && (shown.isEmpty() || shown.last() != files.filePreview())) {
            shown.append(files.filePreview());
        }
    });

    // Both reads start without a return to the event loop in between, so the second pick is made
    // while the first result is still untaken.
    files.readProjectFile(slow);
    files.readProjectFile(quick);
    // Both reads end before either result is taken: the slow one, if kept, would be taken last.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.filePreview() == "quick"; }, 30000));
    // Gives a late result from the slow read the chance to arrive before the preview is checked
    // again.
    QCoreApplication::processEvents();
    EXPECT_EQ(files.filePreview(), "quick");
    // The final text alone would not reveal a slow result shown for a moment; the recorded list
    // does.
    EXPECT_EQ(shown, QStringList{"quick"});
}

// ---- Gallery ----

TEST(Gallery, CodexControlsFilesTab)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    HerdrClient hub;
    const HerdrAgent agent = AgentRows::live(thread);
    HubSources::setCodexAgents(hub, {agent});
    CodexControlsState::Services services;
    services.arguments = QStringList{"skelbrune"};
    CodexDailyControls panel(hub, thread, "/work/project", [] {}, "Files", services);
    panel.show();
    // Set on the state directly, so the paths need not exist on disk.
    panel.state().filesTab().setFiles({"/work/project/screenshots/login-error.png", "/work/project/docs/notes.md"});
    panel.state().filesTab().setFileText("Compare the screenshot with the notes.");
    panel.state().filesTab().setFilePreview("# Notes\n\nThe login page fails when the session expires.\n");
    QCoreApplication::processEvents();  // the layouts settle on posted events
    Gallery::renderBoth(panel, "codex-controls-files-tab");
    const QStringList texts = WidgetText::shown(panel) + WidgetText::buttons(panel);
    EXPECT_TRUE(WidgetText::shows(panel, "login-error.png")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(WidgetText::shows(panel, "notes.md")) << texts.join(" | ").toStdString();
}

// A previewed file with a line wider than the panel: the horizontal indicator below the lines, all of them
// shown.
TEST(Gallery, CodexControlsFilesTabWithAWideLine)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    HerdrClient hub;
    HubSources::setCodexAgents(hub, {AgentRows::live(thread)});
    CodexControlsState::Services services;
    services.arguments = QStringList{"skelbrune"};
    CodexDailyControls panel(hub, thread, "/work/project", [] {}, "Files", services);
    panel.show();
    // The repeated clause makes one line wider than the panel, while the short last line shows
    // whether the bar hides the end of the text.
    panel.state().filesTab().setFilePreview(
        "# Notes\n\nThe login page fails when the session expires: "
        + QStringLiteral("the token is refreshed after the request that needs it, ").repeated(4) + "\nEnd.\n");
    for (int pass = 0; pass < 3; ++pass) {  // the layouts and the bars settle on posted and queued events
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    Gallery::renderBoth(panel, "codex-controls-files-tab-wide-line");
    auto* shown = panel.tabContent()->findChild<QPlainTextEdit*>(QStringLiteral("preview"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->horizontalScrollBar()->isVisible());
    EXPECT_EQ(shown->verticalScrollBar()->maximum(), 0);
}
