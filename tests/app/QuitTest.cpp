/*
 * Checks what happens when the application quits: the hub's bridges stop first, then the last
 * analytics batch goes out without blocking, and the sequence reports its end on an answer, on a
 * time limit, or at once if there is nothing to send. A local HTTP server plays the analytics
 * service, and the stub bridges write to a shared log how many requests it had received when they
 * were stopped, which ties the order of stopping to the order of sending. The first test goes
 * through the delegate; the others run QuitSequence directly.
 */
#include "app/AppDelegate.h"
#include "app/QuitSequence.h"
#include "bridges/ClaudePermissionServerInterface.h"
#include "bridges/CodexRequestControllerInterface.h"
#include "hub/HerdrClient.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/Analytics.h"
#include "services/SkelbruneModel.h"
#include "settings/SkelbruneSetting.h"
#include "support/BridgeStubs.h"
#include "support/FakeWindowSystem.h"
#include "support/LocalHttpServer.h"
#include "support/ManualClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Log = std::shared_ptr<QStringList>;

using Count = std::function<int()>;

QString stopLine(const char* what, const Count& sent) { return QStringLiteral("%1 stop after %2 batches").arg(what).arg(sent()); }

class Quit : public testing::Test {
protected:
    Quit()
    {
        qputenv("SKELBRUNE_ANALYTICS_URL", server.url().toString().toUtf8());
        qputenv("SKELBRUNE_ANALYTICS_KEY", "quit-test-key");
        // Analytics is used through static calls, so its state is shared by the tests of one
        // process; starting over keeps one test's events out of the next one's counts.
        Analytics::reset();
        preferences.registerDefaults(SkelbruneSetting::defaults());
        preferences.setValue(QStringLiteral("herdrReconnect"), true);
        preferences.setValue(QStringLiteral("onboarding.done"), true);
    }

    ~Quit() override
    {
        // Environment variables belong to the whole process and would otherwise reach later tests.
        qunsetenv("SKELBRUNE_ANALYTICS_URL");
        qunsetenv("SKELBRUNE_ANALYTICS_KEY");
    }

    // Each stop logs how many batches had reached the service by then.
    HerdrClient::Services services()
    {
        HerdrClient::Services services;
        const auto sent = [this] { return static_cast<int>(server.requests().size()); };
        auto permissions = std::make_unique<StubPermissions>();
        // The callback holds its own share of the log, but the counter reads the fixture's server,
        // so the services must not outlive the fixture. As locals of a test body they do not.
        permissions->onStop = [log = log, sent] { *log << stopLine("permissions", sent); };
        auto requests = std::make_unique<StubCodexRequests>();
        requests->onStop = [log = log, sent] { *log << stopLine("codex requests", sent); };
        services.claudePermissions = std::move(permissions);
        services.codexRequests = std::move(requests);
        return services;
    }

    // The "app_quit" events the service received.
    QList<QJsonObject> quitEvents() const
    {
        QList<QJsonObject> found;
        // A batch can mix several events, so each one is looked at. A body that is not JSON yields
        // an empty batch and adds nothing.
        for (const auto& request : server.requests()) {
            const QJsonArray batch = QJsonDocument::fromJson(request.body).object().value("batch").toArray();
            for (const QJsonValue& event : batch) {
                if (event["event"].toString() == QLatin1String("app_quit")) {
                    found << event.toObject();
                }
            }
        }
        return found;
    }

    ManualClock clock;
    LocalHttpServer server;
    PreferencesStore& preferences = SkelbrunePreferences::shared();
    const Log log = std::make_shared<QStringList>();
    FakeWindowSystem windows{1920, 1080, 25};
};

} // namespace

TEST_F(Quit, ReportsTheSessionStopsTheBridgesAndKeepsTheConnection)
{
    AppDelegate delegate({QStringLiteral("skelbrune"), QStringLiteral("--quit-test")}, windows, services());
    delegate.applicationDidFinishLaunching();
    // The launch's own events go out after 8 + 5 seconds; they reach the service before the clock moves
    // past their request's time-out.
    clock.advance(std::chrono::seconds(13));
    ASSERT_TRUE(server.waitForRequests(1)) << "the launch's own events";
    // Together with the 13 seconds above this makes 3 minutes 59 seconds since launch, so the
    // expected 3 shows that minutes are cut off, not rounded to 4.
    clock.advance(std::chrono::minutes(3) + std::chrono::seconds(46));
    const qsizetype before = server.requests().size();

    delegate.applicationWillTerminate();
    delegate.applicationWillTerminate(); // runs once

    // Two lines, not four, although the quit handler was called twice, and both carry the count
    // taken before quitting.
    EXPECT_EQ(*log, (QStringList{QStringLiteral("codex requests stop after %1 batches").arg(before),
                                 QStringLiteral("permissions stop after %1 batches").arg(before)}))
        << "the hub and bridges stop before anything is sent";
    EXPECT_FALSE(delegate.model().herdr().connected());
    EXPECT_TRUE(preferences.boolValue(QStringLiteral("herdrReconnect"))) << "quitting keeps the saved connection";

    // The quit event goes out at once, with the whole minutes since launch.
    ASSERT_TRUE(server.waitForRequests(before + 1));
    const QList<QJsonObject> events = quitEvents();
    ASSERT_EQ(events.size(), 1);
    // The default of -1 keeps a missing property from passing as a number of minutes.
    EXPECT_EQ(events[0]["properties"]["session_minutes"].toInt(-1), 3);
}

// The last send runs in the normal event loop: the quit handler returns at once, and the sequence
// finishes when the service answers or a second has passed on the clock.
TEST_F(Quit, TheLastSendNeverBlocksAndGivesUpAfterASecond)
{
    server.setAnswering(false);
    HerdrClient herdr(services());
    QuitSequence sequence(herdr);
    QSignalSpy finished(&sequence, &QuitSequence::finished);
    sequence.run();
    // Read straight after run() returns, before any events are processed: both bridges are stopped
    // within the call itself.
    EXPECT_EQ(log->size(), 2);
    ASSERT_TRUE(server.waitForRequests(1)) << "sent while the event loop runs on";
    EXPECT_EQ(finished.count(), 0);
    // Stops one millisecond short of the limit and lets events run, so a sequence that gave up too
    // early would be caught here.
    clock.advance(Analytics::quitWait - std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 60'000));
    EXPECT_EQ(quitEvents().size(), 1);

    // With nothing to send it finishes at once.
    Analytics::reset();
    qunsetenv("SKELBRUNE_ANALYTICS_KEY");
    QuitSequence idle(herdr);
    QSignalSpy idleFinished(&idle, &QuitSequence::finished);
    // The signal comes during run() itself, so the spy has to be attached before the call.
    idle.run();
    EXPECT_EQ(idleFinished.count(), 1);
}

TEST_F(Quit, AnAnsweredSendFinishesTheSequence)
{
    HerdrClient herdr(services());
    QuitSequence sequence(herdr);
    QSignalSpy finished(&sequence, &QuitSequence::finished);
    sequence.run();
    // The manual clock stands still, so the time limit cannot run out and only the server's answer
    // can end the sequence. The 60,000 ms are real time, an upper bound for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 60'000)) << "without the clock moving";
    EXPECT_EQ(server.requests().size(), 1);
}
