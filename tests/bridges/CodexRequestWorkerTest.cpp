/*
 * Runs a CodexRequestWorker on its own thread against a FakeCodexServer and checks both ends: the
 * events it reports and the messages the server receives. The worker's callback appends to Events
 * under a lock, and the test thread waits there until the condition it needs holds. A test sets
 * the watched threads, starts the worker, waits for Connected, and then broadcasts requests or
 * notifications or calls reply(). Because one thread reports the events in order, a later event
 * that has arrived proves that the earlier ones were handled, and several tests build on that.
 */
#include "bridges/CodexRequestWorker.h"

#include "support/CodexThreadIds.h"
#include "support/FakeCodexServer.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

// The worker on its own thread against the fake app server. Every wait is for an event or a message.

using namespace CodexThreadIds;

namespace {

using namespace CodexRequestEvents;

// The events the worker reported, gathered from its thread.
class Events {
public:
    // Called on the worker's thread. The lock is released before the notification so that the
    // woken test thread does not block on it straight away.
    void add(const CodexRequestEvent& event)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_events.push_back(event);
        }
        m_changed.notify_all();
    }
    std::size_t count() const
    {
        const std::lock_guard lock(m_mutex);
        return m_events.size();
    }
    // Returns a copy, so callers can iterate and compare without holding the lock while the worker
    // goes on adding.
    std::vector<CodexRequestEvent> all() const
    {
        const std::lock_guard lock(m_mutex);
        return m_events;
    }
    // Picks out one kind of event and keeps the order of arrival, so an index into the result
    // means the nth event of that kind.
    template <typename T>
    std::vector<T> of() const
    {
        std::vector<T> result;
        for (const auto& event : all()) {
            if (const T* value = std::get_if<T>(&event)) {
                result.push_back(*value);
            }
        }
        return result;
    }
    // Bounded against a hung test; not a timing assertion.
    bool waitFor(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            // The count is taken before the condition is checked so that no wake-up is lost. If 3
            // events were seen and a fourth arrives during the check, the predicate below finds 4
            // != 3 and returns at once. The condition must run without the lock, because it
            // usually calls of() or all(), which take the same non-recursive mutex. It is
            // evaluated again only after a new event, so a condition on other state needs an event
            // to follow the change.
            const std::size_t seen = count();
            if (condition()) {
                return true;
            }
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait_until(lock, deadline, [&] { return m_events.size() != seen; })) {
                return false;
            }
        }
    }

private:
    // Mutable because the const readers lock it too.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<CodexRequestEvent> m_events;
};

QJsonObject idleThread(const QString& id) { return {{"id", id}, {"cwd", "/w"}, {"status", QJsonObject{{"type", "idle"}}}}; }

