#include "pages/NotesPage.h"
#include "pages/PagesTheme.h"

#include "hub/DraftStore.h"
#include "platform/ApplicationSupport.h"
#include "platform/OutsideText.h"
#include "rail/SkelbruneView.h"
#include "services/NoteFile.h"
#include "support/ButtonText.h"
#include "support/Gallery.h"
#include "support/HerdrTestKit.h"
#include "support/InjectedFileFaults.h"
#include "support/TestEnvironment.h"
#include "support/WidgetText.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTitle.h"

#include "support/PanelWorld.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>

using namespace std::chrono_literals;

namespace {

QString notesPath() { return platform::applicationSupportPath("Notes.md"); }

std::optional<QByteArray> stored(const QString& path = notesPath())
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

void type(NotesPage& page, const QString& text) { QTest::keyClicks(page.editor(), text); }

// Runs the page until `told` holds, the manual clock moving on by the wait that merges the watch's events
// each time the event queue has run dry.
bool lookedOutside(PanelWorld& world, const std::function<bool()>& told)
{
    return HerdrTestKit::waitUntil([&] {
        world.clock.advance(NoteFile::mergeWithin);
        return told();
    });
}

} // namespace

TEST(NotesRules, SubtitleCountsRunsOfNonSpace)
{
    using Kept = NotesPage::Kept;
    const struct {
        QString text;
        Kept kept;
        QString subtitle;
    } cases[] = {
        {"", Kept::saved, "Saved on this computer as you type"},
        {"  \n\t", Kept::saved, "0 words \u00B7 saved"},
        {"word", Kept::saved, "1 word \u00B7 saved"},
        {"a  b\nc", Kept::saved, "3 words \u00B7 saved"},
        {"\u00A0x\u2003y\u2028z ", Kept::saved, "3 words \u00B7 saved"},
        {"a  b\nc", Kept::notSaved, "3 words \u00B7 not saved"},
        {"", Kept::notSaved, "0 words \u00B7 not saved"},
        {"a  b\nc", Kept::notSavedYet, "3 words \u00B7 not saved yet"},
        {"", Kept::notSavedYet, "0 words \u00B7 not saved yet"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NotesPage::subtitle(c.text, c.kept), c.subtitle) << c.text.toStdString();
    }
}

// The page is titled with the note's state as it opens, not with another state's subtitle that then rolls
// over to it: only the title and its subtitle are drawn, the clock standing still.
TEST(NotesOpening, TheTitleSaysTheNotesStateFromTheStart)
{
    const struct {
        const char* name;
        std::optional<QByteArray> stored;
        bool unreadable;
        QString subtitle;
    } cases[] = {
        {"no note", std::nullopt, false, "Saved on this computer as you type"},
        {"a saved note", QByteArray("three small words"), false, "3 words \u00B7 saved"},
        {"a note that can't be read", QByteArray("old notes"), true,
         "Notes.md could not be read, so nothing here is saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(notesPath());
        if (c.stored) {
            TestEnvironment::writeFile(notesPath(), *c.stored);
        }
        const InjectedFileFaults faults(c.unreadable
                                            ? InjectedFileFaults::failing(InjectedFileFaults::Call::open, notesPath(), EACCES)
                                            : platform::FileFaults::Injector{});
        PanelWorld world;
        NotesPage page(*world.model, world.model->selectorWidth(), [] {});
        page.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(page.title()->subtitle(), c.subtitle);
        EXPECT_EQ(Gallery::paintedTexts(*page.title()).join(' '), "Notes " + c.subtitle);
    }
}

// A run of keystrokes writes the file once, 0.4 s after the last one, with the latest text.
TEST(NotesSaving, OneWriteAfterTheLastKey)
{
    PanelWorld world;
    NotesPage page(*world.model, 400, [] {});
    EXPECT_EQ(page.title()->subtitle(), "Saved on this computer as you type");
    for (const QChar c : QString("note text!")) {
        type(page, c);
        world.clock.advance(100ms);
        ASSERT_FALSE(stored().has_value()) << "nothing is written while the user types";
    }
    world.clock.advance(299ms);
    EXPECT_FALSE(stored().has_value());
    world.clock.advance(1ms);
    EXPECT_EQ(stored(), QByteArray("note text!"));
    EXPECT_EQ(page.title()->subtitle(), "2 words \u00B7 saved");

    // A page made afresh reads the file and schedules nothing.
    NotesPage again(*world.model, 400, [] {});
    EXPECT_EQ(again.text(), "note text!");
    EXPECT_FALSE(again.savePending());
}

// A save still waiting is written at once when the page closes or goes, and when the app quits; a page
// shown right after reads it.
TEST(NotesSaving, PendingSaveIsWrittenWhenThePageGoesOrTheAppQuits)
{
    PanelWorld world;
    {
        NotesPage page(*world.model, 400, [] {});
        type(page, "gone");
    }
    EXPECT_EQ(stored(), QByteArray("gone"));

    NotesPage page(*world.model, 400, [] {});
    page.editor()->moveCursor(QTextCursor::End);
    type(page, " at quit");
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    EXPECT_EQ(stored(), QByteArray("gone at quit"));
    EXPECT_FALSE(page.savePending());

    // The panel switches away and back within one turn of the event loop.
    SkelbruneModel& model = *world.model;
    SkelbruneView view(model, [] {});
    model.setSelectedTab(PanelTab::notes);
    auto* shown = qobject_cast<NotesPage*>(view.page());
    ASSERT_NE(shown, nullptr);
    shown->editor()->moveCursor(QTextCursor::End);
    type(*shown, " and back");
    model.setSelectedTab(PanelTab::machines);
    model.setSelectedTab(PanelTab::notes);
    auto* reopened = qobject_cast<NotesPage*>(view.page());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->text(), "gone at quit and back");
}

