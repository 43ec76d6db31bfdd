/*
 * Pins how raw JSON replies from Herdr become typed results, and how an agent derives its identity
 * and command arguments. The session, output and agent readers share one envelope: a nested result
 * object is unwrapped, and the message of an error object becomes the failure. A reply of the
 * wrong shape gives a fixed user sentence, and one bad record fails a whole list instead of being
 * dropped. Parsed agents are compared as whole values, so a field filled by mistake counts as a
 * mismatch too. The tests share no mutable state and can run in any order.
 */
#include "model/HerdrProtocol.h"

#include <gtest/gtest.h>

namespace {

// Spelled out again here, so a change of wording in the parser fails these tests.
const QString unsupportedResponse = QStringLiteral("Herdr returned an unsupported response.");
const QString unsupportedOutput = QStringLiteral("This Herdr version has an unsupported output format.");
const QString unsupportedAgents =
    QStringLiteral("This Herdr version has an unsupported agent-list format. Check its CLI/API version.");
const QString badPane = QStringLiteral("Herdr returned a missing or duplicate pane identifier.");

// An unexpected success turns into a marker that matches no expected sentence, so EXPECT_EQ prints
// a readable mismatch and error() is not called on a success.
template <typename T>
QString errorOf(const Result<T>& result)
{
    return result ? QStringLiteral("<succeeded>") : result.error();
}

// Fields other than session and pane keep their defaults. Comparing such an agent with a parsed
// one therefore also shows that the parser left the remaining fields alone.
HerdrAgent localAgent(const QString& session, const QString& pane)
{
    HerdrAgent agent;
    agent.session = session;
    agent.paneID = pane;
    return agent;
}

} // namespace

TEST(HerdrProtocol, FailureIsTheUserSentence)
{
    const Failure failure = HerdrProtocol::failure("Something went wrong.");
    // Equality takes in the domain and the number as well, while description() gives back the bare
    // sentence with no prefix.
    EXPECT_EQ(failure, (Failure{"Skelbrune.Herdr", 1, "Something went wrong."}));
    EXPECT_EQ(failure.description(), "Something went wrong.");
}

TEST(HerdrProtocol, ResultEnvelope)
{
    // Only an object under "result" is unwrapped; with text there, the whole reply is the payload.
    // An "error" object wins even when a usable result sits beside it, but an "error" that is
    // plain text is ignored. An error object without a string message gets the general sentence.
    const struct {
        QByteArray reply;
        QString failure;  // empty: succeeds
        QJsonObject payload;
    } cases[] = {
        {R"({"result":{"a":1},"b":2})", "", QJsonObject{{"a", 1}}},
        {R"({"b":2})", "", QJsonObject{{"b", 2}}},
        {R"({"result":"text","b":2})", "", QJsonObject{{"result", "text"}, {"b", 2}}},
        {R"({"error":"text","result":{"a":1}})", "", QJsonObject{{"a", 1}}},
        {R"({"error":{"message":"No such session."},"result":{"a":1}})", "No such session.", {}},
        {R"({"error":{}})", "Herdr request failed.", {}},
        {R"({"error":{"message":5}})", "Herdr request failed.", {}},
        {R"([{"a":1}])", unsupportedResponse, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        const Result<QJsonObject> result = HerdrProtocol::result(c.reply);
        if (c.failure.isEmpty()) {
            // Stops here on failure, because the dereference below needs a successful result.
            ASSERT_TRUE(result) << result.error().toStdString();
            EXPECT_EQ(*result, c.payload);
        } else {
            EXPECT_EQ(errorOf(result), c.failure);
            EXPECT_EQ(result.failure().domain, "Skelbrune.Herdr");
        }
    }
}

TEST(HerdrProtocol, UnparsableRepliesFailWithTheParseError)
{
    // Bare values such as 42 are refused while parsing, like empty, cut-off or trailing input. A
    // top-level array does parse, which is why ResultEnvelope expects the unsupported-response
    // sentence for it instead.
    for (const QByteArray& reply : {QByteArray(), QByteArray("42"), QByteArray("\"text\""), QByteArray("{\"a\":"),
                                   QByteArray("{} trailing")}) {
        SCOPED_TRACE(reply.toStdString());
        const Result<QJsonObject> result = HerdrProtocol::result(reply);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.failure().domain, "QJsonParseError");
        EXPECT_FALSE(result.error().isEmpty());
    }
}

