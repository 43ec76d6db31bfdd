/*
 * Checks fixture mode, the two migrations from the old "Skelbrune" domain, use from several
 * threads, and failed writes. The migration tests fill the old domain, call migrate() and read the
 * result through a new store, so they see what reached the disk. Two flags record which moves have
 * run. Fixture mode is tested in child processes, which must leave only the old domain's file
 * behind.
 */
#include "preferences/SkelbrunePreferences.h"
#include "support/RunningApp.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

TEST(SkelbrunePreferences, FixtureModeFromArguments)
{
    // An argument counts when it begins with "--check-" or "--snapshot"; "--check" alone,
    // "--checkx" and a single dash do not. The first argument is looked at too, as
    // "--check-as-program" shows.
    const struct {
        QStringList arguments;
        bool fixture;
    } cases[] = {
        {{"skelbrune", "--check-discovery-live"}, true},
        {{"skelbrune", "--snapshot"}, true},
        {{"skelbrune", "--snapshot-rail"}, true},
        {{"skelbrune", "--check"}, false},
        {{"skelbrune", "--checkx"}, false},
        {{"skelbrune", "-check-x"}, false},
        {{"--check-as-program"}, true},
        {{"skelbrune"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SkelbrunePreferences::isFixture(c.arguments), c.fixture) << c.arguments.join(' ').toStdString();
    }
}

namespace {

// Set once the first move, which takes every key, has run; the next flag does the same for the
// second, which takes only certain prefixes.
const QString movedFlag = QStringLiteral("skelbrune.movedFromPreviousDomain");
const QString sharedFlag = QStringLiteral("skelbrune.sharedPreferencesMigrated");

// The earlier prototype and the bare executable both used the domain "Skelbrune".
void writeOldDomain(const QVariantMap& values)
{
    // Keys from an earlier call stay unless they are named again.
    PreferencesStore old(QStringLiteral("Skelbrune"));
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        old.setValue(it.key(), it.value());
    }
}

QVariantMap contents(const PreferencesStore& store)
{
    QVariantMap values;
    for (const QString& key : store.keys()) {
        values.insert(key, store.value(key));
    }
    return values;
}

// Holds matches and near misses for the second move: "herdrx" matches without a dot, while
// "agentTitle" without one does not. The Boolean is text because values read from an INI file come
// back as strings.
const QVariantMap oldValues{
    {"herdrExecutable", "/opt/herdr"},
    {"herdrx", "any herdr key"},
    {"skelbrune.messageDrafts", "{}"},
    {"agentTitle.7:default3", "Mine"},
    {"transcriptLink.8:external1", "/p/a.jsonl"},
    {"agentTitle", "no dot"},
    {"settings.notifyDone", "true"},
    {"other", "o"},
};

} // namespace

