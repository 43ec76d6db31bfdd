/*
 * Runs the settings switch and the server's answers against one recorder, then flattens the
 * recorded events to strings so that one comparison checks content, count and order.
 */
#include "bridges/ClaudePermissionServer.h"
#include "bridges/ClaudePermissions.h"
#include "support/RecordedEvents.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The switch and every answer are recorded, an answer also when its request has already ended; a switch
// that failed is not.
TEST(ClaudePermissionAnalytics, SwitchAndAnswersAreRecorded)
{
    RecordedEvents recorded;
    ASSERT_TRUE(ClaudePermissions::setEnabled(true, recorded).ok());
    // Breaking the settings file only after the first switch has succeeded makes the second one
    // fail.
    TestEnvironment::writeFile(ClaudePermissions::settingsPath(), "not json");
    ASSERT_FALSE(ClaudePermissions::setEnabled(false, recorded).ok());

    ClaudePermissionServer server(recorded);
    // Parsed here and not received over a socket, so the server holds no pending entry for it.
    const auto ended = ClaudePermissionRequest::parse(R"j({"session_id": "s", "tool_name": "Bash"})j");
    ASSERT_TRUE(ended.has_value());
    server.answer(*ended, ClaudePermissionAnswer::allowAlways());
    server.answer(*ended, ClaudePermissionAnswer::deny("No"));

    QStringList events;
    for (const RecordedEvents::Event& event : recorded.events) {
        const QJsonObject& properties = event.properties;
        // A missing key reads as an empty string, so whichever of setting or agent is present
        // fills the middle word.
        events << event.name + " " + properties.value("setting").toString()
                        + properties.value("agent").toString() + " "
                        + (properties.contains("on") ? QString(properties.value("on").toBool() ? "on" : "off")
                                                     : properties.value("answer").toString());
    }
    // A denial carrying a message counts as redirect.
    EXPECT_EQ(events, QStringList({"setting_changed claude_prompts on", "prompt_answered claude allow_always",
                                     "prompt_answered claude redirect"}));
}