// While the note cannot be written the subtitle says it is not saved, through later keystrokes too, until
// a write succeeds.
TEST(NotesSaving, TheSubtitleSaysSavedOnlyWhileTheFileHoldsTheNote)
{
    PanelWorld world;
    NotesPage page(*world.model, 400, [] {});
    ASSERT_TRUE(QDir().mkpath(notesPath()));  // the note's place is taken by a folder
    type(page, "two words");
    world.clock.advance(PagesTheme::notes.saveDelay);
    ASSERT_TRUE(page.notice()->isVisibleTo(&page));
    EXPECT_EQ(page.title()->subtitle(), "2 words \u00B7 not saved");
    type(page, "!");
    EXPECT_EQ(page.title()->subtitle(), "2 words \u00B7 not saved");

    ASSERT_TRUE(QDir(notesPath()).removeRecursively());
    world.clock.advance(PagesTheme::notes.saveDelay);
    EXPECT_EQ(stored(), QByteArray("two words!"));
    EXPECT_FALSE(page.notice()->isVisibleTo(&page));
    EXPECT_EQ(page.title()->subtitle(), "2 words \u00B7 saved");
}

// A notes file that cannot be decoded opens empty and is moved aside, never overwritten.
TEST(NotesSaving, UndecodableFileIsMovedAsideBeforeTheFirstSave)
{
    PanelWorld world;
    const QByteArray broken("\xff\xfe not utf-8 \xc3");
    TestEnvironment::writeFile(notesPath(), broken);
    const QString folder = platform::applicationSupportFolder();
    TestEnvironment::writeFile(folder + "/Notes (unreadable).md", "earlier");
    NotesPage page(*world.model, 400, [] {});
    EXPECT_TRUE(page.text().isEmpty());
    EXPECT_EQ(page.title()->subtitle(), "Saved on this computer as you type");
    type(page, "fresh");
    world.clock.advance(PagesTheme::notes.saveDelay);
    EXPECT_EQ(stored(), QByteArray("fresh"));
    EXPECT_EQ(stored(folder + "/Notes (unreadable).md"), QByteArray("earlier")) << "nothing is replaced";
    EXPECT_EQ(stored(folder + "/Notes (unreadable 2).md"), broken);
    type(page, "!");
    world.clock.advance(PagesTheme::notes.saveDelay);
    EXPECT_EQ(stored(), QByteArray("fresh!"));
    EXPECT_EQ(QDir(folder).entryList({"Notes*"}, QDir::Files).size(), 3);
}