TEST(SkelbrunePreferences, MigrationsCopyOnceAndKeepWhatIsThere)
{
    // What the second move adds. "herdrExecutable" has a matching prefix as well, but is left out
    // because the target already has it.
    const QVariantMap prefixed{
        {"herdrx", "any herdr key"},
        {"skelbrune.messageDrafts", "{}"},
        {"agentTitle.7:default3", "Mine"},
        {"transcriptLink.8:external1", "/p/a.jsonl"},
    };
    QVariantMap everything = oldValues;
    everything.remove("herdrExecutable");
    const struct {
        const char* name;
        bool movedBefore;
        bool sharedBefore;
        QVariantMap copied;  // besides the flags and the key already present
    } cases[] = {
        {"neither flag: the first move takes every key", false, false, everything},
        {"first flag only: the second move takes the prefixed keys", true, false, prefixed},
        {"second flag only: the first move still runs", false, true, everything},
        {"both flags: nothing moves", true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SkelbrunePreferences::reset();
        // Each case starts without a target file, so flags and keys of the case before cannot
        // count.
        QFile::remove(PreferencesStore::pathFor(SkelbrunePreferences::bundleDomain()));
        writeOldDomain(oldValues);
        PreferencesStore& store = SkelbrunePreferences::shared();
        // Differs from the old domain's "/opt/herdr", so the comparison shows that a value already
        // present wins.
        store.setValue("herdrExecutable", "/usr/bin/herdr");
        if (c.movedBefore) {
            store.setValue(movedFlag, true);
        }
        if (c.sharedBefore) {
            store.setValue(sharedFlag, true);
        }

        SkelbrunePreferences::migrate();

        // The whole store is compared: in the first case seven copied keys, the executable and two
        // flags, ten in all.
        QVariantMap expected = c.copied;
        expected.insert("herdrExecutable", "/usr/bin/herdr");
        expected.insert(movedFlag, "true");
        expected.insert(sharedFlag, "true");
        EXPECT_EQ(contents(PreferencesStore(SkelbrunePreferences::bundleDomain())), expected);
        EXPECT_EQ(contents(PreferencesStore("Skelbrune")), oldValues) << "the source stays as it was";
    }
}

TEST(SkelbrunePreferences, MigrationsRunOnlyOnce)
{
    writeOldDomain({{"herdrReconnect", "true"}});
    SkelbrunePreferences::migrate();
    // The key has a prefix that both moves would take, so it would appear if either ran again.
    writeOldDomain({{"herdrSessionOverride", "work"}});
    SkelbrunePreferences::reset();
    SkelbrunePreferences::migrate();

    const PreferencesStore& store = SkelbrunePreferences::shared();
    EXPECT_TRUE(store.boolValue("herdrReconnect"));
    EXPECT_FALSE(store.contains("herdrSessionOverride"));
}

TEST(SkelbrunePreferences, MissingSourcesStillSetBothFlags)
{
    SkelbrunePreferences::migrate();

    const PreferencesStore store(SkelbrunePreferences::bundleDomain());
    EXPECT_EQ(store.keys().size(), 2);
    EXPECT_TRUE(store.boolValue(movedFlag));
    EXPECT_TRUE(store.boolValue(sharedFlag));
    // Looking for a missing source must not create its file.
    EXPECT_FALSE(QFile::exists(PreferencesStore::pathFor("Skelbrune")));
}

namespace {

struct ChildRun {
    qint64 pid = 0;
    QByteArray output;
    int exitCode = -1;
};

ChildRun runChild(const QString& program, const QStringList& arguments)
{
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    // Errors go to the test's own error stream, which keeps the captured output to what the child
    // prints on its standard output.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    EXPECT_TRUE(child.waitForStarted(-1)) << program.toStdString();
    // Taken while the child runs, as processId() is 0 after it ends; the fixture store's name is
    // built from it.
    const qint64 pid = child.processId();
    EXPECT_TRUE(child.waitForFinished(-1));
    return {pid, child.readAllStandardOutput(), child.exitCode()};
}

QStringList preferenceFiles() { return QDir(TestEnvironment::path(".config/Skelbrune")).entryList(QDir::Files); }

} // namespace

TEST(SkelbrunePreferences, FixtureChildUsesAndRemovesItsOwnStore)
{
    writeOldDomain(oldValues);

    const ChildRun run = runChild(TestEnvironment::fake("preferences-probe"), {"--check-preferences"});

    ASSERT_EQ(run.exitCode, 0);
    const QStringList lines = QString::fromUtf8(run.output).split('\n');
    ASSERT_GE(lines.size(), 3) << run.output.toStdString();
    // The process id in the name gives each fixture run a store of its own.
    const QString expectedPath = TestEnvironment::path(".config/Skelbrune/app.skelbrune.Skelbrune.fixture.%1.ini").arg(run.pid);
    EXPECT_EQ(lines[0], expectedPath);
    EXPECT_EQ(lines[1], "") << "nothing was copied and no flag written";
    EXPECT_EQ(lines[2], "exists") << "the store was written while the child ran";
    EXPECT_EQ(preferenceFiles(), QStringList{"Skelbrune.ini"}) << "the fixture store is gone and the normal one untouched";
}

TEST(SkelbrunePreferences, AppInFixtureModeSkipsMigrationsAndLeavesNoStore)
{
    writeOldDomain(oldValues);

    // The app runs until it is asked to quit; SIGTERM ends it through its quit sequence.
    RunningApp app({"--check-preferences"});
    // Before the app handles SIGTERM, the signal would end it at once, without the quit sequence
    // under test.
    ASSERT_TRUE(app.waitUntilHandling(SIGTERM));
    ASSERT_TRUE(app.quitWith(SIGTERM));

    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_EQ(preferenceFiles(), QStringList{"Skelbrune.ini"});
}

TEST(SkelbrunePreferences, StoreIsSafeFromAnyThread)
{
    constexpr int writers = 4;
    constexpr int writes = 200;
    std::atomic<int> running = writers;
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        // The writer's number is copied because the loop changes it; the counter is shared, and
        // outlives the threads because they are joined below.
        threads.emplace_back([writer, &running] {
            PreferencesStore& store = SkelbrunePreferences::shared();
            for (int i = 0; i < writes; ++i) {
                const QString key = QStringLiteral("skelbrune.thread%1.%2").arg(writer).arg(i);
                store.setValue(key, QString::number(i));
                // Each thread uses keys of its own, so it must read back exactly what it wrote
                // whatever the others do.
                if (store.stringValue(key) != QString::number(i)) {
                    // Does not leave the lambda, so the counter still goes down and the main
                    // thread's wait can end.
                    ADD_FAILURE() << key.toStdString();
                }
            }
            --running;
        });
    }
    // The main thread keeps handling the store's own deferred work meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return running == 0; }, 60'000));
    // Joined even if the wait timed out, as destroying a joinable std::thread ends the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    QCoreApplication::processEvents();

    const PreferencesStore reread(SkelbrunePreferences::bundleDomain());
    // Four writers with 200 keys each make 800, and none may be lost on the way to the file.
    EXPECT_EQ(reread.keys().size(), writers * writes);
    EXPECT_EQ(reread.stringValue(QStringLiteral("skelbrune.thread3.199")), "199");
}

TEST(PreferencesStore, FailedWriteIsReportedAndKeptInMemory)
{
    PreferencesStore store(QStringLiteral("unwritable"));
    // This write must succeed, so that the file and its folder exist before they are blocked.
    ASSERT_TRUE(store.setValue("herdrReconnect", false));
    const QString folder = QFileInfo(store.fileName()).absolutePath();

    // A read-only folder; root ignores permission bits, so the file's own place is also taken by a folder.
    ASSERT_TRUE(QFile::remove(store.fileName()));
    ASSERT_TRUE(QDir().mkpath(store.fileName()));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // The write fails, yet the new value replaces false in memory.
    EXPECT_FALSE(store.setValue("herdrReconnect", true));
    EXPECT_TRUE(store.boolValue("herdrReconnect")) << "kept in memory";
    EXPECT_FALSE(store.sync());

    // Once the folder can be written again, the kept value reaches the file.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Possible only after the folder is writable again, since removing an entry changes the
    // folder.
    ASSERT_TRUE(QDir(store.fileName()).removeRecursively());
    // Writing another key also brings the value that failed earlier to the file, as the new store
    // below reads it from there.
    EXPECT_TRUE(store.setValue("other", 1));
    EXPECT_TRUE(PreferencesStore(QStringLiteral("unwritable")).boolValue("herdrReconnect"));
}
