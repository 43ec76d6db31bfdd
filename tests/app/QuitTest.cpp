#include "app/AppDelegate.h"
#include "app/Analytics.h"
#include "app/SkelbruneModel.h"
#include "bridges/ClaudePermissionServerInterface.h"
#include "bridges/CodexRequestControllerInterface.h"
#include "hub/HerdrClient.h"
#include "hub/SkelbrunePreferences.h"
#include "settings/SkelbruneSetting.h"
#include "support/FakeWindowSystem.h"
#include "support/LocalHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Log = std::shared_ptr<QStringList>;

class StoppablePermissions final : public ClaudePermissionServerInterface {
public:
    explicit StoppablePermissions(Log log) : m_log(std::move(log)) {}
    [[nodiscard]] QList<ClaudePermissionRequest> requests() const override { return {}; }
    void answer(const ClaudePermissionRequest&, const ClaudePermissionAnswer&) override {}
    void finish(const ClaudePermissionRequest&, const std::optional<QJsonObject>&) override {}
    void start() override {}
    void stop() override { *m_log << QStringLiteral("permissions stop"); }

private:
    Log m_log;
};

class StoppableCodexRequests final : public CodexRequestControllerInterface {
public:
    explicit StoppableCodexRequests(Log log) : m_log(std::move(log)) {}
    void start(const QString&) override {}
    void stop() override { *m_log << QStringLiteral("codex requests stop"); }
    void watch(const QSet<QString>&) override {}

private:
    Log m_log;
};

} // namespace

TEST(Quit, ReportsTheSessionStopsTheBridgesAndKeepsTheConnection)
{
    LocalHttpServer server;
    qputenv("SKELBRUNE_ANALYTICS_URL", server.url().toString().toUtf8());
    qputenv("SKELBRUNE_ANALYTICS_KEY", "quit-test-key");
    Analytics::reset();
    PreferencesStore& preferences = SkelbrunePreferences::shared();
    preferences.registerDefaults(SkelbruneSetting::defaults());
    preferences.setValue(QStringLiteral("herdrReconnect"), true);
    preferences.setValue(QStringLiteral("onboarding.done"), true);

    const Log log = std::make_shared<QStringList>();
    HerdrClient::Services services;
    services.claudePermissions = std::make_unique<StoppablePermissions>(log);
    services.codexRequests = std::make_unique<StoppableCodexRequests>(log);
    FakeWindowSystem windows{1920, 1080, 25};
    AppDelegate delegate({QStringLiteral("skelbrune"), QStringLiteral("--quit-test")}, windows, std::move(services));
    delegate.applicationDidFinishLaunching();

    delegate.applicationWillTerminate();

    EXPECT_EQ(*log, (QStringList{QStringLiteral("codex requests stop"), QStringLiteral("permissions stop")}));
    EXPECT_FALSE(delegate.model().herdr().connected());
    EXPECT_TRUE(preferences.boolValue(QStringLiteral("herdrReconnect"))) << "quitting keeps the saved connection";

    // The quit event goes out at once, with the whole minutes since launch (none in a test).
    ASSERT_TRUE(server.waitForRequests(1));
    bool reported = false;
    for (const auto& request : server.requests()) {
        const QJsonArray batch = QJsonDocument::fromJson(request.body).object().value("batch").toArray();
        for (const QJsonValue& event : batch) {
            if (event["event"].toString() == QLatin1String("app_quit")) {
                reported = true;
                EXPECT_EQ(event["properties"]["session_minutes"].toInt(-1), 0);
            }
        }
    }
    EXPECT_TRUE(reported);
    qunsetenv("SKELBRUNE_ANALYTICS_URL");
    qunsetenv("SKELBRUNE_ANALYTICS_KEY");
}
