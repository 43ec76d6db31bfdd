/*
 * Drives the static Analytics functions against a local HTTP server and checks what is sent, when,
 * and what is dropped. Events go from capture, identify or appOpened into a queue, leave as one
 * JSON batch after a pause or on a flush, and are read back from the server's recorded requests.
 * The pause runs on a ManualClock and passes when a test advances it, while the HTTP exchange
 * takes real time on the Qt event loop. Identity, preferences and environment belong to the whole
 * process, so the fixture has to set them up and restore them around each test.
 */
#include "services/Analytics.h"

#include "BuildConfig.h"
#include "preferences/SkelbrunePreferences.h"
#include "support/LocalHttpServer.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const char* const kKey = "phc_testprojectkey";
// The project version the build was configured with.
const QString kVersion = QString::fromUtf8(BuildConfig::version);

class AnalyticsTest : public testing::Test {
protected:
    void SetUp() override
    {
        qputenv("SKELBRUNE_ANALYTICS_URL", server.url().toString().toUtf8());
        qputenv("SKELBRUNE_ANALYTICS_KEY", kKey);
        Analytics::reset();
        // An empty check removes one installed by an earlier test; events then report signed_in as
        // false.
        Analytics::setSignedInCheck({});
    }

    // The environment variables and the fixture override would otherwise stay in force for tests
    // that run later in the same process.
    void TearDown() override
    {
        qunsetenv("SKELBRUNE_ANALYTICS_URL");
        qunsetenv("SKELBRUNE_ANALYTICS_KEY");
        SkelbrunePreferences::overrideFixture(false);
    }

    static PreferencesStore& preferences() { return SkelbrunePreferences::shared(); }

    // The events of the request at `index`, after waiting for it.
    QJsonArray batch(qsizetype index)
    {
        // GoogleTest's ASSERT macros need a function returning void, so this check cannot stop the
        // helper. The size test after it keeps a missing request from being indexed and returns an
        // empty array instead.
        EXPECT_TRUE(server.waitForRequests(index + 1));
        if (server.requests().size() <= index) {
            return {};
        }
        const QJsonObject body = QJsonDocument::fromJson(server.requests()[index].body).object();
        EXPECT_EQ(body.value("api_key").toString(), kKey);
        return body.value("batch").toArray();
    }

    static QStringList eventNames(const QJsonArray& events)
    {
        QStringList names;
        for (const QJsonValue& event : events) {
            names << event["event"].toString();
        }
        return names;
    }

    ManualClock clock;
    LocalHttpServer server;
};

} // namespace

TEST_F(AnalyticsTest, CapturesCloseTogetherGoOutAsOneBatchAfterThePause)
{
    Analytics::capture("first", {{"n", 1}});
    clock.advance(1s);
    Analytics::capture("second");
    clock.advance(1s);
    Analytics::capture("third");

    // The 5 s pause counts from the last capture. By now nearly 7 s have passed since the first
    // event, and all three are still queued.
    clock.advance(4999ms);
    // Lets pending work run, so a request sent too early would show up in the check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(Analytics::queuedCount(), 3);
    EXPECT_TRUE(server.requests().isEmpty());

    clock.advance(1ms);
    // The queue empties as soon as the pause ends; batch then waits for the request to reach the
    // server.
    EXPECT_EQ(Analytics::queuedCount(), 0);
    const QJsonArray events = batch(0);
    const LocalHttpServer::Request& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/batch/");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(eventNames(events), (QStringList{"first", "second", "third"}));

    const QString installID = preferences().stringValue("analytics.installID");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(installID)
                    .hasMatch())
        << installID.toStdString();
    // The stamps are one second apart, as the captures were, although the events left together:
    // each keeps its capture time.
    const QStringList stamps{"2026-12-14T09:00:00Z", "2026-12-14T09:00:01Z", "2026-12-14T09:00:02Z"};
    for (qsizetype i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i]["distinct_id"].toString(), installID);
        EXPECT_EQ(events[i]["timestamp"].toString(), stamps[i]);
    }
    EXPECT_EQ(events[0]["properties"]["n"].toInt(), 1);

    // A lone later event makes a batch of its own.
    Analytics::capture("fourth");
    clock.advance(5s);
    EXPECT_EQ(eventNames(batch(1)), QStringList{"fourth"});
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(AnalyticsTest, CommonPropertiesWinOverTheCallers)
{
    // The first three names collide with properties Analytics sets itself and lose, even where the
    // type differs, as the number 9 does. "own" collides with nothing and is kept.
    Analytics::capture("clash", {{"app", "other"}, {"signed_in", true}, {"app_version", 9}, {"own", "kept"}});
    // The check is consulted at capture, not at sending: "clash" was queued before it was
    // installed and keeps signed_in false in the same batch.
    Analytics::setSignedInCheck([] { return true; });
    Analytics::capture("signed");
    clock.advance(5s);

    const QJsonArray events = batch(0);
    ASSERT_EQ(events.size(), 2);
    const QJsonObject clash = events[0]["properties"].toObject();
    EXPECT_EQ(clash["app"].toString(), "skelbrune");
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+").match(kVersion).hasMatch()) << "the project version reaches the build";
    EXPECT_EQ(clash["app_version"].toString(), kVersion);
    EXPECT_EQ(clash["signed_in"], QJsonValue(false));
    EXPECT_EQ(clash["$process_person_profile"], QJsonValue(false));
    EXPECT_EQ(clash["own"].toString(), "kept");
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(clash["macos_version"].toString()).hasMatch());
    EXPECT_EQ(events[1]["properties"]["signed_in"], QJsonValue(true));
}

