/*
 * Puts a FIFO, a folder or a 65 MiB file where a reader expects its own file, and checks that the
 * reader comes back unaided, reports nothing read and leaves the odd thing on disk. The first test
 * walks a table of readers: place() makes the obstacle, endsWithoutAWriter() runs the reader on a
 * second thread, and stillThere() looks at the path the reader returned. The rounds share those
 * paths, so one must clear away what it made before the next begins. The second test calls
 * RegularFile::read() directly and compares outcome and bytes.
 */
#include "bridges/ClaudePermissions.h"
#include "hub/DraftStore.h"
#include "hub/ProviderUsageSources.h"
#include "platform/ApplicationIcons.h"
#include "platform/LaunchAtLogin.h"
#include "platform/ReadOnlyFile.h"
#include "platform/RegularFile.h"
#include "preferences/PreferencesStore.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/NoteFile.h"
#include "slash_commands/ContextUsage.h"
#include "slash_commands/ResumeEntries.h"
#include "support/TestEnvironment.h"
#include "support/DraftKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int readerBound = 60'000;  // against a hung reader, never a timing assertion
constexpr qint64 oversized = 65 * 1024 * 1024;  // past every reader's limit; sparse, so it costs nothing

enum class Kind { fifo, folder, oversized };

const char* nameOf(Kind kind)
{
    switch (kind) {
    case Kind::fifo: return "a FIFO with no writer";
    case Kind::folder: return "a folder";
    case Kind::oversized: return "a huge file";
    }
    return "";
}

// The ASSERT macros return from the function they stand in, so this has to return void, and a
// failure here ends place() but not the test that called it.
void place(Kind kind, const QString& path)
{
    // The reader's folder may not exist yet, and neither mkfifo() nor opening a file for writing
    // creates parent folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    switch (kind) {
    case Kind::fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); break;
    case Kind::folder: ASSERT_TRUE(QDir().mkpath(path)); break;
    case Kind::oversized: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(oversized));
        break;
    }
    }
}

// lstat() does not follow links, so a link left in the thing's place counts as gone.
bool stillThere(Kind kind, const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return false;
    }
    switch (kind) {
    case Kind::fifo: return S_ISFIFO(status.st_mode);
    case Kind::folder: return S_ISDIR(status.st_mode);
    // The size is compared too, because a reader that wrote a fresh file over the huge one would
    // also leave a regular file.
    case Kind::oversized: return S_ISREG(status.st_mode) && status.st_size == oversized;
    }
    return false;
}

// Runs `read` on a thread of its own: true when it ended by itself. A reader that waits for a FIFO's
// writer instead gets one, which closes at once, so it ends and the test reports it.
bool endsWithoutAWriter(const QString& path, const std::function<void()>& read)
{
    // Atomic because the reader's thread sets it while this thread polls it.
    std::atomic<bool> done = false;
    std::thread reader([&] {
        read();
        done = true;
    });
    // qWaitFor() keeps this thread's event loop turning and returns as soon as the flag is set, so
    // the long bound is spent only on a reader that hangs.
    const bool alone = QTest::qWaitFor([&] { return done.load(); }, readerBound);
    // Opening a FIFO for writing with O_NONBLOCK fails until somebody has it open for reading, so
    // the attempt is repeated. Once it succeeds, the blocked reader wakes and the close gives it
    // end of file. The loop goes on until the reader is done, since it may open the path more than
    // once.
    while (!done) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
        std::this_thread::yield();
    }
    // Joining before the return keeps the captured references valid and makes what `read` stored
    // visible to the caller.
    reader.join();
    return alone;
}

struct Reader {
    const char* name;
    bool capped;  // refuses a huge file; a reader at offsets reads only what it asks for
    std::function<QString()> path;
    // Reads, expects nothing read, and returns where the thing read now is (moved aside or not).
    std::function<QString(const QString& path)> read;
};

} // namespace