TEST(HerdrProtocol, Sessions)
{
    // Four records give two names: the second "b" collapses into the first, "c" is not running,
    // and the rest comes back sorted although "b" was sent first.
    const QByteArray four = R"({"sessions":[{"name":"b","running":true},{"name":"a","running":true},)"
                            R"({"name":"b","running":true},{"name":"c","running":false}]})";
    const Result<QStringList> names = HerdrProtocol::sessions(four);
    ASSERT_TRUE(names) << names.error().toStdString();
    EXPECT_EQ(*names, (QStringList{"a", "b"}));

    const QString invalid = QStringLiteral("Invalid Herdr session record.");
    const QString unsupported = QStringLiteral("Unsupported Herdr session-list format.");
    // Records are checked before stopped sessions are filtered out, so "-x" fails the list even
    // though it is not running. A malformed object gives the record sentence; an element that is
    // no object, or a missing list, gives the format sentence.
    const struct {
        QByteArray reply;
        QString failure;
    } failing[] = {
        {R"({"sessions":[{"name":"b","running":true},{"name":"-x","running":false}]})", invalid},
        {R"({"sessions":[{"name":"","running":true}]})", invalid},
        {R"({"sessions":[{"name":7,"running":true}]})", invalid},
        {R"({"sessions":[{"name":"a","running":"yes"}]})", invalid},
        {R"({"sessions":[{"name":"a"}]})", invalid},
        {R"({"sessions":[{}]})", invalid},
        {R"({"sessions":[{"name":"a","running":true},"b"]})", unsupported},
        {R"({"sessions":{"name":"a","running":true}})", unsupported},
        {R"({"result":{}})", unsupported},
        {R"({"error":{"message":"Server not running."}})", "Server not running."},
    };
    for (const auto& c : failing) {
        EXPECT_EQ(errorOf(HerdrProtocol::sessions(c.reply)), c.failure) << c.reply.toStdString();
    }
    // No sessions is a valid answer and must not be confused with a missing list, which fails
    // above.
    const Result<QStringList> wrapped = HerdrProtocol::sessions(R"({"result":{"sessions":[]}})");
    ASSERT_TRUE(wrapped);
    EXPECT_TRUE(wrapped->isEmpty());
}