TEST_F(AnalyticsTest, IdentifyIsSentOncePerUserAndAgainAfterReset)
{
    Analytics::capture("before");
    Analytics::identify("user-1", std::nullopt, 3);
    // Sends nothing although provider and count differ, since this user is already identified.
    Analytics::identify("user-1", QStringLiteral("google"), 4);
    Analytics::capture("after");
    // Forgets the user but keeps the queue and the install ID: the earlier events still go out,
    // and "anonymous" is sent under the same install ID as "before".
    Analytics::reset();
    Analytics::capture("anonymous");
    Analytics::identify("user-1", QStringLiteral("apple"), 5);
    clock.advance(5s);

    const QJsonArray events = batch(0);
    EXPECT_EQ(eventNames(events), (QStringList{"before", "$identify", "after", "anonymous", "$identify"}));
    const QString installID = preferences().stringValue("analytics.installID");
    const QStringList distinct{installID, "user-1", "user-1", installID, "user-1"};
    for (qsizetype i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i]["distinct_id"].toString(), distinct[i]) << i;
        // The person profile flag is true just for events sent under the user's ID.
        EXPECT_EQ(events[i]["properties"]["$process_person_profile"].toBool(), distinct[i] == "user-1") << i;
    }

    const QJsonObject identify = events[1]["properties"].toObject();
    // Links the events sent under the install ID to the user named in this event.
    EXPECT_EQ(identify["$anon_distinct_id"].toString(), installID);
    // A missing provider is sent as an empty string. The system version depends on the machine, so
    // the expected value is taken from the event's own common property.
    EXPECT_EQ(identify["$set"].toObject(), (QJsonObject{{"provider", ""},
                                                        {"app_version", kVersion},
                                                        {"macos_version", identify["macos_version"]},
                                                        {"agents", 3}}));
    EXPECT_EQ(identify["$set_once"].toObject(), (QJsonObject{{"first_seen_version", kVersion}}));
    EXPECT_EQ(events[4]["properties"]["$set"]["provider"].toString(), "apple");
}