// The id is a QJsonValue because both numbers and strings occur as request ids. Entries in `extra`
// are inserted last and so replace a default with the same key. The returned bytes can be joined
// with others to put several messages into one broadcast.
QByteArray serverRequest(const QJsonValue& id, const QString& threadID, const QJsonObject& extra = {})
{
    QJsonObject params{{"threadId", threadID}, {"itemId", "c1"}, {"command", "ls"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        params.insert(it.key(), it.value());
    }
    return FakeCodexServer::text({{"id", id}, {"method", "item/commandExecution/requestApproval"}, {"params", params}});
}

// Has no id, which is what separates a notification from a request that expects a response.
QByteArray wireNotification(const QString& method, const QJsonObject& params)
{
    return FakeCodexServer::text({{"method", method}, {"params", params}});
}

class CodexRequestWorkerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // U3 is left out on purpose: tests use it as a conversation the server has not loaded, or
        // one the worker has not joined.
        for (const QString& id : {U1, U2}) {
            server.addThread(idleThread(id));
        }
        // One item of each sort: the command is expected to come back as an Item event when U1 is
        // joined, the agent message is not.
        server.setTurns(U1, {QJsonObject{{"id", "t0"},
                                         {"items", QJsonArray{QJsonObject{{"id", "m1"}, {"type", "agentMessage"}, {"text", "hi"}},
                                                              QJsonObject{{"id", "c0"}, {"type", "commandExecution"}, {"command", "a/b"}}}}}});
    }

    void startWorker(const QSet<QString>& desired, CodexRequestWorker::RefusedWaits waits = {})
    {
        worker = std::make_unique<CodexRequestWorker>(
            CodexLocalServer::socketPath(), [this](const CodexRequestEvent& event) { events.add(event); }, waits);
        QHash<QString, QString> listed;
        for (const QString& id : desired) {
            listed.insert(id, "idle");
        }
        // The watched set is given before the thread starts, so the first join pass already sees
        // the whole of it. The text beside each id is its listing; a later watch() with a
        // different text counts as a change.
        worker->watch(listed);
        worker->start();
    }

    // True once a Connected for this id has ever been reported, even if the thread was left since.
    // Threads are joined in ascending order, so waiting for the highest id also covers the
    // attempts on the lower ones.
    bool joined(const QString& id)
    {
        return events.waitFor([&] {
            for (const auto& connected : events.of<Connected>()) {
                if (connected.threadID == id) {
                    return true;
                }
            }
            return false;
        });
    }

    // Counts from one: received(3) waits for three requests and returns the one at index 2. Gives
    // nullopt if they do not come in time.
    std::optional<CodexRequest> received(int count)
    {
        if (!events.waitFor([&] { return events.of<Received>().size() >= static_cast<std::size_t>(count); })) {
            return std::nullopt;
        }
        return events.of<Received>()[count - 1].request;
    }

    // The client's responses to server requests, as the server received them.
    QList<QJsonObject> responses()
    {
        QList<QJsonObject> result;
        for (const QJsonObject& message : server.messages()) {
            // Requests and notifications both carry a method; a response does not.
            if (!message.contains("method")) {
                result.append(message);
            }
        }
        return result;
    }

    // The members are destroyed in reverse order, so the worker goes first, while the event store
    // its callback writes to and the server it talks to still exist.
    FakeCodexServer server{CodexLocalServer::socketPath()};
    Events events;
    std::unique_ptr<CodexRequestWorker> worker;
};

TEST(CodexRequestWorkerAlone, WithoutAServerItSaysSoOnceKeepsTryingAndStopsDuringThePause)
{
    const QString path = TestEnvironment::path("late-server.sock");
    Events events;
    CodexRequestWorker worker(path, [&](const CodexRequestEvent& event) { events.add(event); });
    worker.start();
    const QString message = "Codex controls reconnecting: The local Codex server is unavailable.";
    ASSERT_TRUE(events.waitFor([&] { return !events.of<Reset>().empty(); }));

    // The failed attempts go on every two seconds, unannounced, until a server answers.
    {
        // Lives only for this block; its destruction at the closing brace is the connection loss
        // that the third reset reports.
        FakeCodexServer server(path);
        ASSERT_TRUE(events.waitFor([&] { return events.of<Reset>().size() >= 2; }));
        const auto resets = events.of<Reset>();
        // The second reset has no message and is the one that opens the connection. Had the
        // repeated failures been announced, one of them would stand in its place.
        EXPECT_EQ(resets[0].message, message);
        EXPECT_EQ(resets[1].message, std::nullopt);
        EXPECT_NE(resets[0].epoch, resets[1].epoch);
    }
    // The server went away after a connection: that is news again.
    ASSERT_TRUE(events.waitFor([&] { return events.of<Reset>().size() >= 3; }));
    EXPECT_TRUE(events.of<Reset>()[2].message.value_or(QString()).startsWith("Codex controls reconnecting: "));

    // Stopped during the pause that follows a failure: it returns with the thread ended, and says nothing more.
    worker.stop();
    // Counted after the first stop() has returned. The second call finds the worker already
    // stopped and must neither hang nor report anything.
    const std::size_t after = events.all().size();
    worker.stop();
    EXPECT_EQ(events.all().size(), after);
}