// Every reader of a file from outside (or one anybody can put in the app's folders) opens without waiting,
// reads only a regular file within its limit, and leaves what it could not read where it is, or moves it
// aside, never replacing it.
TEST(OutsideFiles, ReadersNeitherWaitNorFloodNorReplace)
{
    (void)SkelbrunePreferences::shared();  // made here, on the main thread
    const Reader readers[] = {
        {"Claude Code's settings", true, [] { return ClaudePermissions::settingsPath(); },
         [](const QString& path) {
             // Settings that cannot be read count as not installed, yet installing must still
             // refuse: writing fresh settings would replace whatever is there.
             EXPECT_FALSE(ClaudePermissions::isInstalled());
             EXPECT_EQ(ClaudePermissions::setInstalled(true).error(),
                       "Claude Code's settings.json couldn't be read, so it wasn't changed.");
             return path;
         }},
        {"the usage file", true, [] { return ProviderUsageSources::usageFilePath(); },
         [](const QString& path) {
             EXPECT_TRUE(ProviderUsageSources::claude(QDateTime::currentDateTimeUtc()).isEmpty());
             return path;
         }},
        {"the autostart entry", true, [] { return platform::LaunchAtLogin::desktopFilePath(); },
         [](const QString& path) {
             EXPECT_FALSE(platform::LaunchAtLogin::isEnabled());
             return path;
         }},
        {"a terminal's desktop entry", true, [] { return TestEnvironment::path("terminal.desktop"); },
         [](const QString& path) {
             EXPECT_TRUE(platform::DesktopApplicationIcons().icon(path).isNull());
             return path;
         }},
        {"the note", true, [] { return NoteFile().path(); },
         [](const QString&) {
             // The note reads as empty, but the write still succeeds because the unreadable thing
             // is moved aside first. setAside() tells where it went, and that path is the one
             // checked afterwards.
             NoteFile note;
             EXPECT_EQ(note.read(), "");
             EXPECT_TRUE(note.write("new"));
             return note.setAside();
         }},
        {"a Claude Code session file", false, [] { return TestEnvironment::path(".claude/sessions/1.json"); },
         [](const QString& path) {
             EXPECT_FALSE(platform::ReadOnlyFile::open(path).ok());
             return path;
         }},
        {"a conversation listed for resuming", false,
         [] { return ResumeEntries::claudeFolder() + "/projects/-work-p/conversation.jsonl"; },
         [](const QString& path) {
             // The folder "-work-p" is "/work/p" with its slashes turned into dashes, so the
             // obstacle lies where this listing looks.
             EXPECT_TRUE(ResumeEntries::list("/work/p", std::nullopt).isEmpty());
             return path;
         }},
        {"a conversation measured for its context", false, [] { return TestEnvironment::path("conversation.jsonl"); },
         [](const QString& path) {
             // An unreadable conversation gives no count at all, which differs from a count of
             // zero.
             EXPECT_EQ(ContextUsage::fileTokens(path), std::nullopt);
             return path;
         }},
        {"the drafts", true, [] { return DraftStore::filePath(); },
         [](const QString& path) {
             DraftStore store(DraftStore::Persistence::saved);
             EXPECT_TRUE(DraftKeys::all(store).isEmpty());
             return path;
         }},
        {"the preferences", true, [] { return PreferencesStore::pathFor("outside"); },
         [](const QString&) {
             PreferencesStore store("outside");
             // As with the note, storing a value works although the old path was blocked, and the
             // blocked thing is found again under setAside().
             EXPECT_TRUE(store.setValue("x", 1));
             return store.setAside();
         }},
    };
    for (const Reader& reader : readers) {
        for (const Kind kind : {Kind::fifo, Kind::folder, Kind::oversized}) {
            // Uncapped readers take only the parts they ask for, so a huge file is no reason for
            // them to refuse it.
            if (kind == Kind::oversized && !reader.capped) {
                continue;
            }
            SCOPED_TRACE(std::string(reader.name) + ", " + nameOf(kind));
            const QString path = reader.path();
            place(kind, path);
            QString kept;
            // An EXPECT rather than an ASSERT, so the cleanup below still runs and one hung reader
            // does not stop the remaining rounds.
            EXPECT_TRUE(endsWithoutAWriter(path, [&] { kept = reader.read(path); }));
            EXPECT_TRUE(stillThere(kind, kept)) << kept.toStdString();
            // A reader that moved the thing aside leaves two entries, its new file at `path` and
            // the old thing at `kept`. removeRecursively() takes a folder away, QFile::remove() a
            // FIFO or a file.
            for (const QString& file : {path, kept}) {
                QDir(file).removeRecursively();
                QFile::remove(file);
            }
        }
    }
}

TEST(OutsideFiles, WholeFileReadingTellsWhatItFound)
{
    const QString folder = TestEnvironment::path("files");
    const QString regular = TestEnvironment::writeFile(folder + "/regular", "12345");
    ASSERT_TRUE(QFile::link(regular, folder + "/link"));
    place(Kind::fifo, folder + "/fifo");
    using platform::RegularFile::Outcome;
    // The limit is inclusive: five bytes pass with a limit of 5 and are too large with 4. A link
    // to a regular file is followed, and a path that runs through a file counts as missing, not as
    // an error of its own.
    const struct {
        QString path;
        qsizetype limit;
        Outcome outcome;
    } cases[] = {
        {regular, 5, Outcome::read},
        {folder + "/link", 5, Outcome::read},
        {regular, 4, Outcome::tooLarge},
        {folder + "/missing", 5, Outcome::missing},
        {regular + "/under a file", 5, Outcome::missing},
        {folder + "/fifo", 5, Outcome::notRegular},
        {folder, 5, Outcome::notRegular},
    };
    for (const auto& c : cases) {
        // This runs on the test's own thread with no writer to rescue it, so an open that waited
        // on the FIFO would hang here.
        const platform::RegularFile::Contents contents = platform::RegularFile::read(c.path, c.limit);
        EXPECT_EQ(contents.outcome, c.outcome) << c.path.toStdString() << " " << c.limit;
        // Bytes come back only with Outcome::read; a file over the limit yields none, not its
        // first part.
        EXPECT_EQ(contents.bytes, c.outcome == Outcome::read ? QByteArray("12345") : QByteArray());
    }
}