// The last write of the note failing (at quit, or when the page goes) keeps the text in a new file beside
// the note, else in the home folder, also after a save that failed earlier while typing.
TEST(NotesSaving, TextThatCannotBeSavedAtTheEndIsKeptInANewFile)
{
    const QString folder = platform::applicationSupportFolder();
    const struct {
        const char* name;
        bool dataFolderIsAFile;  // else the note's own place is taken by a folder after the page opened
        bool savedBeforeQuit;    // the timed save ran (and failed) before the quit
        QString kept;
    } cases[] = {
        {"note's place taken, save pending at quit", false, false, folder + "/Notes (unsaved).md"},
        {"note's place taken, save failed before", false, true, folder + "/Notes (unsaved).md"},
        {"data folder is a file, save pending at quit", true, false, TestEnvironment::home() + "/Skelbrune Notes (unsaved).md"},
        {"data folder is a file, save failed before", true, true, TestEnvironment::home() + "/Skelbrune Notes (unsaved).md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelWorld world;
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        QDir(platform::runtimeFolder()).removeRecursively();  // the last copy an earlier row kept
        if (c.dataFolderIsAFile) {
            TestEnvironment::writeFile(folder, "not a folder");
        }
        NotesPage page(*world.model, 400, [] {});
        if (!c.dataFolderIsAFile) {
            ASSERT_TRUE(QDir().mkpath(notesPath()));
        }
        type(page, "- keep this");
        if (c.savedBeforeQuit) {
            world.clock.advance(PagesTheme::notes.saveDelay);
            ASSERT_FALSE(page.savePending());
        }
        ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        EXPECT_EQ(stored(c.kept), QByteArray("- keep this"));
        QFile::remove(c.kept);
        QFile::remove(folder);
    }
}

// Notes the page could not show are never replaced by a note typed at one launch and stored at the next:
// while the file cannot be read nothing is typed, and a note kept apart replaces the file only while the
// file still holds what the note started from; else the file is set aside first, and the page says so.
TEST(NotesSaving, NotesOutOfReachAtOneLaunchOutliveTheNext)
{
    const QString folder = platform::applicationSupportFolder();
    const QString earlier = folder + "/Notes (earlier).md";
    using Call = InjectedFileFaults::Call;
    const struct {
        const char* name;
        Call fault;  // on the notes file through the first launch
        int failure;
        std::function<void()> between;  // after the first launch
        QByteArray stored;              // in the notes file after the second
        std::optional<QByteArray> setAside;
    } rows[] = {
        {"unreadable at the first launch", Call::open, EACCES, [] {}, "old notes", std::nullopt},
        {"unreadable, read once more", Call::read, EIO, [] {}, "old notes", std::nullopt},
        {"unwritable, unchanged since", Call::write, ENOSPC, [] {}, "old notes, more", std::nullopt},
        {"unwritable, changed since", Call::write, ENOSPC,
         [] { TestEnvironment::writeFile(notesPath(), "old notes, synced"); }, "old notes, more", "old notes, synced"},
        {"unwritable, its copy's start unknown", Call::write, ENOSPC,
         [] { QFile::remove(NoteFile::lastCopyBasePath()); }, "old notes, more", "old notes"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestEnvironment::writeFile(notesPath(), "old notes");
        {
            const InjectedFileFaults faults(InjectedFileFaults::failing(row.fault, notesPath(), row.failure));
            PanelWorld world;
            NotesPage page(*world.model, 400, [] {});
            const bool readable = row.fault == Call::write;
            EXPECT_EQ(page.text(), readable ? "old notes" : "");
            EXPECT_EQ(page.editor()->isReadOnly(), !readable);
            EXPECT_EQ(page.notice()->isVisibleTo(&page), !readable);
            page.editor()->moveCursor(QTextCursor::End);
            type(page, ", more");
            world.clock.advance(PagesTheme::notes.saveDelay);
            EXPECT_EQ(page.text(), readable ? "old notes, more" : "");
        }
        row.between();
        PanelWorld world;
        NotesPage page(*world.model, 400, [] {});
        EXPECT_EQ(page.text(), QString(row.stored));
        EXPECT_EQ(stored(), row.stored);
        EXPECT_EQ(stored(earlier), row.setAside);
        EXPECT_EQ(page.setAsideLine()->isVisibleTo(&page), row.setAside.has_value());
        EXPECT_FALSE(page.notice()->isVisibleTo(&page));
        QDir(folder).removeRecursively();
        QDir(platform::runtimeFolder()).removeRecursively();
    }
}

// Notes.md changed by another program while the page is open is never replaced by the page's note. With
// nothing typed since, the page shows the file as it is now; with typing not saved yet, the save keeps
// the file as "Notes (earlier).md" first. Removed, the file gets the page's note again at the next save.
TEST(NotesSaving, AFileChangedOutsideWhileThePageIsOpenIsNeverReplaced)
{
    const QString folder = platform::applicationSupportFolder();
    const QString earlier = folder + "/Notes (earlier).md";
    // As editors and sync clients write: a new file renamed over the note, or the note itself rewritten.
    const auto replaced = [] {
        const QString beside = TestEnvironment::writeFile(notesPath() + ".tmp", "theirs");
        ASSERT_EQ(std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(notesPath()).constData()), 0);
    };
    const auto rewritten = [] {
        QFile file(notesPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("theirs");
    };
    const auto removed = [] { ASSERT_TRUE(QFile::remove(notesPath())); };
    const struct {
        const char* name;
        std::function<void()> outside;
        bool typed;          // " more" typed and not saved yet when the file changes
        QString shown;       // in the page before the next save
        QByteArray stored;   // in Notes.md after that save (of "!" typed when nothing was)
        std::optional<QByteArray> setAside;
        bool saidRemoved;
        QString subtitle;  // before that save, when nothing was typed
    } rows[] = {
        {"replaced, nothing typed", replaced, false, "theirs", "theirs!", std::nullopt, false, "1 word \u00B7 saved"},
        {"rewritten, nothing typed", rewritten, false, "theirs", "theirs!", std::nullopt, false, "1 word \u00B7 saved"},
        {"replaced while typing", replaced, true, "mine more", "mine more", "theirs", false, {}},
        {"rewritten while typing", rewritten, true, "mine more", "mine more", "theirs", false, {}},
        {"removed, nothing typed", removed, false, "mine", "mine!", std::nullopt, true, "1 word \u00B7 not saved yet"},
        {"removed while typing", removed, true, "mine more", "mine more", std::nullopt, true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestEnvironment::writeFile(notesPath(), "mine");
        PanelWorld world;
        NotesPage page(*world.model, 400, [] {});
        page.editor()->moveCursor(QTextCursor::End);
        // The page's own saves are not taken for another program's.
        type(page, "?");
        world.clock.advance(PagesTheme::notes.saveDelay);
        QTest::keyClick(page.editor(), Qt::Key_Backspace);
        world.clock.advance(PagesTheme::notes.saveDelay);
        ASSERT_EQ(stored(), QByteArray("mine"));
        if (row.typed) {
            type(page, " more");
        }
        row.outside();
        if (!row.typed) {
            // The folder's watch brings the change.
            const auto told = [&] { return row.saidRemoved ? page.removedLine()->isVisibleTo(&page) : page.text() == row.shown; };
            EXPECT_TRUE(lookedOutside(world, told));
            EXPECT_EQ(page.text(), row.shown);
            EXPECT_EQ(page.title()->subtitle(), row.subtitle);
            EXPECT_FALSE(page.savePending()) << "nothing is written for what another program wrote";
            page.editor()->moveCursor(QTextCursor::End);
            type(page, "!");
            EXPECT_EQ(page.title()->subtitle(), row.subtitle) << "until the save writes it";
        }
        world.clock.advance(PagesTheme::notes.saveDelay);
        EXPECT_TRUE(page.title()->subtitle().endsWith(" \u00B7 saved")) << page.title()->subtitle().toStdString();
        EXPECT_EQ(stored(), row.stored);
        EXPECT_EQ(stored(earlier), row.setAside);
        EXPECT_EQ(page.setAsideLine()->isVisibleTo(&page), row.setAside.has_value());
        EXPECT_EQ(page.removedLine()->isVisibleTo(&page), row.saidRemoved);
        QDir(folder).removeRecursively();
    }
}

// A file another program changed that is too large to lay out at once is shown only when asked: the page
// keeps its note, offers "Reload" and says the note is not saved until it is shown or typed into. Typing
// keeps the other program's file beside the note, as any change the page did not show.
TEST(NotesSaving, ALargeFileChangedOutsideIsShownWhenAsked)
{
    const QString folder = platform::applicationSupportFolder();
    // Lines of words, `bytes` long.
    const auto large = [](qsizetype bytes) {
        QByteArray text;
        while (text.size() < bytes) {
            text += "a line of words another program wrote\n";
        }
        return text.left(bytes);
    };
    const struct {
        const char* name;
        qsizetype bytes;
        bool reloadOffered;
        bool typed;  // else "Reload" is pressed, where offered
    } rows[] = {
        {"at the limit", NoteFile::loadBytes, false, false},
        {"over the limit, reloaded", NoteFile::loadBytes + 1, true, false},
        {"over the limit, typed into", NoteFile::loadBytes + 1, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestEnvironment::writeFile(notesPath(), "mine");
        PanelWorld world;
        NotesPage page(*world.model, 400, [] {});
        const QByteArray theirs = large(row.bytes);
        const QString beside = TestEnvironment::writeFile(notesPath() + ".tmp", theirs);
        ASSERT_EQ(std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(notesPath()).constData()), 0);
        ASSERT_TRUE(lookedOutside(world, [&] { return page.reloadLine()->isVisibleTo(&page) || page.text() != "mine"; }));
        EXPECT_EQ(page.reloadLine()->isVisibleTo(&page), row.reloadOffered);
        if (!row.reloadOffered) {
            EXPECT_EQ(page.text(), QString::fromUtf8(theirs));
            continue;
        }
        EXPECT_EQ(page.text(), "mine");
        EXPECT_EQ(page.title()->subtitle(), "1 word \u00B7 not saved yet");
        EXPECT_TRUE(WidgetText::shows(*page.reloadLine(), "Notes.md was changed by another program. It is 1\u00A0MB"));
        if (row.typed) {
            page.editor()->moveCursor(QTextCursor::End);
            type(page, "!");
            EXPECT_FALSE(page.reloadLine()->isVisibleTo(&page));
            world.clock.advance(PagesTheme::notes.saveDelay);
            EXPECT_EQ(stored(), QByteArray("mine!"));
            EXPECT_EQ(stored(folder + "/Notes (earlier).md"), theirs);
            EXPECT_EQ(page.title()->subtitle(), "1 word \u00B7 saved");
        } else {
            page.reloadButton()->click();
            EXPECT_EQ(page.text(), QString::fromUtf8(theirs));
            EXPECT_FALSE(page.reloadLine()->isVisibleTo(&page));
            EXPECT_TRUE(page.title()->subtitle().endsWith(" \u00B7 saved"));
            EXPECT_FALSE(page.savePending()) << "nothing is written for what another program wrote";
        }
        QDir(folder).removeRecursively();
    }
}

// The events of a moment are taken together, and the file is read off the page's thread, once: a file
// rewritten in parts, each part's event seen by the page, is read once the moment has passed.
TEST(NotesSaving, ChangesOutsideAreReadOnceAMomentOffThePagesThread)
{
    const struct {
        const char* name;
        int parts;
    } rows[] = {
        {"rewritten at once", 1},
        {"rewritten in place in 20 parts", 20},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestEnvironment::writeFile(notesPath(), "mine");
        PanelWorld world;
        NotesPage page(*world.model, 400, [] {});
        std::atomic<int> reads = 0;
        std::atomic<int> onThePagesThread = 0;
        QThread* const pagesThread = QThread::currentThread();
        const QByteArray watched = QFile::encodeName(notesPath());
        const InjectedFileFaults counted([&](InjectedFileFaults::Call call, const QByteArray& path) {
            if (call == InjectedFileFaults::Call::open && path == watched) {
                ++reads;
                onThePagesThread += QThread::currentThread() == pagesThread ? 1 : 0;
            }
            return 0;
        });
        QString theirs;
        QFile file(notesPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int part = 0; part < row.parts; ++part) {
            const QByteArray words = "part " + QByteArray::number(part) + " of their note\n";
            theirs += QString::fromUtf8(words);
            ASSERT_EQ(file.write(words), words.size());
            ASSERT_TRUE(file.flush());
            QCoreApplication::processEvents();  // the page sees the event
        }
        file.close();
        QCoreApplication::processEvents();
        ASSERT_TRUE(lookedOutside(world, [&] { return page.text() == theirs; }));
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(onThePagesThread, 0);
        QThreadPool::globalInstance()->waitForDone();  // no read asks the injector as it goes
    }
}

// Another program saving Notes.md the moment the page saves the note (after the page compared the file
// with what the note came from, before its note takes the file's place) is never replaced unseen: every
// save of the other program's is kept, in Notes.md or beside it as "Notes (earlier N).md". The program
// renames a new file over Notes.md at each of the page's saves, in a loop, each save told by a line. A
// file system that cannot swap two files compares, then replaces, as before.
TEST(NotesSaving, AnotherProgramsSaveAsThePageSavesIsKept)
{
    const QString folder = platform::applicationSupportFolder();
    const struct {
        const char* name;
        bool asThePageWrites;  // else just before the page's save begins
        bool cannotSwap;
    } rows[] = {
        {"saved as the page writes", true, false},
        {"saved before the page's save", false, false},
        {"saved before the page's save, a file system that cannot swap", false, true},
    };
    constexpr int rounds = 10;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(folder).removeRecursively();
        TestEnvironment::writeFile(notesPath(), "mine");
        // Reads a round's number, saves "theirs N" over the note as editors do, and answers with the number.
        QProcess program;
        program.start("/bin/sh", {"-c", "while read n; do printf 'theirs %s' \"$n\" > \"$1.saving\" && "
                                        "mv \"$1.saving\" \"$1\" && echo \"$n\"; done",
                                  "saver", notesPath()});
        ASSERT_TRUE(program.waitForStarted());
        int round = 0;
        const auto theirSave = [&] {
            ++round;
            program.write(QByteArray::number(round) + '\n');
            EXPECT_TRUE(program.waitForReadyRead(60'000));
            EXPECT_EQ(program.readLine().trimmed(), QByteArray::number(round));
        };
        const QByteArray watched = QFile::encodeName(notesPath());
        const InjectedFileFaults faults([&](InjectedFileFaults::Call call, const QByteArray& path) {
            if (path != watched) {
                return 0;
            }
            if (call == InjectedFileFaults::Call::write && row.asThePageWrites) {
                theirSave();
            }
            return call == InjectedFileFaults::Call::exchange && row.cannotSwap ? EINVAL : 0;
        });
        PanelWorld world;
        NotesPage page(*world.model, 400, [] {});
        page.editor()->moveCursor(QTextCursor::End);
        for (int save = 0; save < rounds; ++save) {
            type(page, "!");
            if (!row.asThePageWrites) {
                theirSave();
            }
            world.clock.advance(PagesTheme::notes.saveDelay);
            ASSERT_FALSE(page.notice()->isVisibleTo(&page)) << page.notice()->text().toStdString();
        }
        program.closeWriteChannel();
        ASSERT_TRUE(program.waitForFinished());
        EXPECT_EQ(stored(), QByteArray("mine") + QByteArray(rounds, '!'));
        QStringList kept;
        for (const QString& name : QDir(folder).entryList({"Notes (earlier*).md"}, QDir::Files)) {
            kept << QString::fromUtf8(*stored(folder + '/' + name));
        }
        kept.sort();
        QStringList theirs;
        for (int n = 1; n <= rounds; ++n) {
            theirs << QStringLiteral("theirs %1").arg(n);
        }
        theirs.sort();
        EXPECT_EQ(kept, theirs);
        QThreadPool::globalInstance()->waitForDone();  // no read asks the injector as it goes
    }
}

// A note the page could not read says so in its title and invites no typing.
TEST(NotesSaving, AnUnreadableNoteSaysNothingHereIsSaved)
{
    TestEnvironment::writeFile(notesPath(), "old notes");
    const InjectedFileFaults faults(InjectedFileFaults::failing(InjectedFileFaults::Call::open, notesPath(), EACCES));
    PanelWorld world;
    NotesPage page(*world.model, world.model->selectorWidth(), [] {});
    ASSERT_TRUE(page.editor()->isReadOnly());
    EXPECT_EQ(page.title()->subtitle(), "Notes.md could not be read, so nothing here is saved.");
    EXPECT_EQ(page.editor()->placeholderText(), "");
    // The sentence is read whole at the page's own width, on two lines where one is too short for it.
    page.show();
    QCoreApplication::processEvents();
    const QRectF box = page.title()->subtitleBox();
    const QFontMetricsF metrics(OverlayStyle::metadata());
    const double lines = box.height() / metrics.height();
    EXPECT_GE(box.width() * lines, metrics.horizontalAdvance(page.title()->subtitle()));
    EXPECT_LE(box.bottom(), page.title()->height());
}

// The note goes to the selected agent's draft, else to the first rail agent's; without either there is
// no button.
TEST(NotesSending, AppendsToTheTargetsDraft)
{
    PanelWorld world;
    SkelbruneModel& model = *world.model;
    QList<HerdrAgent> opened;
    model.onOpenLiveAgent = [&](const HerdrAgent& agent) { opened.append(agent); };
    NotesPage page(model, 400, [] {});
    EXPECT_TRUE(page.sendButton()->isHidden()) << "no agent, no button";

    const HerdrAgent working = panelAgent("1", "Fix tests", "working");
    const HerdrAgent blocked = panelAgent("2", "Needs you", "blocked");
    world.setAgents({working, blocked});
    ASSERT_FALSE(page.sendButton()->isHidden());
    EXPECT_EQ(page.target()->id(), blocked.id()) << "the rail puts needs-you first";
    EXPECT_FALSE(page.sendButton()->isEnabled()) << "an empty note";
    world.hub().select(working, false);
    EXPECT_EQ(page.target()->id(), working.id());
    EXPECT_EQ(page.sendButton()->text(), "Send to " + OutsideText::line("Fix tests"));

    DraftStore& drafts = *world.hub().draftStore();
    drafts.setDraft(working.id(), "A");
    type(page, "B");
    ASSERT_TRUE(page.sendButton()->isEnabled());
    page.sendButton()->click();
    EXPECT_EQ(drafts.draft(working.id()), "A\n\nB");
    EXPECT_EQ(page.sendButton()->text(), "Sent to " + OutsideText::line("Fix tests"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().id(), working.id());
    type(page, "!");
    EXPECT_EQ(page.sendButton()->text(), "Send to " + OutsideText::line("Fix tests")) << "the next key";

    page.send(blocked);
    EXPECT_EQ(drafts.draft(blocked.id()), "B!") << "no draft: exactly the note";
    model.onOpenLiveAgent = nullptr;
    page.editor()->setPlainText(" \n");
    EXPECT_FALSE(page.sendButton()->isEnabled());
    ASSERT_TRUE(page.copyButton()->isEnabled());
    page.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), " \n");
    page.send(working);
    EXPECT_EQ(drafts.draft(working.id()), "A\n\nB\n\n \n") << "untrimmed, and no window to open";
    EXPECT_TRUE(page.sent());
}

// "Sent to" names only the agent the note went to: once that agent has ended the button offers the next
// target, and it reads "Sent to" again only for the agent that got the note.
TEST(NotesSending, SentNamesOnlyTheAgentThatGotTheNote)
{
    PanelWorld world;
    NotesPage page(*world.model, 400, [] {});
    const HerdrAgent first = panelAgent("1", "First", "blocked");
    const HerdrAgent second = panelAgent("2", "Second", "working");
    world.setAgents({first, second});
    type(page, "note");
    ASSERT_EQ(page.target()->id(), first.id());
    page.sendButton()->click();
    EXPECT_EQ(page.sendButton()->text(), "Sent to " + OutsideText::line("First"));

    world.setAgents({second});
    EXPECT_EQ(page.sendButton()->text(), "Send to " + OutsideText::line("Second")) << "the first agent has ended";
    world.setAgents({second, first});
    EXPECT_EQ(page.sendButton()->text(), "Sent to " + OutsideText::line("First")) << "it is back";
    world.hub().select(second, false);
    EXPECT_EQ(page.sendButton()->text(), "Send to " + OutsideText::line("Second")) << "another one chosen";
}

TEST(NotesSending, AnAmpersandInTheTitleIsShownNotAShortcut)
{
    PanelWorld world;
    NotesPage page(*world.model, 400, [] {});
    world.setAgents({panelAgent("1", "R&D notes", "working")});
    ASSERT_FALSE(page.sendButton()->isHidden());
    const QString text = page.sendButton()->text();
    EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << text.toStdString();
    EXPECT_EQ(shownOnButton(text), "Send to " + OutsideText::line("R&D notes"));
}

TEST(NotesSending, EscapeCloses)
{
    PanelWorld world;
    int closed = 0;
    NotesPage page(*world.model, 400, [&] { ++closed; });
    page.show();
    page.editor()->setFocus();
    QTest::keyClick(page.editor(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}
