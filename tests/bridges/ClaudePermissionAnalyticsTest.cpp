#include "bridges/ClaudePermissionServer.h"
#include "bridges/ClaudePermissions.h"
#include "services/Analytics.h"
#include "support/LocalHttpServer.h"
#include "support/ManualClock.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The switch and every answer are recorded, an answer also when its request has already ended; a switch
// that failed is not.
TEST(ClaudePermissionAnalytics, SwitchAndAnswersAreRecorded)
{
    ManualClock clock;
    LocalHttpServer ingestion;
    ScopedEnvironment environment;
    environment.set("SKELBRUNE_ANALYTICS_URL", ingestion.url().toString());
    environment.set("SKELBRUNE_ANALYTICS_KEY", QStringLiteral("phc_testkey"));
    Analytics::reset();

    ASSERT_TRUE(ClaudePermissions::setEnabled(true).ok());
    TestEnvironment::writeFile(ClaudePermissions::settingsPath(), "not json");
    ASSERT_FALSE(ClaudePermissions::setEnabled(false).ok());

    ClaudePermissionServer server;
    const auto ended = ClaudePermissionRequest::parse(R"j({"session_id": "s", "tool_name": "Bash"})j");
    ASSERT_TRUE(ended.has_value());
    server.answer(*ended, ClaudePermissionAnswer::allowAlways());
    server.answer(*ended, ClaudePermissionAnswer::deny("No"));

    clock.advance(Analytics::sendDelay);
    ASSERT_TRUE(ingestion.waitForRequests(1));
    QStringList recorded;
    for (const QJsonValue& event : QJsonDocument::fromJson(ingestion.requests().first().body)["batch"].toArray()) {
        const QJsonObject properties = event["properties"].toObject();
        recorded << event["event"].toString() + " " + properties.value("setting").toString()
                        + properties.value("agent").toString() + " "
                        + (properties.contains("on") ? QString(properties.value("on").toBool() ? "on" : "off")
                                                     : properties.value("answer").toString());
    }
    EXPECT_EQ(recorded, QStringList({"setting_changed claude_prompts on", "prompt_answered claude allow_always",
                                     "prompt_answered claude redirect"}));
}