TEST_F(CodexRequestWorkerTest, JoinsInAscendingOrderWithTheNewestTurnsItems)
{
    // A QSet has no order of its own, so the ascending order seen below is the worker's doing.
    startWorker({U2, U1, U3});
    ASSERT_TRUE(joined(U2));
    const auto all = events.all();
    ASSERT_GE(all.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<Reset>(all[0]));
    const QUuid epoch = std::get<Reset>(all[0]).epoch;
    EXPECT_EQ(all[1], CodexRequestEvent(Connected{epoch, U1}));
    // The JSON is compared as bytes: compact, keys in alphabetical order, and the slash written as
    // \/ the way the item text is stored. The agent message of the same turn is absent.
    EXPECT_EQ(all[2], CodexRequestEvent(Item{epoch, U1, "c0", R"({"command":"a\/b","id":"c0","type":"commandExecution"})"}));
    EXPECT_EQ(all[3], CodexRequestEvent(Connected{epoch, U2}));

    const QStringList methods = server.methods();
    EXPECT_EQ(methods.mid(0, 3), QStringList({"initialize", "initialized", "thread/loaded/list"}));
    const QList<QJsonObject> messages = server.messages();
    // Messages 0 to 2 are the three methods checked above, so 3 is the resume of U1 and 4 the read
    // of its turns. The resume leaves the turns out, and the read then asks for one, newest first.
    EXPECT_EQ(messages[3].value("params").toObject(), QJsonObject({{"threadId", U1}, {"excludeTurns", true}}));
    EXPECT_EQ(messages[4].value("params").toObject(),
              QJsonObject({{"threadId", U1}, {"limit", 1}, {"sortDirection", "desc"}, {"itemsView", "full"}}));

    // U3 is not loaded: looked for again at the next join pass, and joined once it is.
    server.addThread(idleThread(U3));
    ASSERT_TRUE(joined(U3));

    // Leaving: disconnected, then its pending requests resolved.
    server.broadcast(serverRequest(41, U1));
    ASSERT_TRUE(received(1));
    // U1 is missing from the new set, which is what makes the worker leave it; U2 and U3 stay.
    worker->watch({{U2, {}}, {U3, {}}});
    ASSERT_TRUE(events.waitFor([&] { return !events.of<Resolved>().empty(); }));
    const auto tail = events.all();
    const auto disconnected = std::find(tail.cbegin(), tail.cend(), CodexRequestEvent(Disconnected{epoch, U1}));
    ASSERT_NE(disconnected, tail.cend());
    // The order matters to whoever receives these: with Disconnected first, the resolution can be
    // told apart from one sent by the server. The two have to be adjacent.
    EXPECT_EQ(*(disconnected + 1), CodexRequestEvent(Resolved{epoch, U1, "41"}));
}

TEST_F(CodexRequestWorkerTest, ADifferentConversationFromAResumeEndsTheConnection)
{
    server.on("thread/resume", [](FakeCodexServer::Peer& peer, const QJsonObject& request) {
        // Answers every resume with U2, so the resume of U1 gets a thread it did not ask for. The
        // id is compared before Connected is reported, which is why none is expected.
        peer.reply(request.value("id"), {{"thread", idleThread(U2)}});
    });
    startWorker({U1});
    ASSERT_TRUE(events.waitFor([&] { return events.of<Reset>().size() >= 2; }));
    EXPECT_EQ(events.of<Reset>()[1].message, "Codex controls reconnecting: Codex joined a different conversation.");
    EXPECT_TRUE(events.of<Connected>().empty());
}

// The server's refusal of one conversation's resume ends neither the connection nor the others; that one
// is tried again later on the same connection.
TEST_F(CodexRequestWorkerTest, ARefusedResumeDropsThatConversationOnly)
{
    // Shared and atomic because the handler keeps its own reference and may run on another thread
    // than the test.
    auto refusals = std::make_shared<std::atomic_int>(0);
    server.on("thread/resume", [refusals](FakeCodexServer::Peer& peer, const QJsonObject& request) {
        const QString id = request.value("params").toObject().value("threadId").toString();
        // fetch_add returns the old value, so the first resume of U1 sees 0 and is refused, and
        // the second sees 1 and succeeds. The id is tested first, so U2 does not touch the
        // counter, and two is the final count.
        if (id == U1 && refusals->fetch_add(1) == 0) {
            peer.fail(request.value("id"), "no rollout found for thread id " + id);
        } else {
            peer.reply(request.value("id"), {{"thread", idleThread(id)}});
        }
    });
    startWorker({U1, U2});
    ASSERT_TRUE(joined(U2));
    server.broadcast(serverRequest(7, U2));
    const auto request = received(1);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->threadID, U2);

    ASSERT_TRUE(joined(U1));
    EXPECT_EQ(refusals->load(), 2);
    EXPECT_EQ(server.connectionsAccepted(), 1);
    EXPECT_EQ(events.of<Reset>().size(), 1u) << "only the opening reset, no failure";
}

