/*
 * Checks when the hub reports an outside agent's conversation as recently active, judged by the
 * modification time of its transcript file. A manual clock fixes the present, so the ages in the
 * table are exact to the millisecond. A second group of agents has no usable outside transcript
 * and has to stay quiet.
 */
#include "hub/HerdrClient.h"

#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

HerdrAgent outsideAgent(std::optional<QString> reference)
{
    HerdrAgent agent;
    agent.externalProcess = ExternalProcess{42, 1, "", "claude", "pts/1", std::nullopt, std::nullopt};
    agent.paneID = "42";
    agent.session = "external";
    agent.transcriptReference = std::move(reference);
    agent.provider = "claude";
    return agent;
}

void setModified(const QString& path, const QDateTime& modified)
{
    // ReadWrite keeps the existing contents, and QFile can set a file time only while the file is
    // open.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

// The hub reads the conversation file's date when the outside agents are listed.
TEST(HerdrAgentActivity, RecentlyActive)
{
    ManualClock clock;
    HerdrClient hub;
    const QString path = TestEnvironment::writeFile(TestEnvironment::path("c.jsonl"), "{}\n");
    const HerdrAgent agent = outsideAgent(path);

    const struct {
        qint64 ageMillis;  // negative: a change time in the future
        bool active;
    } ages[] = {{9900, true}, {10000, false}, {0, true}, {-60000, true}, {60000, false}};
    for (const auto& c : ages) {
        // The time is set before the agents are handed over, because the date is taken at that
        // moment. An age of 9900 ms counts as active and 10000 ms does not, so the limit itself is
        // outside.
        setModified(path, clock.now().addMSecs(-c.ageMillis));
        HubSources::setExternalAgents(hub, {agent});
        EXPECT_EQ(hub.conversationRecentlyActive(agent), c.active) << c.ageMillis;
    }

    // The file is fresh again, so the Herdr pane's quiet answer can't come from an old date.
    setModified(path, clock.now());
    HerdrAgent herdrPane = agent;
    herdrPane.externalProcess.reset();
    herdrPane.session = "default";
    const HerdrAgent byID = outsideAgent("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    const HerdrAgent unlinked = outsideAgent(std::nullopt);
    const HerdrAgent missing = outsideAgent(TestEnvironment::path("missing.jsonl"));
    HubSources::setExternalAgents(hub, {herdrPane, byID, unlinked, missing});
    for (const HerdrAgent& quiet : {herdrPane, byID, unlinked, missing}) {
        EXPECT_FALSE(hub.conversationRecentlyActive(quiet)) << quiet.transcriptReference.value_or("none").toStdString();
    }
}