TEST(HerdrProtocol, Output)
{
    // An object under "read" replaces the outer reply as the place to look; any other "read" value
    // is ignored. A key counts once it holds a string, even an empty one, so an empty "text" still
    // beats "content" while a numeric "text" is skipped. "lines" comes after "output", is joined
    // with newlines and must hold strings only: ["a","b"] gives a, newline, b, but ["a",1] fails.
    const struct {
        QByteArray reply;
        QString text;  // used when failure is empty
        QString failure;
    } cases[] = {
        {R"({"result":{"read":{"lines":["a","b"]}}})", "a\nb", ""},
        {R"({"text":5,"content":"shown"})", "shown", ""},
        {R"({"output":"o","lines":["x"]})", "o", ""},
        {R"({"read":{"content":"inner"},"text":"outer"})", "inner", ""},
        {R"({"read":"not an object","text":"outer"})", "outer", ""},
        {R"({"text":"","content":"later"})", "", ""},
        {R"({"lines":[]})", "", ""},
        {R"({"lines":"a"})", "", unsupportedOutput},
        {R"({"lines":["a",1]})", "", unsupportedOutput},
        {R"({"text":5})", "", unsupportedOutput},
        {R"({"error":{"message":"Pane is gone."}})", "", "Pane is gone."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        const Result<QString> text = HerdrProtocol::output(c.reply);
        // The failure column decides, since an empty text is also a legitimate successful output.
        if (c.failure.isEmpty()) {
            ASSERT_TRUE(text) << text.error().toStdString();
            EXPECT_EQ(*text, c.text);
        } else {
            EXPECT_EQ(errorOf(text), c.failure);
        }
    }
}

TEST(HerdrProtocol, IdentifiersThatMayGoOnACommandLine)
{
    EXPECT_TRUE(HerdrProtocol::isSafeIdentifier("default"));
    // A hyphen matters only in first place, where a command would read the argument as an option.
    // The session and agent readers refuse such names as well, as "-x" and "-1" show in their
    // tests.
    EXPECT_TRUE(HerdrProtocol::isSafeIdentifier("a-b"));
    EXPECT_FALSE(HerdrProtocol::isSafeIdentifier(""));
    EXPECT_FALSE(HerdrProtocol::isSafeIdentifier("-1"));
    EXPECT_FALSE(HerdrProtocol::isSafeIdentifier("--machine"));
}

TEST(HerdrProtocol, AgentsReadPaneThenEntry)
{
    // Each entry drives a different fallback: a full pane object competing with its entry, no pane
    // at all, a pane that is not an object, a pane with gaps, and a pane whose values have the
    // wrong types.
    const QByteArray reply = R"({"result":{"agents":[
        {"pane":{"pane_id":"p1","presentation":{"title":"Shown"},"title":"pane title","agent":"claude",
                 "agent_status":"working","foreground_cwd":"/src","cwd":"/other","terminal_id":"t1",
                 "agent_session":{"value":"/x/s.jsonl","kind":"path"}},
         "name":"entry name","agent":"codex","agent_status":"idle","status":"done","pane_id":"ignored",
         "agent_session":{"value":"entry","kind":"id"}},
        {"pane_id":"p2","title":"own title","agent":"codex","agent_status":"blocked","cwd":"/work",
         "terminal_id":"t2","agent_session":{"value":"abc","kind":"id"}},
        {"pane":"not an object","pane_id":"p3","status":"done","workspace_id":"w1","terminal_title_stripped":"tty"},
        {"pane":{"pane_id":"p4","presentation":"flat","agent_session":"flat"},"name":"entry name",
         "terminal_id":"entry terminal","cwd":"/entry","agent_session":{"value":"from entry","kind":"id"}},
        {"pane":{"pane_id":"p5","title":3,"agent":false,"agent_status":null}}
    ]}})";

    const Result<QList<HerdrAgent>> read = HerdrProtocol::agents(reply, "default", std::nullopt);
    ASSERT_TRUE(read) << read.error().toStdString();
    const QList<HerdrAgent>& agents = *read;
    // Must stop on a wrong count, because the checks below index the list directly and rely on
    // reply order.
    ASSERT_EQ(agents.size(), 5);

    // The pane beats the entry for agent, status and session reference. Inside the pane, the
    // presentation title beats "title" and foreground_cwd beats cwd.
    HerdrAgent first = localAgent("default", "p1");
    first.title = "Shown";
    first.provider = "claude";
    first.state = "working";
    first.context = "/src";
    first.terminalID = "t1";
    first.transcriptReference = "/x/s.jsonl";
    first.transcriptKind = "path";
    EXPECT_EQ(agents[0], first);

    // Without a pane object the entry itself is read as the pane, so its own cwd and terminal_id
    // are used.
    HerdrAgent second = localAgent("default", "p2");
    second.title = "own title";
    second.provider = "codex";
    second.state = "blocked";
    second.context = "/work";
    second.terminalID = "t2";
    second.transcriptReference = "abc";
    second.transcriptKind = "id";
    EXPECT_EQ(agents[1], second);

    // The text under "pane" is ignored and the entry is read. With the preferred keys absent, the
    // title comes from the terminal title, the state from "status" and the context from the
    // workspace id.
    HerdrAgent third = localAgent("default", "p3");
    third.title = "tty";
    third.provider = "Agent";
    third.state = "done";
    third.context = "w1";
    EXPECT_EQ(agents[2], third);

    // Presentation, folders and terminal id come from the pane object only; the session may fall back.
    HerdrAgent fourth = localAgent("default", "p4");
    fourth.title = "entry name";
    fourth.provider = "Agent";
    fourth.state = "unknown";
    fourth.context = "Local session";
    fourth.transcriptReference = "from entry";
    fourth.transcriptKind = "id";
    EXPECT_EQ(agents[3], fourth);

    // Wrongly typed values count as absent. The last resorts are then the pane id as title and
    // fixed words for the other three.
    HerdrAgent fifth = localAgent("default", "p5");
    fifth.title = "p5";
    fifth.provider = "Agent";
    fifth.state = "unknown";
    fifth.context = "Local session";
    EXPECT_EQ(agents[4], fifth);
}

TEST(HerdrProtocol, AgentsOnAMachineCarryIt)
{
    const HerdrMachine machine{"m1", "Mini", "mini", "default", true};
    const Result<QList<HerdrAgent>> read = HerdrProtocol::agents(R"({"agents":[{"pane_id":"3"}]})", "default", machine);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1);
    EXPECT_EQ(read->first().machine, machine);
    // Reads as "machine" plus 2:m1, "host" plus 4:mini, then 7:default and the bare pane 3.
    EXPECT_EQ(read->first().id(), "machine2:m1host4:mini7:default3");
}