TEST_F(AnalyticsTest, NothingIsRecordedWhileOff)
{
    const std::function<void()> turnOff[] = {
        [] { SkelbrunePreferences::shared().setValue("settings.analyticsOff", true); },
        [] { SkelbrunePreferences::overrideFixture(true); },
        [] { qputenv("SKELBRUNE_ANALYTICS_KEY", ""); },
    };
    for (const auto& off : turnOff) {
        // Each round starts over: SetUp sets the key again, the override is lifted and the
        // preferences are reset, so one way of being off is tested at a time.
        SetUp();
        SkelbrunePreferences::overrideFixture(false);
        SkelbrunePreferences::reset();
        off();
        Analytics::capture("ignored");
        Analytics::identify("user-1", std::nullopt, 1);
        EXPECT_EQ(Analytics::queuedCount(), 0);
        // The ignored calls must not create and store an install ID either.
        EXPECT_FALSE(SkelbrunePreferences::shared().contains("analytics.installID"));
        Analytics::flush();
        SkelbrunePreferences::shared().remove("settings.analyticsOff");
    }
    // Twice the pause, so an event that had merely been scheduled would have been sent by now.
    clock.advance(10s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AnalyticsTest, EventsQueuedBeforeTheOptOutAreDroppedNotSent)
{
    Analytics::capture("private");
    preferences().setValue("settings.analyticsOff", true);
    // By the end of the pause the queue has been emptied without a request. Switching analytics on
    // again does not bring the event back, so the first request holds just "later".
    clock.advance(5s);
    EXPECT_EQ(Analytics::queuedCount(), 0);

    preferences().setValue("settings.analyticsOff", false);
    Analytics::capture("later");
    clock.advance(5s);
    EXPECT_EQ(eventNames(batch(0)), QStringList{"later"});
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(AnalyticsTest, FailedBatchIsDroppedSilently)
{
    // The server still records a request it answers with 500, so batch(0) can see it. The next
    // batch holding "next" alone shows that failed events are not queued again.
    server.setStatus(500);
    Analytics::capture("lost");
    clock.advance(5s);
    EXPECT_EQ(eventNames(batch(0)), QStringList{"lost"});

    server.setStatus(200);
    Analytics::capture("next");
    clock.advance(5s);
    EXPECT_EQ(eventNames(batch(1)), QStringList{"next"});
}

TEST_F(AnalyticsTest, QueueKeepsTheNewestEventsUpToItsLimit)
{
    // Five events over the limit push out the five oldest, 0 to 4, so the batch starts at "5".
    for (qsizetype i = 0; i < Analytics::queueLimit + 5; ++i) {
        Analytics::capture(QString::number(i));
    }
    EXPECT_EQ(Analytics::queuedCount(), Analytics::queueLimit);
    // Sends at once, without waiting for the pause.
    Analytics::flush();
    const QJsonArray events = batch(0);
    ASSERT_EQ(events.size(), Analytics::queueLimit);
    EXPECT_EQ(events.first()["event"].toString(), "5");
    EXPECT_EQ(events.last()["event"].toString(), QString::number(Analytics::queueLimit + 4));
}

TEST_F(AnalyticsTest, AppOpenedOncePerLocalDayEvenWhileOff)
{
    preferences().setValue("settings.analyticsOff", true);
    Analytics::appOpened({{"claude", 2}});
    EXPECT_EQ(Analytics::queuedCount(), 0);
    // The day is stored in local time, so the expected value has to be converted the same way.
    const QString today = clock.now().toLocalTime().date().toString(Qt::ISODate);
    EXPECT_EQ(preferences().stringValue("analytics.lastOpenDay"), today);

    preferences().setValue("settings.analyticsOff", false);
    Analytics::appOpened({{"claude", 2}});
    EXPECT_EQ(Analytics::queuedCount(), 0); // the day already counts as recorded

    clock.advance(24h);
    Analytics::appOpened({{"claude", 2}, {"codex", 1}});
    // The second opening on the same day is ignored, so the batch keeps the first call's count of
    // 2 for claude and not 3.
    Analytics::appOpened({{"claude", 3}});
    clock.advance(5s);
    const QJsonArray events = batch(0);
    ASSERT_EQ(eventNames(events), QStringList{"app_opened"});
    EXPECT_EQ(events[0]["properties"]["agents_claude"].toInt(), 2);
    EXPECT_EQ(events[0]["properties"]["agents_codex"].toInt(), 1);
}

// Herdr reports whatever name an agent program gives itself; only known programs are named in events.
TEST_F(AnalyticsTest, AppOpenedNamesKnownProvidersOnly)
{
    // Known names match regardless of case, so "Codex" becomes agents_codex. The unknown ones and
    // the empty name are summed under agents_other: 2 + 1 + 1 = 4.
    Analytics::appOpened({{"claude", 2}, {"Codex", 1}, {"aider", 1}, {"acme-internal-bot", 2}, {"jane's agent", 1}, {"", 1}});
    clock.advance(5s);
    const QJsonArray events = batch(0);
    ASSERT_EQ(eventNames(events), QStringList{"app_opened"});
    QStringList keys;
    const QJsonObject properties = events[0]["properties"].toObject();
    // QJsonObject iterates in key order, so the expected list can be written alphabetically.
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (it.key().startsWith("agents_")) {
            keys << it.key() + "=" + QString::number(it.value().toInt());
        }
    }
    EXPECT_EQ(keys, QStringList({"agents_aider=1", "agents_claude=2", "agents_codex=1", "agents_other=4"}));
}

TEST_F(AnalyticsTest, FlushBeforeQuitCompletesWithTheAnswer)
{
    Analytics::capture("app_quit", {{"session_minutes", 3}});
    // Takes the events off the queue at once, but the future becomes ready only later, while
    // qWaitFor runs the event loop.
    auto sending = Analytics::flushBeforeQuit();
    EXPECT_EQ(Analytics::queuedCount(), 0);
    EXPECT_FALSE(sending.isReady()) << "it returns before the service answers";
    ASSERT_TRUE(QTest::qWaitFor([&] { return sending.isReady(); }, 60'000)) << "without the clock moving";
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(AnalyticsTest, FlushBeforeQuitGivesUpOnAServiceThatHangsAfterASecond)
{
    server.setAnswering(false);
    Analytics::capture("app_quit");
    auto sending = Analytics::flushBeforeQuit();
    // The request must have arrived before the clock moves, so that what is timed is the missing
    // answer.
    ASSERT_TRUE(server.waitForRequests(1));
    // The limit is one second on the manual clock: still pending at 999 ms, given up at 1000 ms.
    clock.advance(999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sending.isReady());
    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sending.isReady(); }, 60'000));

    // Nothing queued: nothing to wait for.
    EXPECT_TRUE(Analytics::flushBeforeQuit().isReady());
}
