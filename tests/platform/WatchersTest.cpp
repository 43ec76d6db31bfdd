/*
 * Runs the file and process exit watchers against real files and child processes. A file case
 * makes a fresh path, opens a watcher on it, makes one change and compares the first report with
 * the expected one. The exit test counts callbacks for a child killed while watched and for one
 * that ended before its watcher existed. The waits handle Qt events for up to 20 seconds.
 */
#include "platform/FileWatcher.h"
#include "platform/ProcessExitWatcher.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>

#include <sys/stat.h>

using platform::FileWatcher;
using Event = FileWatcher::Event;

namespace {

// The mode is added to WriteOnly: Truncate empties the file first, Append keeps its contents. A
// failed open ends this helper alone, not the test that called it.
void write(const QString& path, const QByteArray& contents, QIODevice::OpenMode mode = QIODevice::Truncate)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | mode));
    file.write(contents);
}

// Unlike QFile::rename, std::rename replaces an existing target, which the replacement case needs.
bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

struct Case {
    const char* name;
    bool folder;
    std::function<void(const QString& path)> change;
    FileWatcher::Events expected;
};

} // namespace

TEST(FileWatcher, ReportsWhatHappenedToTheWatchedObject)
{
    const QList<Case> cases{
        {"rewritten in place", false, [](const QString& p) { write(p, "new"); }, Event::written},
        {"appended to", false, [](const QString& p) { write(p, "more", QIODevice::Append); }, Event::written},
        {"attributes alone are not reported",
         false,
         [](const QString& p) {
             ::chmod(QFile::encodeName(p).constData(), 0600);
             // The write gives the test something to wait for. Were the chmod reported, it would
             // come first and differ from the expected event.
             write(p, "new");
         },
         Event::written},
        {"renamed away", false, [](const QString& p) { ASSERT_TRUE(renameOver(p, p + ".old")); },
         Event::renamed},
        {"replaced by a rename",
         false,
         [](const QString& p) {
             write(p + ".tmp", "new");
             // The old file loses its name to the new one, so the watched object counts as
             // deleted, not renamed.
             ASSERT_TRUE(renameOver(p + ".tmp", p));
         },
         Event::deleted},
        {"deleted", false, [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }, Event::deleted},
        {"an entry added to a folder", true, [](const QString& p) { write(p + "/entry", "x"); }, Event::written},
        {"a folder removed", true, [](const QString& p) { ASSERT_TRUE(QDir(p).removeRecursively()); },
         Event::deleted},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = TestEnvironment::path("watched/" + QString::number(index++));
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            TestEnvironment::writeFile(path, "old");
        }
        // Keeps the first report only; later ones from the same change do not alter the result.
        std::optional<FileWatcher::Events> seen;
        const auto watcher = FileWatcher::open(path, [&](FileWatcher::Events events) {
            if (!seen) {
                seen = events;
            }
        });
        ASSERT_NE(watcher, nullptr);
        c.change(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.has_value(); }, 20000));
        EXPECT_EQ(*seen, c.expected);
    }
}

TEST(FileWatcher, AMissingPathIsNotWatched)
{
    EXPECT_EQ(FileWatcher::open(TestEnvironment::path("nothing/here"), [](FileWatcher::Events) {}), nullptr);
}

TEST(ProcessExitWatcher, ReportsTheExitOnceAlsoOfAProcessAlreadyGone)
{
    QProcess child;
    child.start("/bin/sleep", {"60"});
    ASSERT_TRUE(child.waitForStarted());
    int exits = 0;
    platform::ProcessExitWatcher running(static_cast<int>(child.processId()), [&] { ++exits; });
    child.kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exits == 1; }, 20000));

    QProcess finished;
    finished.start("/bin/true");
    ASSERT_TRUE(finished.waitForStarted());
    // Read before the wait, as processId() is 0 once the process has finished.
    const int pid = static_cast<int>(finished.processId());
    ASSERT_TRUE(finished.waitForFinished());
    int goneExits = 0;
    platform::ProcessExitWatcher gone(pid, [&] { ++goneExits; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return goneExits == 1; }, 20000));
    // Another pass over pending events, so that a second report would show in the counts.
    QCoreApplication::processEvents();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(goneExits, 1);
}
