/*
 * Checks how HerdrClientRun::run turns a child process's output, exit code, time-out, cancellation
 * or failed launch into a Result. A test scripts FakeHerdr's answer for a command line; runs go
 * through runToEnd unless the test has to act midway. The fake is a real process, so the tests
 * that step a manual clock or cancel keep the pending task and first wait for the fake's log to
 * show the call. Failures of a started run share one domain and code, cancellation aside, while a
 * failed launch carries the system's error number.
 */
#include "hub/CommandLineTools.h"
#include "hub/HerdrClient.h"
#include "hub/HerdrClientRun.h"
#include "platform/ProcessRunner.h"

#include "support/AwaitTask.h"
#include "support/FakeHerdr.h"
#include "support/JsonText.h"
#include "support/ManualClock.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

const QString generic = QStringLiteral("Herdr request failed. Check the selected session and installed CLI version.");
const QString sizeLimit = QStringLiteral("Herdr response exceeded the local size limit.");

struct Expected {
    bool ok = true;
    QByteArray output;
    QString failure;
};

Expected success(QByteArray output) { return {true, std::move(output), {}}; }
Expected failure(QString message) { return {false, {}, std::move(message)}; }

// A run that does not complete becomes a failure of domain test and code 0, which expectResult
// does not accept for a success or a failure.
Result<QByteArray> runToEnd(const QString& program, const QStringList& arguments,
                            platform::Millis timeout = std::chrono::seconds(8))
{
    std::optional<Result<QByteArray>> result = AwaitTask::result(HerdrClientRun::run(program, arguments, timeout));
    if (!result) {
        return Failure{QStringLiteral("test"), 0, QStringLiteral("the run did not complete")};
    }
    return std::move(*result);
}

void expectResult(const Result<QByteArray>& result, const Expected& expected, const char* what)
{
    // Returns here on a mismatch, so that neither the value of a failure nor the error of a
    // success is read below.
    ASSERT_EQ(result.ok(), expected.ok) << what << ": " << (result.ok() ? "" : result.error().toStdString());
    if (expected.ok) {
        // The size has its own check and the bytes are compared inside EXPECT_TRUE, so a mismatch
        // in the 8,000,000-byte case does not print them.
        EXPECT_EQ(result.value().size(), expected.output.size()) << what;
        EXPECT_TRUE(result.value() == expected.output) << what;
    } else {
        EXPECT_EQ(result.error(), expected.failure) << what;
        EXPECT_EQ(result.failure().domain, "Skelbrune.Herdr") << what;
        EXPECT_EQ(result.failure().code, 1) << what;
    }
}

} // namespace

TEST(HerdrClientRun, RepliesAndFailures)
{
    // The exit code decides: an error object counts only after a non-zero exit, and its message
    // must be a text inside that object, or the generic sentence is used. In the scenarios a text
    // is written as it stands, an object gets a line end, and the error key alone makes the fake
    // exit non-zero. 8,000,000 bytes pass and 8,000,001 fail, with the size message even if the
    // child then hangs.
    const struct {
        const char* what;
        const char* response;
        Expected expected;
    } cases[] = {
        {"exit 0 returns the output unchanged", R"({"stdout":{"result":{"sessions":[]}}})",
         success("{\"result\":{\"sessions\":[]}}\n")},
        {"exit 0 with no output", "{}", success("")},
        {"exit 0 with an error object is still a success", R"({"error":"Session not found.","exit":0})",
         success("{\"error\":{\"message\":\"Session not found.\"}}\n")},
        {"standard output and error in one stream", R"({"stdout":"out ","stderr":"err"})", success("out err")},
        {"non-zero exit shows the error message", R"({"error":"Session not found."})", failure("Session not found.")},
        {"error that is a text", R"({"stdout":{"error":"Session not found."},"exit":1})", failure(generic)},
        {"error object without a message", R"({"stdout":{"error":{"code":4}},"exit":1})", failure(generic)},
        {"message that is not a text", R"({"stdout":{"error":{"message":4}},"exit":1})", failure(generic)},
        {"plain text", R"({"stdout":"usage: herdr ...","exit":2})", failure(generic)},
        {"exactly the size limit", R"({"repeat":8000000})", success(QByteArray(8'000'000, 'x'))},
        {"one byte over the size limit", R"({"repeat":8000001})", failure(sizeLimit)},
        {"over the size limit, then hanging", R"({"repeat":8000001,"hang":true})", failure(sizeLimit)},
    };
    FakeHerdr fake;
    for (const auto& c : cases) {
        fake.setScenario(QJsonObject{{"case", jsonObject(c.response)}});
        expectResult(runToEnd(fake.program(), {"case"}), c.expected, c.what);
    }
}

