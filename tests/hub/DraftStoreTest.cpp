#include "hub/DraftStore.h"
#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"

#include "support/AgentRows.h"
#include "support/DraftKeys.h"
#include "support/InjectedFileFaults.h"
#include "support/ManualClock.h"
#include "support/SwappedRuntimeFolder.h"

#include "platform/ApplicationSupport.h"
#include "platform/ReadOnlyFile.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Where earlier versions kept the drafts.
const QString key = "skelbrune.messageDrafts";

QByteArray fileBytes(const QString& path = DraftStore::filePath())
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The drafts file (or another the store wrote) read line by line, as the store writes it.
QVariantMap saved(const QString& path = DraftStore::filePath())
{
    QVariantMap drafts;
    for (const QByteArray& line : fileBytes(path).split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (!object.isEmpty()) {
            drafts.insert(object.value("id").toString(), object.value("text").toString());
        }
    }
    return drafts;
}

// Counts writes of the drafts file: each one replaces the file, so its stamp changes.
struct WriteCounter {
    int writes = 0;
    std::optional<platform::FileStamp> last = stamp();
    static std::optional<platform::FileStamp> stamp()
    {
        const auto found = platform::fileStamp(DraftStore::filePath());
        return found ? std::optional(*found) : std::nullopt;
    }
    void look()
    {
        const auto now = stamp();
        writes += now != last ? 1 : 0;
        last = now;
    }
};

} // namespace

TEST(DraftStore, BurstOfEditsIsWrittenOnceHalfASecondAfterTheLast)
{
    ManualClock clock;
    DraftStore store(DraftStore::Persistence::saved);
    WriteCounter counter;

    store.setDraft("a", "h");
    clock.advance(300ms);
    store.setDraft("a", "he");
    clock.advance(300ms);
    store.setDraft("a", "hey");
    clock.advance(499ms);
    counter.look();
    EXPECT_EQ(counter.writes, 0);
    clock.advance(1ms);
    counter.look();
    EXPECT_EQ(counter.writes, 1);
    EXPECT_EQ(saved(), QVariantMap({{"a", "hey"}}));
    clock.advance(5s);
    counter.look();
    EXPECT_EQ(counter.writes, 1);
}

TEST(DraftStore, EmptyTextsAreLeftOutOfTheSavedDictionary)
{
    ManualClock clock;
    DraftStore store(DraftStore::Persistence::saved);
    store.setDraft("a", "keep");
    store.setDraft("b", "gone soon");
    clock.advance(500ms);
    store.setDraft("b", "");
    clock.advance(500ms);
    EXPECT_EQ(saved(), QVariantMap({{"a", "keep"}}));
    EXPECT_TRUE(DraftKeys::all(store).contains("b"));
}

// Earlier versions kept the drafts in the preferences: each value that is a text is read from there, and
// the key goes with the first save only when every value was taken.
TEST(DraftStore, TakesTheTextsOfEarlierVersionsAndKeepsTheKeyWhileAnyWasLeft)
{
    const struct {
        const char* name;
        QVariant stored;
        QHash<QString, QString> taken;
        bool keyKept;
    } cases[] = {
        {"all texts", QVariantMap{{"a", "one"}, {"b", "two"}}, {{"a", "one"}, {"b", "two"}}, false},
        {"one number among texts", QVariantMap{{"a", "one"}, {"b", 2}, {"c", "three"}}, {{"a", "one"}, {"c", "three"}}, true},
        {"a list", QStringList{"a"}, {}, true},
    };
    auto& preferences = SkelbrunePreferences::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        preferences.setValue(key, c.stored);
        {
            DraftStore store(DraftStore::Persistence::saved);
            EXPECT_EQ(DraftKeys::all(store), c.taken);
            store.setDraft("d", "new");
            clock.advance(500ms);
        }
        EXPECT_EQ(preferences.contains(key), c.keyKept);
        EXPECT_EQ(preferences.value(key), c.keyKept ? c.stored : QVariant());
        preferences.remove(key);
        QFile::remove(DraftStore::filePath());
    }
}

TEST(DraftStore, SameValueStillSchedulesAWrite)
{
    ManualClock clock;
    SkelbrunePreferences::shared().setValue(key, QVariantMap{{"a", "one"}});
    DraftStore store(DraftStore::Persistence::saved);
    QSignalSpy changed(&store, &DraftStore::draftsChanged);

    store.setDraft("a", "one");
    EXPECT_EQ(changed.count(), 0);
    clock.advance(500ms);
    EXPECT_EQ(saved(), QVariantMap({{"a", "one"}}));
}