// A new conversation cannot be joined until its first message ("no rollout found"). Its listing then
// changes, and the join is tried again at once, not after the slower wait of a refused one (here longer
// than any test), so a request asked for with that first message reaches the user.
TEST_F(CodexRequestWorkerTest, ARefusedConversationIsTriedAgainOnceItsListingChanges)
{
    auto materialized = std::make_shared<std::atomic_bool>(false);
    auto refusals = std::make_shared<std::atomic_int>(0);
    server.on("thread/resume", [materialized, refusals](FakeCodexServer::Peer& peer, const QJsonObject& request) {
        const QString id = request.value("params").toObject().value("threadId").toString();
        if (id == U1 && !materialized->load()) {
            refusals->fetch_add(1);
            peer.fail(request.value("id"), "no rollout found for thread id " + id);
        } else {
            peer.reply(request.value("id"), {{"thread", idleThread(id)}});
        }
    });
    // Both waits are far longer than the 30 second bound of waitFor, so a timed retry cannot make
    // this test pass; only the changed listing can.
    startWorker({U1, U2}, {std::chrono::hours(1), std::chrono::hours(1)});
    ASSERT_TRUE(joined(U2));
    // Already true when reached: U1 comes before U2 in the join order, so its refusal was counted
    // before U2 was joined.
    ASSERT_TRUE(events.waitFor([&] { return refusals->load() == 1; }));

    // Has to be set before watch(), because the new listing triggers the retry at once. The other
    // way round, the retry could be refused again and then wait the full hour.
    materialized->store(true);
    worker->watch({{U1, "blocked\nRun the command"}, {U2, "idle"}});
    ASSERT_TRUE(joined(U1));
    EXPECT_EQ(refusals->load(), 1);
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

TEST_F(CodexRequestWorkerTest, RequestsOfJoinedConversationsOnlyAndOnce)
{
    // A request that arrives while the resume waits for its reply is taken.
    server.on("thread/resume", [](FakeCodexServer::Peer& peer, const QJsonObject& request) {
        const QString id = request.value("params").toObject().value("threadId").toString();
        // Sent ahead of the reply, so the worker reads the request while it is still waiting for
        // the resume's result.
        peer.send(serverRequest("during-" + id, id));
        peer.reply(request.value("id"), {{"thread", idleThread(id)}});
    });
    startWorker({U1});
    const auto during = received(1);
    ASSERT_TRUE(during);
    // The wire id is the id's JSON text, so a string keeps its quotes and cannot be confused with
    // a number.
    EXPECT_EQ(during->wireID, "\"during-" + U1.toUtf8() + "\"");
    ASSERT_TRUE(joined(U1));

    server.broadcast(serverRequest(7, U1) + serverRequest(7, U1) + serverRequest(8, U3) + serverRequest(9, U1));
    // The first of the three is the request from the resume, then 7, then 9. If the second 7 or
    // request 8 had been published, it would be third instead.
    const auto last = received(3);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->wireID, "9") << "the duplicate is published once, the other conversation's not at all";
    EXPECT_EQ(events.of<Received>().size(), 3u);
    const auto seven = events.of<Received>()[1];
    EXPECT_EQ(seven.request.wireID, "7");

    // Answered: exactly one response frame, holding only the id and the result.
    worker->reply(seven.request, R"({"decision":"accept"})");
    ASSERT_TRUE(events.waitFor([&] { return !events.of<Sent>().empty(); }));
    EXPECT_EQ(events.of<Sent>().front().key, seven.request.id());
    // Waited for separately, since Sent comes from the worker's side and does not show that the
    // server has read the frame yet.
    ASSERT_TRUE(server.waitFor([&] { return responses().size() == 1; }));
    EXPECT_EQ(responses().first(), QJsonObject({{"id", 7}, {"result", QJsonObject{{"decision", "accept"}}}}));
    // The raw payload is compared as well, which fixes the exact bytes and the order of the keys;
    // comparing parsed objects would not.
    QList<QByteArray> responseFrames;
    for (const auto& frame : server.frames()) {
        if (frame.payload.startsWith("{\"id\":7")) {
            responseFrames.append(frame.payload);
        }
    }
    EXPECT_EQ(responseFrames, QList<QByteArray>({R"({"id":7,"result":{"decision":"accept"}})"}));

    // A second answer, and one from an older connection, are refused and send nothing.
    CodexRequest older = seven.request;
    // Same wire id as request 7 but from another epoch, so it has a key of its own, and the second
    // failure must carry that key.
    older.epoch = QUuid::createUuid();
    worker->reply(seven.request, R"({"decision":"decline"})");
    worker->reply(older, R"({"decision":"decline"})");
    ASSERT_TRUE(events.waitFor([&] { return events.of<Failed>().size() == 2; }));
    for (const auto& failed : events.of<Failed>()) {
        EXPECT_EQ(failed.message, "This request has changed or was already answered. Nothing was sent.");
    }
    EXPECT_EQ(events.of<Failed>()[1].key, older.id());

    // The answer to request 9 is the next response: nothing ever answered request 8.
    worker->reply(*last, R"({"decision":"decline"})");
    ASSERT_TRUE(server.waitFor([&] { return responses().size() == 2; }));
    EXPECT_EQ(responses().last().value("id"), 9);
}