// Real time-outs: each of these must end shortly after its time-out whatever the child does.
TEST(HerdrClientRun, TimeOutEndsTheRun)
{
    // A grandchild inherits the output, so the stream stays open after the child has exited;
    // waiting for its end alone would not finish. The text partial, though printed, does not turn
    // the time-out into a success.
    const struct {
        const char* what;
        const char* response;
    } cases[] = {
        {"hangs silently", R"({"hang":true})"},
        {"ignores SIGTERM", R"({"hang":true,"ignoreTerm":true})"},
        {"exits but a grandchild keeps the output open", R"({"stdout":"partial","grandchild":true})"},
        {"ignores SIGTERM and has a grandchild", R"({"hang":true,"ignoreTerm":true,"grandchild":true})"},
    };
    FakeHerdr fake;
    for (const auto& c : cases) {
        fake.setScenario(QJsonObject{{"case", jsonObject(c.response)}});
        expectResult(runToEnd(fake.program(), {"case"}, platform::Millis(300)), failure(generic), c.what);
    }
}

TEST(HerdrClientRun, TimeOutShowsAnErrorPrintedBefore)
{
    ManualClock clock;
    FakeHerdr fake;
    fake.setScenario(QJsonObject{{"case", jsonObject(R"({"error":"Still waiting for the session.","hang":true})")}});
    // Tasks start at once: the run is under way before anything awaits it.
    QCoro::Task<Result<QByteArray>> pending = HerdrClientRun::run(fake.program(), {"case"}, std::chrono::seconds(8));
    // The time-out fires as soon as the clock is advanced, so the child must be running by then to
    // have printed its message.
    ASSERT_TRUE(fake.waitForCalls(1));
    clock.advance(std::chrono::seconds(8));
    const std::optional<Result<QByteArray>> result = AwaitTask::result(std::move(pending));
    ASSERT_TRUE(result.has_value());
    expectResult(*result, failure("Still waiting for the session."), "error printed before the time-out");
    clock.advance(platform::ProcessRunner::gracePeriod);
}

// A run called off while it waits fails as any cancelled work does, with the sentence a failed request has:
// the reply's message where it printed one before, else the generic sentence.
TEST(HerdrClientRun, ACancelledRunFailsAsCancelled)
{
    const struct {
        const char* what;
        const char* response;
        QString sentence;
    } cases[] = {
        {"nothing printed", R"({"hang":true})", generic},
        {"an error printed before", R"({"error":"Still waiting for the session.","hang":true})",
         "Still waiting for the session."},
    };
    FakeHerdr fake;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake.setScenario(QJsonObject{{"case", jsonObject(c.response)}});
        // The log grows over the rows, so the number to wait for is counted from here: 0 plus 1,
        // then 1 plus 1.
        const int calls = fake.calls().size();
        const platform::CancelToken cancel = platform::Cancellation::create();
        QCoro::Task<Result<QByteArray>> pending =
            HerdrClientRun::run(fake.program(), {"case"}, std::chrono::seconds(8), cancel);
        ASSERT_TRUE(fake.waitForCalls(calls + 1));
        cancel->cancel();
        const std::optional<Result<QByteArray>> result = AwaitTask::result(std::move(pending));
        ASSERT_TRUE(result && !result->ok());
        // Compares the failure as a whole, because a timed-out run can carry the same sentence.
        EXPECT_EQ(result->failure(), cancelledFailure(c.sentence));
    }
}