TEST(DraftStore, MemoryOnlyNeitherLoadsNorSaves)
{
    ManualClock clock;
    SkelbrunePreferences::shared().setValue(key, QVariantMap{{"a", "one"}});
    WriteCounter counter;
    {
        DraftStore store(DraftStore::Persistence::memoryOnly);
        EXPECT_TRUE(DraftKeys::all(store).isEmpty());
        store.setDraft("a", "typed");
        clock.advance(1s);
        store.setDraft("b", "more");
        store.flush();
    }
    counter.look();
    EXPECT_EQ(counter.writes, 0);
    EXPECT_FALSE(QFile::exists(DraftStore::filePath()));
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(DraftStore, PendingSaveIsFlushedAtQuitAndTeardown)
{
    ManualClock clock;
    {
        HerdrClient hub;
        hub.draftStore()->setDraft("a", "typed just before quitting");
        // The application is quitting: no timer will fire any more.
        ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        EXPECT_EQ(saved(), QVariantMap({{"a", "typed just before quitting"}}));

        hub.draftStore()->setDraft("a", "and after");
    }
    EXPECT_EQ(saved(), QVariantMap({{"a", "and after"}}));
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(DraftStore, FixtureModeHubKeepsDraftsInMemory)
{
    SkelbrunePreferences::overrideFixture(true);
    HerdrClient hub;
    EXPECT_EQ(hub.draftStore()->persistence(), DraftStore::Persistence::memoryOnly);
}

TEST(DraftStore, AFailedSaveIsTriedAgainAtTheNextFlush)
{
    ManualClock clock;
    const QString file = DraftStore::filePath();
    DraftStore store(DraftStore::Persistence::saved);

    // The drafts file cannot be written: its place is taken by a folder (root ignores modes).
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    store.setDraft("a", "half a reply");
    clock.advance(500ms);
    EXPECT_EQ(DraftKeys::all(store), (QHash<QString, QString>{{"a", "half a reply"}})) << "kept in memory";
    EXPECT_TRUE(QFileInfo(file).isDir()) << "nothing written";

    ASSERT_TRUE(QDir(file).removeRecursively());
    store.flush();
    EXPECT_EQ(saved(), QVariantMap({{"a", "half a reply"}})) << "on disk";
}

// Drafts of earlier versions move to the drafts file with the first save and leave the preferences.
TEST(DraftStore, DraftsOfEarlierVersionsMoveToTheirOwnFile)
{
    ManualClock clock;
    SkelbrunePreferences::shared().setValue(key, QVariantMap{{"a", "one"}, {"b", "two"}});
    DraftStore store(DraftStore::Persistence::saved);
    store.setDraft("b", "");
    clock.advance(500ms);
    EXPECT_EQ(saved(), QVariantMap({{"a", "one"}}));
    SkelbrunePreferences::reset();
    EXPECT_FALSE(SkelbrunePreferences::shared().contains(key));
    EXPECT_EQ(DraftKeys::all(DraftStore(DraftStore::Persistence::saved)), (QHash<QString, QString>{{"a", "one"}}));
}

// A draft belongs to the agent it was typed for, not to the id Herdr lists it under: another agent listed
// under that id (another terminal, or another program in the pane) starts with none, and the first one's
// comes back with it, also after a launch. One an earlier version kept under the id alone goes to the agent
// listed there first.
TEST(DraftStore, ADraftStaysWithItsAgentWhenAnotherIsListedUnderItsId)
{
    ManualClock clock;
    const HerdrAgent first = AgentRows::pane("s", "1", "claude", std::nullopt, QString("t1"));
    HerdrAgent relisted = first;
    relisted.terminalID = "t2";
    HerdrAgent otherProgram = first;
    otherProgram.provider = "codex";
    const HerdrAgent bare = AgentRows::pane("s", "2");  // no terminal id: keyed by session and pane
    const QString id = first.id();
    TestEnvironment::writeFile(DraftStore::filePath(), "{\"id\":\"" + id.toUtf8() + "\",\"text\":\"typed before\"}\n"
                                                       + "{\"id\":\"" + bare.id().toUtf8() + "\",\"text\":\"bare\"}\n");
    {
        DraftStore store(DraftStore::Persistence::saved);
        store.noteListed({first, bare});
        EXPECT_EQ(store.draft(id), "typed before");
        for (const HerdrAgent& other : {relisted, otherProgram}) {
            QSignalSpy changed(&store, &DraftStore::draftsChanged);
            store.noteListed({other, bare});
            EXPECT_EQ(store.draft(id), "") << other.terminalID->toStdString() << other.provider.toStdString();
            EXPECT_EQ(changed.count(), 1) << "the window shows the other agent's draft";
            store.setDraft(id, "for " + other.provider + " " + *other.terminalID);
        }
        store.noteListed({first, bare});
        EXPECT_EQ(store.draft(id), "typed before");
        EXPECT_EQ(store.draft(bare.id()), "bare");
    }
    DraftStore store(DraftStore::Persistence::saved);
    for (const auto& [agent, text] : {std::pair{relisted, "for claude t2"}, {otherProgram, "for codex t1"}, {first, "typed before"}}) {
        store.noteListed({agent});
        EXPECT_EQ(store.draft(id), text);
    }
    EXPECT_EQ(store.draft(bare.id()), "bare");
}

// Text kept under a listed agent's id alone (path lines an earlier version's file sheet added there, where
// the window never showed them) goes into that agent's draft when it is next listed, after what it holds;
// lines added for an agent go to its own draft, also once another is listed under its id.
TEST(DraftStore, TextKeptUnderAnIdAloneJoinsTheDraftOfTheAgentListedThere)
{
    const HerdrAgent agent = AgentRows::remoteClaude();
    const QString id = agent.id();
    const QString line = "\nSelected remote file: /srv/job/data.csv";
    const struct {
        const char* name;
        std::optional<QString> typed;  // the agent's own draft in the file
        QString underId;
        QString joined;
    } cases[] = {
        {"a path line after what was typed", "check this file", line, "check this file" + line},
        {"a path line and no draft", std::nullopt, line, line},
        {"a path line after an empty draft", "", line, line},
        {"an earlier version's draft after a typed one", "typed later", "typed before", "typed later\ntyped before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        const auto fileLine = [](const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n"; };
        QByteArray file = fileLine({{"id", id}, {"text", c.underId}});
        if (c.typed) {
            file += fileLine({{"id", id}, {"terminal", *agent.terminalID}, {"provider", agent.provider}, {"text", *c.typed}});
        }
        TestEnvironment::writeFile(DraftStore::filePath(), file);
        {
            DraftStore store(DraftStore::Persistence::saved);
            store.noteListed({agent});
            EXPECT_EQ(store.draft(id), c.joined);
            EXPECT_FALSE(DraftKeys::all(store).contains(id)) << "nothing is left under the id alone";
            clock.advance(500ms);
        }
        DraftStore store(DraftStore::Persistence::saved);
        store.noteListed({agent});
        EXPECT_EQ(store.draft(id), c.joined) << "once, after a launch";
    }

    // An append names the agent, not its id: another listed under the id meanwhile keeps its own draft.
    DraftStore store(DraftStore::Persistence::memoryOnly);
    HerdrAgent other = agent;
    other.terminalID = "t8";
    store.noteListed({agent});
    store.setDraft(id, "check this file");
    store.noteListed({other});
    store.append(agent, line);
    EXPECT_EQ(store.draft(id), "");
    store.noteListed({agent});
    EXPECT_EQ(store.draft(id), "check this file" + line);
}

// One damaged line costs its own draft only; the file with it is moved aside, never replaced, before the
// next save.
TEST(DraftStore, ADamagedLineCostsOneDraftAndTheFileIsKept)
{
    const QByteArray good = "{\"id\":\"a\",\"text\":\"one\"}\n";
    const QByteArray last = "{\"id\":\"c\",\"text\":\"three\"}\n";
    const struct {
        const char* name;
        QByteArray line;
    } cases[] = {
        {"cut in the middle", "{\"id\":\"b\",\"te"},
        {"not an object", "[\"b\", \"two\"]"},
        {"a text that is a number", "{\"id\":\"b\",\"text\":2}"},
        {"no id", "{\"text\":\"two\"}"},
        {"bytes that are not JSON", "\xff\xfe\x00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        const QByteArray bytes = good + c.line + "\n" + last;
        TestEnvironment::writeFile(DraftStore::filePath(), bytes);
        const QString earlier = TestEnvironment::writeFile(platform::applicationSupportPath("Drafts (unreadable).jsonl"), "x");
        {
            DraftStore store(DraftStore::Persistence::saved);
            EXPECT_EQ(DraftKeys::all(store), (QHash<QString, QString>{{"a", "one"}, {"c", "three"}}));
            store.setDraft("d", "four");
            clock.advance(500ms);
        }
        EXPECT_EQ(saved(), QVariantMap({{"a", "one"}, {"c", "three"}, {"d", "four"}}));
        const QString aside = platform::applicationSupportPath("Drafts (unreadable 2).jsonl");
        QFile kept(aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
        QFile untouched(earlier);
        ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
        EXPECT_EQ(untouched.readAll(), "x");
        QFile::remove(aside);
        QFile::remove(earlier);
    }
}

// Drafts that cannot be saved where they belong are kept in a recovery file, beside the drafts file or
// else in the home folder; the next launch reads it over the drafts file, saves at once, and removes it
// once that save holds its drafts.
TEST(DraftStore, DraftsThatCannotBeSavedSurviveInARecoveryFile)
{
    using Call = InjectedFileFaults::Call;
    const QString data = platform::applicationSupportFolder();
    const QString file = DraftStore::filePath();
    const QByteArray older = "{\"id\":\"a\",\"text\":\"older\"}\n";
    const auto neitherRenamesNorLinks = [file](Call call, const QByteArray& path) {
        return path != QFile::encodeName(file) ? 0 : call == Call::renameNoReplace ? EINVAL : call == Call::link ? EPERM : 0;
    };
    const struct {
        const char* name;
        std::function<void()> obstruct;
        platform::FileFaults::Injector faults;
        std::function<void()> clear;
        QString recovery;
        bool earlierRecovery = false;
    } cases[] = {
        {"the data folder is a file", [&] { TestEnvironment::writeFile(data, "x"); }, {},
         [&] { QFile::remove(data); }, TestEnvironment::path("Skelbrune Drafts (unsaved).jsonl")},
        {"the drafts file cannot be read", [&] { TestEnvironment::writeFile(file, older); },
         InjectedFileFaults::failing(Call::read, file, EIO), [] {}, data + "/Drafts (unsaved).jsonl"},
        {"an earlier run's recovery file is there too",
         [&] {
             TestEnvironment::writeFile(file, older);
             TestEnvironment::writeFile(data + "/Drafts (unsaved).jsonl", "{\"id\":\"b\",\"text\":\"earlier run\"}\n");
         },
         InjectedFileFaults::failing(Call::read, file, EIO), [] {}, data + "/Drafts (unsaved 2).jsonl", true},
        {"a damaged drafts file cannot be set aside", [&] { ASSERT_TRUE(QDir().mkpath(file)); }, neitherRenamesNorLinks,
         [&] { QDir(file).removeRecursively(); }, data + "/Drafts (unsaved).jsonl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        c.obstruct();
        {
            std::optional<InjectedFileFaults> faults;
            if (c.faults) {
                faults.emplace(c.faults);
            }
            DraftStore store(DraftStore::Persistence::saved);
            store.setDraft("a", "typed while it failed");
            clock.advance(500ms);
            EXPECT_EQ(store.recoveryPath(), c.recovery);
            store.setDraft("a", "typed last");  // the app quits before the save is due
        }
        QVariantMap kept{{"a", "typed last"}};
        if (c.earlierRecovery) {
            kept.insert("b", "earlier run");
            EXPECT_FALSE(QFile::exists(data + "/Drafts (unsaved).jsonl")) << "held by the newer one";
        }
        EXPECT_EQ(saved(c.recovery), kept);

        c.clear();
        {
            DraftStore store(DraftStore::Persistence::saved);
            EXPECT_EQ(store.draft("a"), "typed last") << "newer than the drafts file's";
            EXPECT_EQ(store.draft("b"), c.earlierRecovery ? "earlier run" : "");
            EXPECT_EQ(saved(), kept) << "stored as soon as it is read back";
            EXPECT_FALSE(QFile::exists(c.recovery)) << "gone once a save holds its drafts";
            store.setDraft("c", "after");
            clock.advance(500ms);
        }
        kept.insert("c", "after");
        EXPECT_EQ(saved(), kept);
        EXPECT_FALSE(QFile::exists(c.recovery));
        QDir(data).removeRecursively();
    }
}

// A run that could keep its drafts in the runtime folder alone, and typed more than a launch reads back:
// the next launch takes the newest drafts that fit, and sets the file aside whole in the data folder, not
// in the runtime folder that logout empties; when the data folder cannot take it, the file stays where it
// is. The status line says where it is either way.
TEST(DraftStore, AnOversizedRecoveryFileGivesItsNewestDraftsAndIsKeptWhole)
{
    using Call = InjectedFileFaults::Call;
    const QString data = platform::applicationSupportFolder();
    const QString home = TestEnvironment::path("Skelbrune Drafts (unsaved).jsonl");
    const QString copy = platform::runtimeFolder() + "/Drafts (unsaved).jsonl";
    const QString aside = data + "/Drafts (unsaved) (unreadable).jsonl";
    const QString tenMegabytes(10 * 1024 * 1024, QLatin1Char('x'));
    const struct {
        const char* name;
        platform::FileFaults::Injector faults;  // at the next launch
        QString kept;
        QString notice;
    } cases[] = {
        {"the data folder takes it", {}, aside,
         "Drafts kept by an earlier run could not all be read back; their file was kept as \u201CDrafts (unsaved) "
         "(unreadable).jsonl\u201D in Skelbrune\u2019s data folder."},
        {"the data folder cannot take it",
         [&](Call call, const QByteArray& path) {
             const bool moving = path == QFile::encodeName(copy) && (call == Call::renameNoReplace || call == Call::link);
             return moving ? EXDEV : call == Call::write && path == QFile::encodeName(aside) ? ENOSPC : 0;
         },
         copy, "Drafts kept by an earlier run could not all be read back; their file was left at \u201C" + copy + "\u201D."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        TestEnvironment::writeFile(data, "not a folder");
        {
            const InjectedFileFaults faults(InjectedFileFaults::failing(Call::write, home, ENOSPC));
            DraftStore store(DraftStore::Persistence::saved);
            store.setDraft("oldest", tenMegabytes);
            store.setDraft("middle", tenMegabytes);
            store.setDraft("newest", "typed last");
            store.flush();
            ASSERT_EQ(store.recoveryPath(), copy);
        }
        QFile::remove(data);
        const QByteArray written = fileBytes(copy);
        {
            std::optional<InjectedFileFaults> faults;
            if (c.faults) {
                faults.emplace(c.faults);
            }
            DraftStore store(DraftStore::Persistence::saved);
            EXPECT_EQ(store.draft("newest"), "typed last");
            EXPECT_EQ(store.draft("middle"), tenMegabytes);
            EXPECT_EQ(store.draft("oldest"), "") << "past what a launch reads";
            EXPECT_EQ(store.statusLine(), c.notice);
        }
        EXPECT_EQ(fileBytes(c.kept), written) << "kept whole";
        EXPECT_EQ(QFileInfo::exists(copy), c.kept == copy);
        EXPECT_EQ(QDir(platform::runtimeFolder()).entryList(QDir::Files), QStringList(c.kept == copy ? QStringList{QFileInfo(copy).fileName()} : QStringList{}));
        QDir(data).removeRecursively();
        QDir(platform::runtimeFolder()).removeRecursively();
    }
}

// Where others may write to the shared runtime folder, "Skelbrune" there can be swapped for a link to a
// folder of the user's own after it was checked, and a link can be put in it under a recovery file's name.
// Recovery files are written, read and removed in the folder that was checked, or not at all; nothing goes
// through a link.
TEST(DraftStore, RecoveryFilesStayInTheRuntimeFolderThatWasChecked)
{
    using Call = SwappedRuntimeFolder::Call;
    const QString name = "Drafts (unsaved).jsonl";
    // Saves fail, so drafts go to the runtime folder: a file holds the data folder's place, the home's disk is full.
    const auto fullHome = InjectedFileFaults::failing(Call::write, TestEnvironment::path("Skelbrune Drafts (unsaved).jsonl"), ENOSPC);
    // Two saves that fail; `between` them, or with `swapped` as the first makes its recovery file.
    const auto unsaved = [&](const SwappedRuntimeFolder& runtime, bool swapped, const std::function<void()>& between) {
        const QString data = platform::applicationSupportFolder();
        TestEnvironment::writeFile(data, "not a folder");
        {
            ManualClock clock;
            const InjectedFileFaults faults(swapped ? runtime.swappingAt(Call::write, runtime.folder + '/' + name, fullHome) : fullHome);
            DraftStore store(DraftStore::Persistence::saved);
            store.setDraft("a", "typed");
            store.flush();
            between();
            store.setDraft("a", "typed more");
            store.flush();
        }
        QFile::remove(data);
    };
    const struct {
        const char* name;
        std::function<void(const SwappedRuntimeFolder&)> run;
        QString keptIn;     // the folder that holds the recovery file then ("moved" or "folder")
        QByteArray kept;    // what it holds
        QStringList mine;   // what the user's own folder holds at the end
    } cases[] = {
        {"swapped as it is read back",
         [&](const SwappedRuntimeFolder& runtime) {
             ASSERT_TRUE(platform::makePrivateFolder(runtime.folder));
             TestEnvironment::writeFile(runtime.folder + '/' + name, "{\"id\":\"a\",\"text\":\"kept reply\"}\n");
             TestEnvironment::writeFile(runtime.mine + '/' + name, "{\"id\":\"a\",\"text\":\"planted reply\"}\n");
             ManualClock clock;
             const InjectedFileFaults faults(runtime.swappingAt(Call::open, runtime.folder + '/' + name));
             EXPECT_EQ(DraftStore(DraftStore::Persistence::saved).draft("a"), "kept reply");
         },
         "moved", "{\"id\":\"a\",\"text\":\"kept reply\"}\n", {name, "keep.txt"}},
        {"swapped once it was made",
         [&](const SwappedRuntimeFolder& runtime) { unsaved(runtime, true, [] {}); },
         "moved", "{\"id\":\"a\",\"text\":\"typed\"}\n", {"keep.txt"}},
        {"a link put under its name",
         [&](const SwappedRuntimeFolder& runtime) {
             const QString copy = runtime.folder + '/' + name;
             unsaved(runtime, false, [&] {
                 ASSERT_TRUE(QFile::remove(copy) && QFile::link(runtime.mine + "/keep.txt", copy));
             });
         },
         "folder", "{\"id\":\"a\",\"text\":\"typed more\"}\n", {"keep.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SwappedRuntimeFolder runtime;
        c.run(runtime);
        EXPECT_EQ(runtime.mineHolds(), c.mine);
        EXPECT_EQ(TestEnvironment::readFile(runtime.mine + "/keep.txt"), "the user's own");
        if (c.mine.contains(name)) {
            EXPECT_EQ(TestEnvironment::readFile(runtime.mine + '/' + name), "{\"id\":\"a\",\"text\":\"planted reply\"}\n")
                << "neither read nor removed";
        }
        const QString kept = (c.keptIn == "moved" ? runtime.moved : runtime.folder) + '/' + name;
        EXPECT_FALSE(QFileInfo(kept).isSymLink());
        EXPECT_EQ(TestEnvironment::readFile(kept), c.kept);
        QDir(platform::applicationSupportFolder()).removeRecursively();
    }
}

// A draft cleared (sent) while the drafts file could not be written stays cleared at the next launch,
// though the drafts file still holds it.
TEST(DraftStore, ADraftClearedWhileUnsavedStaysCleared)
{
    ManualClock clock;
    const QString data = platform::applicationSupportFolder();
    const QByteArray both = "{\"id\":\"a\",\"text\":\"sent since\"}\n{\"id\":\"b\",\"text\":\"kept\"}\n";
    TestEnvironment::writeFile(DraftStore::filePath(), both);
    {
        DraftStore store(DraftStore::Persistence::saved);
        ASSERT_TRUE(QDir(data).removeRecursively());
        TestEnvironment::writeFile(data, "a file where the folder was");
        store.setDraft("a", "");
        clock.advance(500ms);
        ASSERT_FALSE(store.recoveryPath().isEmpty());
    }
    QFile::remove(data);
    TestEnvironment::writeFile(DraftStore::filePath(), both);
    const DraftStore store(DraftStore::Persistence::saved);
    EXPECT_EQ(store.draft("a"), "");
    EXPECT_EQ(store.draft("b"), "kept");
}
