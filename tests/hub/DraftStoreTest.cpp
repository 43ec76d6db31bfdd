#include "hub/DraftStore.h"
#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"

#include "support/ManualClock.h"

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

using namespace std::chrono_literals;

namespace {

// Where earlier versions kept the drafts.
const QString key = "skelbrune.messageDrafts";

QByteArray fileBytes()
{
    QFile file(DraftStore::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The drafts file read line by line, as the store writes it.
QVariantMap saved()
{
    QVariantMap drafts;
    for (const QByteArray& line : fileBytes().split('\n')) {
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
    store.setDrafts({{"a", "keep"}, {"b", "gone soon"}});
    clock.advance(500ms);
    store.setDraft("b", "");
    clock.advance(500ms);
    EXPECT_EQ(saved(), QVariantMap({{"a", "keep"}}));
    EXPECT_TRUE(store.drafts().contains("b"));
}

// Earlier versions kept the drafts in the preferences: they are read from there until the first save.
TEST(DraftStore, LoadsOnlyAllTextDictionariesOfEarlierVersions)
{
    auto& preferences = SkelbrunePreferences::shared();
    preferences.setValue(key, QVariantMap{{"a", "one"}, {"b", "two"}});
    EXPECT_EQ(DraftStore(DraftStore::Persistence::saved).drafts(), (QHash<QString, QString>{{"a", "one"}, {"b", "two"}}));

    preferences.setValue(key, QVariantMap{{"a", "one"}, {"b", 2}});
    EXPECT_TRUE(DraftStore(DraftStore::Persistence::saved).drafts().isEmpty());
    preferences.setValue(key, QStringList{"a"});
    EXPECT_TRUE(DraftStore(DraftStore::Persistence::saved).drafts().isEmpty());
}

TEST(DraftStore, SameValueStillSchedulesAWrite)
{
    ManualClock clock;
    SkelbrunePreferences::shared().setValue(key, QVariantMap{{"a", "one"}});
    DraftStore store(DraftStore::Persistence::saved);
    QSignalSpy changed(&store, &DraftStore::draftsChanged);

    store.setDrafts(store.drafts());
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
        EXPECT_TRUE(store.drafts().isEmpty());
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
    EXPECT_EQ(store.drafts(), (QHash<QString, QString>{{"a", "half a reply"}})) << "kept in memory";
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
    EXPECT_EQ(DraftStore(DraftStore::Persistence::saved).drafts(), (QHash<QString, QString>{{"a", "one"}}));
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
            EXPECT_EQ(store.drafts(), (QHash<QString, QString>{{"a", "one"}, {"c", "three"}}));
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