TEST(HerdrClientRun, ChildEnvironmentArgumentsAndInput)
{
    ScopedEnvironment environment;
    environment.set("PATH", QStringLiteral("/usr/bin:relative::/bin"));
    environment.set("HERDR_SOCKET_PATH", QStringLiteral("/tmp/elsewhere.sock"));
    // The bare prefix is itself removed, while HERDR without the underscore and the lower-case
    // herdr_x stay: a name goes if it begins with exactly these six characters.
    environment.set("HERDR_", QStringLiteral("bare prefix"));
    environment.set("HERDR", QStringLiteral("stays"));
    environment.set("herdr_x", QStringLiteral("stays"));
    environment.set("OPENAI_API_KEY", QStringLiteral("stays"));
    FakeHerdr fake;
    fake.setScenario(QJsonObject{{"*", QJsonObject{}}});
    // A shell would split, expand or drop some of these. They must arrive unchanged as six
    // separate arguments, the empty last one included.
    const QStringList arguments{"--session", "main agent", "$HOME", "a;b", "*", ""};

    expectResult(runToEnd(fake.program(), arguments), success(""), "plain run");

    const QList<QJsonObject> calls = fake.calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0]["arguments"].toArray(), QJsonArray::fromStringList(arguments));
    EXPECT_EQ(calls[0]["stdin"].toString(), "/dev/null");
    const QJsonObject child = calls[0]["environment"].toObject();
    // Compared with searchPath() under the same environment, not with the PATH set above, which
    // holds a relative and an empty entry.
    EXPECT_EQ(child["PATH"].toString(), CommandLineTools::searchPath());
    for (const QString& name : child.keys()) {
        EXPECT_FALSE(name.startsWith("HERDR_")) << name.toStdString();
    }
    EXPECT_EQ(child["HERDR"].toString(), "stays");
    EXPECT_EQ(child["herdr_x"].toString(), "stays");
    EXPECT_EQ(child["OPENAI_API_KEY"].toString(), "stays");
    EXPECT_EQ(child["HOME"].toString(), TestEnvironment::home());
}

TEST(HerdrClientRun, LaunchFailureGivesTheSystemError)
{
    const QString plainFile = TestEnvironment::writeFile(TestEnvironment::path("bin/herdr"), "#!/bin/sh\n");
    // Without execute permission the system refuses the file with EACCES, as it does a folder; a
    // path that does not exist gives ENOENT.
    QFile::setPermissions(plainFile, QFile::ReadOwner | QFile::WriteOwner);
    const QString folder = TestEnvironment::path("bin");
    const struct {
        QString program;
        int error;
    } cases[] = {
        {TestEnvironment::path("missing/herdr"), ENOENT},
        {plainFile, EACCES},
        {folder, EACCES},
    };
    for (const auto& c : cases) {
        const Result<QByteArray> result = runToEnd(c.program, {"session", "list", "--json"});
        ASSERT_FALSE(result.ok()) << c.program.toStdString();
        const QString expected = QStringLiteral("The program “%1” could not be started: %2.");
        // The two-argument form of arg fills both places in one pass, so a percent sign in the
        // path is not taken for a place marker.
        EXPECT_EQ(result.error(), expected.arg(c.program, qt_error_string(c.error)));
        EXPECT_EQ(result.failure().code, c.error);
    }
}

TEST(HerdrClientRun, FakeAnswersASequenceInTurn)
{
    FakeHerdr fake;
    // Keys are the arguments joined by spaces. Each call is a new process, so the place in the
    // sequence has to be kept outside it, and the last reply repeats once the list is used up.
    fake.setScenario(QJsonObject{
        {"--session main agent list",
         jsonObject(R"({"sequence":[{"stdout":"first"},{"stdout":"second"},{"error":"gone"}]})")},
    });
    const QStringList arguments{"--session", "main", "agent", "list"};
    expectResult(runToEnd(fake.program(), arguments), success("first"), "first call");
    expectResult(runToEnd(fake.program(), arguments), success("second"), "second call");
    expectResult(runToEnd(fake.program(), arguments), failure("gone"), "third call");
    expectResult(runToEnd(fake.program(), arguments), failure("gone"), "the last repeats");
    // A command line without an entry is answered with an error that names it, so a gap in a
    // scenario shows itself in the failure text.
    expectResult(runToEnd(fake.program(), {"session", "list", "--json"}),
                 failure("fake-herdr has no reply for: session list --json"), "unknown command line");
}