TEST_F(CodexRequestWorkerTest, ResolutionsByNoticeByTurnAndByClosing)
{
    startWorker({U1, U2});
    ASSERT_TRUE(joined(U2));
    const QUuid epoch = std::get<Reset>(events.all().front()).epoch;
    // Request 1 belongs to turn T1, 2 to T2 and 3 to no turn, so completing T1 may resolve the
    // first alone. U2 has a string id and a number, one to be resolved by a notice and one left
    // for the closing.
    server.broadcast(serverRequest(1, U1, {{"turnId", "T1"}}) + serverRequest(2, U1, {{"turnId", "T2"}})
                     + serverRequest(3, U1) + serverRequest("a/b", U2) + serverRequest(4, U2));
    ASSERT_TRUE(received(5));

    // In order: T1 ends and resolves request 1; the notice for "a/b" under U1 matches nothing,
    // under U2 it does; the file change is reported although U3 is not joined; the reasoning item
    // is ignored; closing U2 gives Disconnected and then resolves request 4.
    server.broadcast(wireNotification("turn/completed", {{"threadId", U1}, {"turn", QJsonObject{{"id", "T1"}}}})
                     + wireNotification("serverRequest/resolved", {{"threadId", U1}, {"requestId", "a/b"}})
                     + wireNotification("serverRequest/resolved", {{"threadId", U2}, {"requestId", "a/b"}})
                     + wireNotification("item/completed", {{"threadId", U3}, {"item", QJsonObject{{"id", "f1"}, {"type", "fileChange"}}}})
                     + wireNotification("item/started", {{"threadId", U1}, {"item", QJsonObject{{"id", "r1"}, {"type", "reasoning"}}}})
                     + wireNotification("thread/closed", {{"threadId", U2}}));
    // The third resolution comes from the last message, so by then the whole broadcast has been
    // handled.
    ASSERT_TRUE(events.waitFor([&] { return events.of<Resolved>().size() == 3; }));
    const auto all = events.all();
    // Starts at the first resolution to skip the joins and arrivals. From there the comparison is
    // exact, so an unexpected event in between would fail it.
    std::vector<CodexRequestEvent> after(std::find_if(all.cbegin(), all.cend(),
                                                      [](const auto& event) { return std::holds_alternative<Resolved>(event); }),
                                         all.cend());
    EXPECT_EQ(after, (std::vector<CodexRequestEvent>{
                         Resolved{epoch, U1, "1"},
                         Resolved{epoch, U2, "\"a\\/b\""},
                         Item{epoch, U3, "f1", R"({"id":"f1","type":"fileChange"})"},
                         Disconnected{epoch, U2},
                         Resolved{epoch, U2, "4"},
                     }));
}

TEST_F(CodexRequestWorkerTest, PendingRequestsAreBounded)
{
    startWorker({U1});
    ASSERT_TRUE(joined(U1));
    QByteArray flood;
    // The bound is inclusive and ids start at 0, so one request more than the limit is sent. With
    // a limit of 3 that would be ids 0 to 3, four requests, of which three are reported.
    for (int id = 0; id <= CodexRequestWorker::pendingLimit; ++id) {
        flood += serverRequest(id, U1);
    }
    // An item notice after the flood marks the point where every request of it has been read.
    flood += wireNotification("item/completed", {{"threadId", U1}, {"item", QJsonObject{{"id", "end"}, {"type", "fileChange"}}}});
    server.broadcast(flood);
    // Looks for the marker by its id because joining U1 already reported an Item, the command from
    // its newest turn.
    ASSERT_TRUE(events.waitFor([&] {
        const auto items = events.of<Item>();
        return std::any_of(items.cbegin(), items.cend(), [](const Item& item) { return item.itemID == "end"; });
    }));
    EXPECT_EQ(events.of<Received>().size(), static_cast<std::size_t>(CodexRequestWorker::pendingLimit));
}

} // namespace
