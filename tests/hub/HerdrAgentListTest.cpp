/*
 * Runs the agent listing against a scripted Herdr program and checks the command line it builds,
 * the rows it returns and the failures it passes on. Each row has to carry the session and machine
 * of the place that was asked, since the scripted replies are told apart by their arguments alone.
 * The second test sends several replies through one shared read cache and expects the answers of
 * an uncached listing.
 */
#include "hub/HerdrAgentList.h"

#include "support/AwaitTask.h"
#include "support/HerdrTestKit.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace HerdrTestKit;

namespace {

const HerdrMachine mini{"m1", "Mini", "me@mini", "remote", true};

Result<QList<HerdrAgent>> listOnce(const QString& program, const HerdrAgentList::Place& place,
                                   std::shared_ptr<HerdrAgentList::ReadCache> cache = {})
{
    // A listing that has not ended in time becomes an ordinary failure, so callers test ok() and
    // never read an empty result.
    return AwaitTask::result(HerdrAgentList::list(program, place, std::chrono::seconds(8), {}, std::move(cache)))
        .value_or(Failure{{}, 0, "still running"});
}

} // namespace

// The one listing every caller uses: where it asks, and what each row then carries.
TEST(HerdrAgentList, AsksThePlaceAndTagsItsRows)
{
    FakeHerdr fake;
    fake.setScenario({
        {"--session main agent list", reply(agentList({"1", "2"}))},
        {"--machine m1 agent list", reply(agentList({"7"}))},
        {"--session broken agent list", QJsonObject{{"stdout", "not json"}}},
        {"--session gone agent list", QJsonObject{{"error", "Session not found."}}},
    });
    const struct {
        const char* what;
        HerdrAgentList::Place place;
        QStringList arguments;
        QStringList panes;  // empty with a failure
        // Empty means the listing must succeed, "*" accepts any failure text, and anything else
        // has to match the error exactly.
        QString failure;
    } cases[] = {
        {"a local session", {"main", std::nullopt}, {"--session", "main", "agent", "list"}, {"1", "2"}, {}},
        {"a saved machine goes by its id", {"remote", mini}, {"--machine", "m1", "agent", "list"}, {"7"}, {}},
        {"a reply that is not JSON", {"broken", std::nullopt}, {"--session", "broken", "agent", "list"}, {}, "*"},
        {"Herdr's own sentence", {"gone", std::nullopt}, {"--session", "gone", "agent", "list"}, {},
         "Session not found."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HerdrAgentList::arguments(c.place), c.arguments) << c.what;
        const Result<QList<HerdrAgent>> rows = listOnce(fake.program(), c.place);
        // Exactly one call with these arguments shows that the program received what arguments()
        // promises, with no retry after a failure.
        EXPECT_EQ(fake.callsOf(c.arguments), 1) << c.what;
        if (!c.failure.isEmpty()) {
            ASSERT_FALSE(rows.ok()) << c.what;
            if (c.failure != "*") {
                EXPECT_EQ(rows.error(), c.failure) << c.what;
            }
            continue;
        }
        ASSERT_TRUE(rows.ok()) << c.what << ": " << rows.error().toStdString();
        QStringList panes;
        for (const HerdrAgent& agent : *rows) {
            panes << agent.paneID;
            EXPECT_EQ(agent.session, c.place.session) << c.what;
            EXPECT_EQ(agent.machine, c.place.machine) << c.what;
        }
        EXPECT_EQ(panes, c.panes) << c.what;
    }
}

// A cached place answers as an uncached one, reply after reply: changed bytes are read again, a failed
// reply is not answered from the rows before it, and another place's equal bytes give that place's rows.
TEST(HerdrAgentList, CacheAnswersAsAFreshRead)
{
    FakeHerdr fake;
    // The second reply repeats the first byte for byte, the third adds a pane, the fourth can't be
    // parsed, and the fifth equals the third. That last one must give two rows again although a
    // failure came between.
    fake.setScenario({{"--session main agent list",
                       sequence({reply(agentList({"1"})), reply(agentList({"1"})), reply(agentList({"1", "2"})),
                                 QJsonObject{{"stdout", "not json"}}, reply(agentList({"1", "2"}))})}});
    const auto cache = std::make_shared<HerdrAgentList::ReadCache>();
    const HerdrAgentList::Place main{"main", std::nullopt};
    const QList<int> counts{1, 1, 2, -1, 2};  // -1: fails
    for (qsizetype i = 0; i < counts.size(); ++i) {
        const Result<QList<HerdrAgent>> rows = listOnce(fake.program(), main, cache);
        if (counts[i] < 0) {
            EXPECT_FALSE(rows.ok()) << "reply " << i;
            continue;
        }
        ASSERT_TRUE(rows.ok()) << "reply " << i;
        EXPECT_EQ(rows->size(), counts[i]) << "reply " << i;
    }

    // These are the bytes the cache last saw for "main". Rows reused without regard to the place
    // would still number two but would say "main" as their session.
    fake.setScenario({{"--session other agent list", reply(agentList({"1", "2"}))}});
    const Result<QList<HerdrAgent>> other = listOnce(fake.program(), {"other", std::nullopt}, cache);
    ASSERT_TRUE(other.ok());
    ASSERT_EQ(other->size(), 2);
    EXPECT_EQ(other->first().session, "other");
}