TEST(HerdrProtocol, AgentsFailAsAWhole)
{
    // Pane ids must be unique across both layouts, so a flat "1" and a nested "1" collide. A pane
    // object without an id is not rescued by the entry's pane_id, although the entry may supply a
    // name or session.
    const struct {
        QByteArray reply;
        QString failure;
    } cases[] = {
        {R"({"agents":[{"pane_id":"1"},{"pane_id":"1"}]})", badPane},
        {R"({"agents":[{"pane_id":"1"},{"pane":{"pane_id":"1"}}]})", badPane},
        {R"({"agents":[{"pane_id":"1"},{"pane_id":"-1"}]})", badPane},
        {R"({"agents":[{"pane_id":-1}]})", badPane},
        {R"({"agents":[{"pane_id":""}]})", badPane},
        {R"({"agents":[{"pane":{"title":"x"},"pane_id":"1"}]})", badPane},
        {R"({"agents":[{"title":"x"}]})", badPane},
        {R"({"agents":["a","b"]})", unsupportedAgents},
        {R"({"agents":{"pane_id":"1"}})", unsupportedAgents},
        {R"({"result":{}})", unsupportedAgents},
        {R"({"error":{"message":"Unknown session."}})", "Unknown session."},
        {R"([])", unsupportedResponse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf(HerdrProtocol::agents(c.reply, "default", std::nullopt)), c.failure) << c.reply.toStdString();
    }
    const Result<QList<HerdrAgent>> none = HerdrProtocol::agents(R"({"agents":[]})", "default", std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
}

TEST(HerdrAgent, IdentityCountsUtf8Bytes)
{
    // Lengths count UTF-8 bytes, not characters: "café" has four characters but takes 5 bytes, and
    // "ü@h" takes 4. The pane needs no prefix because it comes last. Without prefixes, "ab" with
    // "c" and "a" with "bc" would both read "abc"; with them they become 2:abc and 1:abc.
    const struct {
        std::optional<HerdrMachine> machine;
        QString session;
        QString pane;
        QString id;
    } cases[] = {
        {std::nullopt, "default", "3", "7:default3"},
        {std::nullopt, "café", "1", "5:café1"},
        {std::nullopt, "codex-live", "T", "10:codex-liveT"},
        {std::nullopt, "external", "42", "8:external42"},
        {std::nullopt, "", "", "0:"},
        {HerdrMachine{"m1", "", "mini", "default", true}, "default", "3", "machine2:m1host4:mini7:default3"},
        {HerdrMachine{"é", "", "ü@h", "s", true}, "s", "p", "machine2:éhost4:ü@h1:sp"},
    };
    for (const auto& c : cases) {
        HerdrAgent agent = localAgent(c.session, c.pane);
        agent.machine = c.machine;
        EXPECT_EQ(agent.id(), c.id);
    }
    // The length prefixes keep different splits apart.
    EXPECT_NE(localAgent("ab", "c").id(), localAgent("a", "bc").id());
}

TEST(HerdrAgent, DerivedProperties)
{
    HerdrAgent live = localAgent("codex-live", "thread");
    EXPECT_TRUE(live.isCodexLive());
    EXPECT_EQ(live.commandPrefix(), (QStringList{"--session", "codex-live"}));
    EXPECT_FALSE(live.isRemote());
    EXPECT_FALSE(live.isExternal());

    HerdrAgent remote = live;
    // Only the machine is added, yet the agent stops counting as Codex live, and its prefix names
    // the machine id in place of the session.
    remote.machine = HerdrMachine{"m1", "Mini", "mini", "codex-live", true};
    EXPECT_FALSE(remote.isCodexLive());
    EXPECT_TRUE(remote.isRemote());
    EXPECT_EQ(remote.commandPrefix(), (QStringList{"--machine", "m1"}));

    HerdrAgent outside = localAgent("external", "9");
    outside.externalProcess = ExternalProcess{9, 1, "", "/usr/bin/claude", "pts/1", std::nullopt, 1000};
    EXPECT_TRUE(outside.isExternal());

    HerdrAgent later = outside;
    // A changed time alone makes two agents unequal, so code that compares agents sees it as a
    // change.
    later.since = QDateTime::fromSecsSinceEpoch(1);
    EXPECT_NE(later, outside);
}
