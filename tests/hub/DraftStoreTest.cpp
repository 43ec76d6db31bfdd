#include "hub/DraftStore.h"
#include "hub/HerdrClient.h"
#include "hub/SkelbrunePreferences.h"

#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString key = "skelbrune.messageDrafts";

QVariantMap saved() { return SkelbrunePreferences::shared().value(key).toMap(); }

// Counts writes of the drafts preference.
struct WriteCounter {
    int writes = 0;
    QMetaObject::Connection connection = QObject::connect(
        &SkelbrunePreferences::shared(), &PreferencesStore::changed, [this](const QString& changed) {
            if (changed == key) {
                ++writes;
            }
        });
    ~WriteCounter() { QObject::disconnect(connection); }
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
    EXPECT_EQ(counter.writes, 0);
    clock.advance(1ms);
    EXPECT_EQ(counter.writes, 1);
    EXPECT_EQ(saved(), QVariantMap({{"a", "hey"}}));
    clock.advance(5s);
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

TEST(DraftStore, LoadsOnlyAllTextDictionaries)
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
    SkelbrunePreferences::shared().remove(key);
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
    EXPECT_EQ(counter.writes, 0);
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
    const QString file = SkelbrunePreferences::shared().fileName();
    DraftStore store(DraftStore::Persistence::saved);

    // The preferences file cannot be written: its place is taken by a folder (root ignores modes).
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    store.setDraft("a", "half a reply");
    clock.advance(500ms);
    EXPECT_EQ(saved(), QVariantMap({{"a", "half a reply"}})) << "kept in memory";

    ASSERT_TRUE(QDir(file).removeRecursively());
    store.flush();
    SkelbrunePreferences::reset();
    EXPECT_EQ(saved(), QVariantMap({{"a", "half a reply"}})) << "on disk";
}
