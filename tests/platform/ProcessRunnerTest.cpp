/*
 * Runs real child processes and checks what is reported about them, when, and what is left
 * running. Most tests hold a started runner in Watched, which counts its finished signals and sees
 * it delete itself; others await ProcessRunner::run(), or runProgram(), which turns a failed run
 * into a sentence. Where a time-out or grace period matters, a ManualClock is made before the run
 * and advanced by hand, after the child has shown that it is up. Waiting on real processes keeps
 * the event loop turning, because completions arrive through it.
 */
#include "platform/ProcessRunner.h"
#include "platform/Spawn.h"

#include "support/AwaitTask.h"
#include "support/FakeHerdr.h"
#include "support/JsonText.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <type_traits>

#include <sys/stat.h>

using platform::ProcessOutcome;
using platform::ProcessRequest;
using platform::ProcessResult;
using platform::ProcessRunner;

namespace {

// In milliseconds, and only an upper bound: the waits return as soon as their condition holds.
constexpr int runnerBound = 60'000;

// Watches one runner: counts its completions and notices when it has deleted itself.
struct Watched {
    // The runner owns itself. QPointer turns null when the object is destroyed, which is how its
    // release is noticed without keeping it alive.
    QPointer<ProcessRunner> runner;
    int completions = 0;
    ProcessResult result;

    // The runner is already started when the body connects to it. That loses nothing only because
    // finished is emitted from the event loop and not from within start().
    explicit Watched(ProcessRequest request) : runner(ProcessRunner::start(std::move(request)))
    {
        // The lambda keeps `this`, so a Watched must stay at its address until its runner has
        // finished.
        QObject::connect(runner, &ProcessRunner::finished, [this](const ProcessResult& finished) {
            ++completions;
            result = finished;
        });
    }
    [[nodiscard]] bool waitForCompletion() { return QTest::qWaitFor([&] { return completions > 0; }, runnerBound); }
    // Release is a separate event from completion and may come later, so a test that waits for it
    // can also see whether finished was emitted a second time.
    [[nodiscard]] bool waitForRelease() { return QTest::qWaitFor([&] { return runner.isNull(); }, runnerBound); }
};

ProcessRequest request(const QString& program, const QStringList& arguments = {})
{
    // Sixty seconds is far more than these programs need; tests about time-outs set their own
    // value on the returned request.
    return ProcessRequest(program, arguments, QProcessEnvironment::systemEnvironment(), std::chrono::seconds(60)); }

// Gone, or a zombie nobody has reaped yet: either way no longer running.
bool hasEnded(qint64 pid)
{
    // The kernel drops this entry once a process has been reaped, so failing to open it counts as
    // ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    // The line reads "pid (name) state ...". The name may itself hold spaces and brackets, so the
    // last ')' is the one to search for; two characters on, past the space, stands the state
    // letter. For "12 (a) b) Z 1" that gives "Z".
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// The request and token are taken by value because the coroutine's frame must own them once it
// suspends and the caller goes on. `result` is only pointed to and has to outlive the run.
QCoro::Task<> awaitInto(ProcessRequest request, platform::CancelToken cancel, std::optional<ProcessResult>* result)
{
    *result = co_await ProcessRunner::run(std::move(request), std::move(cancel));
}

} // namespace

TEST(ProcessRunner, OutcomesCompleteOnceAndRelease)
{
    FakeHerdr fake;
    fake.setScenario(QJsonObject{
        {"ok", jsonObject(R"({"stdout":"done"})")},
        {"fails", jsonObject(R"({"stdout":"bad","exit":3})")},
    });
    // The exit code depends on the outcome: the program's own status after an exit, the signal's
    // number after a crash, and -1 when nothing was started.
    const struct {
        const char* what;
        ProcessRequest request;
        ProcessOutcome outcome;
        int exitCode;
        QByteArray output;
    } cases[] = {
        {"success", request(fake.program(), {"ok"}), ProcessOutcome::succeeded, 0, "done"},
        {"non-zero exit", request(fake.program(), {"fails"}), ProcessOutcome::nonZeroExit, 3, "bad"},
        {"ended by a signal", request("/bin/sh", {"-c", "printf gone; kill -KILL $$"}), ProcessOutcome::crashed,
         SIGKILL, "gone"},
        // Its exit comes after its output has ended: the run still waits for it and reads its status.
        {"output closed before the exit", request("/bin/sh", {"-c", "printf early; exec >&- 2>&-; sleep 1; exit 4"}),
         ProcessOutcome::nonZeroExit, 4, "early"},
        {"missing program", request(TestEnvironment::path("missing")), ProcessOutcome::failedToStart, -1, ""},
    };
    for (const auto& c : cases) {
        Watched watched(c.request);
        EXPECT_EQ(watched.completions, 0) << c.what << ": completion must come from the event loop";
        // Waiting for the release, not just the completion, makes the count below final: a runner
        // that is gone cannot emit again.
        ASSERT_TRUE(watched.waitForRelease()) << c.what;
        EXPECT_EQ(watched.completions, 1) << c.what;
        EXPECT_EQ(watched.result.outcome, c.outcome) << c.what;
        EXPECT_EQ(watched.result.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(watched.result.output, c.output) << c.what;
    }
}

TEST(ProcessRunner, EmptyEnvironmentAndNullInput)
{
    ProcessRequest bare = request("/bin/sh", {"-c", "env; readlink /proc/self/fd/0"});
    // An empty environment means exactly that for the child; it is not a request to inherit the
    // app's own.
    bare.environment = QProcessEnvironment();
    Watched watched(bare);
    ASSERT_TRUE(watched.waitForRelease());
    EXPECT_EQ(watched.result.outcome, ProcessOutcome::succeeded);
    // sh itself adds PWD and the like, but nothing of ours leaks through.
    EXPECT_FALSE(watched.result.output.contains("HOME=")) << watched.result.output.toStdString();
    // The shell's readlink shows what standard input was connected to: a request without input
    // gets /dev/null, not the app's own input.
    EXPECT_TRUE(watched.result.output.endsWith("/dev/null\n")) << watched.result.output.toStdString();
}

// A request's input reaches the program's standard input, which then ends. The program starts reading only
// once start() has returned: a start that waited for the pipe to take the input would never return. Its
// output is read meanwhile, so a program echoing a large input back cannot stall on a full pipe either.
TEST(ProcessRunner, FeedsItsStandardInput)
{
    // Numbered lines up to just over 4,000,000 bytes, far more than a pipe holds. The numbers make
    // a lost, doubled or reordered piece show up in the comparison.
    QByteArray large;
    for (int line = 0; large.size() < 4'000'000; ++line) {
        large += QByteArray::number(line) + " int x = 1; \\; ;;\n";
    }
    const struct {
        const char* what;
        QByteArray input;
    } cases[] = {{"a line", "int x = 1;\n"}, {"nothing", ""}, {"more than a pipe holds", large}};
    for (const auto& c : cases) {
        const QString gate = TestEnvironment::path("gate");
        // The name is reused by the next round, and mkfifo() fails if it already exists.
        QFile::remove(gate);
        ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        // The argument after a -c script becomes $0, here the FIFO's path. The shell stops at
        // opening it until a writer comes, and only then does cat start to read its input.
        ProcessRequest fed = request("/bin/sh", {"-c", "read -r go < \"$0\"; exec cat", gate});
        fed.input = c.input;
        Watched watched(fed);
        QFile opened(gate);
        // Opening for writing waits until the shell has the FIFO open for reading. It is reached
        // only after start() has returned, so the child cannot have taken any input before that.
        ASSERT_TRUE(opened.open(QIODevice::WriteOnly)) << c.what;
        opened.write("go\n");
        // Closing flushes the buffered "go" line, which lets the shell's read finish.
        opened.close();
        ASSERT_TRUE(watched.waitForRelease()) << c.what;
        EXPECT_EQ(watched.result.outcome, ProcessOutcome::succeeded) << c.what;
        // A plain comparison with the size as message, because EXPECT_EQ would print megabytes on
        // a failure.
        EXPECT_TRUE(watched.result.output == c.input) << c.what << ": " << watched.result.output.size() << " bytes";
    }

    // A program that reads none of it ends as it would without it, and the app goes on.
    ProcessRequest unread = request("/bin/sh", {"-c", "exit 3"});
    // Writing to a pipe whose reader has gone fails with EPIPE and by default raises SIGPIPE,
    // which would end the app. The result must still be the program's own exit status.
    unread.input = large;
    Watched watched(unread);
    ASSERT_TRUE(watched.waitForRelease());
    EXPECT_EQ(watched.result.outcome, ProcessOutcome::nonZeroExit);
    EXPECT_EQ(watched.result.exitCode, 3);
}

// Each start hands its own request's environment to the child, also when the one before was a shared copy
// of another environment or differed only in a value.
TEST(ProcessRunner, EachRunGetsItsOwnEnvironment)
{
    QProcessEnvironment shared;
    shared.insert("SKELBRUNE_PROBE", "one");
    // Qt shares the data of a copy until one side changes; the insert below detaches this one, so
    // `shared` still says "one".
    QProcessEnvironment changed = shared;
    changed.insert("SKELBRUNE_PROBE", "two");
    // The order matters: the same environment twice, then a changed copy, then the first again,
    // then none. An environment carried over from the run before would print the wrong word.
    const struct {
        QProcessEnvironment environment;
        QByteArray expected;
    } cases[] = {{shared, "one"}, {shared, "one"}, {changed, "two"}, {shared, "one"}, {QProcessEnvironment(), ""}};
    for (const auto& c : cases) {
        ProcessRequest probe = request("/bin/sh", {"-c", "printf %s \"$SKELBRUNE_PROBE\""});
        probe.environment = c.environment;
        Watched watched(probe);
        ASSERT_TRUE(watched.waitForRelease());
        EXPECT_EQ(watched.result.output, c.expected);
    }
}

TEST(ProcessRunner, TimeOutTerminatesThenKillsTheGroup)
{
    // Made before the runs so that the time-outs follow this clock and pass only when advance() is
    // called.
    ManualClock clock;
    FakeHerdr fake;
    const struct {
        const char* what;
        const char* response;
    } cases[] = {
        {"ignores SIGTERM", R"({"stdout":"busy","hang":true,"ignoreTerm":true})"},
        {"grandchild holds the output", R"({"stdout":"partial","grandchild":true})"},
    };
    // The fake's record of calls runs on across the cases, so this count both says how many to
    // wait for and finds the current one at index calls - 1.
    int calls = 0;
    for (const auto& c : cases) {
        fake.setScenario(QJsonObject{{"case", jsonObject(c.response)}});
        ProcessRequest slow = request(fake.program(), {"case"});
        slow.timeout = std::chrono::seconds(8);
        Watched watched(slow);
        // The child must have reported in before time moves; otherwise the signal could reach it
        // before it has set itself to ignore SIGTERM.
        ASSERT_TRUE(fake.waitForCalls(++calls)) << c.what;

        clock.advance(slow.timeout);
        EXPECT_EQ(watched.completions, 0) << c.what << ": SIGTERM alone does not end it";
        // The second step is what ends the run: after the grace period the group is killed, and
        // the completion is expected as soon as advance() returns.
        clock.advance(ProcessRunner::gracePeriod);
        EXPECT_EQ(watched.completions, 1) << c.what;
        EXPECT_EQ(watched.result.outcome, ProcessOutcome::timedOut) << c.what;
        ASSERT_TRUE(watched.waitForRelease()) << c.what;
        EXPECT_EQ(watched.completions, 1) << c.what;
        const QJsonObject call = fake.calls().at(calls - 1);
        // Killing only the direct child would leave this process running with the output still
        // open. Its end is polled, since a signalled process can take a moment to go.
        if (call.contains("grandchild")) {
            const qint64 grandchild = call["grandchild"].toInteger();
            EXPECT_TRUE(QTest::qWaitFor([&] { return hasEnded(grandchild); }, runnerBound)) << c.what;
        }
    }
}

TEST(ProcessRunner, CancelEndsTheRun)
{
    ManualClock clock;
    FakeHerdr fake;
    fake.setScenario(QJsonObject{{"case", jsonObject(R"({"stdout":"working","hang":true})")}});
    Watched watched(request(fake.program(), {"case"}));
    ASSERT_TRUE(fake.waitForCalls(1));

    watched.runner->cancel();
    ASSERT_TRUE(watched.waitForCompletion());
    EXPECT_EQ(watched.result.outcome, ProcessOutcome::cancelled);
    // A cancelled run still hands over what the program had printed by then.
    EXPECT_EQ(watched.result.output, "working");
    // The runner is still alive between its completion and its release, so a second cancel can
    // reach it here; it must not cause a second completion.
    watched.runner->cancel();
    // The clock stands still unless moved, so without this step anything due after the grace
    // period would not come and the release could be waited for in vain.
    clock.advance(ProcessRunner::gracePeriod);
    ASSERT_TRUE(watched.waitForRelease());
    EXPECT_EQ(watched.completions, 1);
}

TEST(ProcessRunner, OutputLimit)
{
    FakeHerdr fake;
    fake.setScenario(QJsonObject{
        {"at", jsonObject(R"({"repeat":10})")},
        {"over", jsonObject(R"({"repeat":11,"hang":true,"ignoreTerm":true})")},
    });
    const struct {
        const char* what;
        QString line;
        ProcessOutcome outcome;
        QByteArray output;
    } cases[] = {
        {"exactly the limit", "at", ProcessOutcome::succeeded, "xxxxxxxxxx"},
        {"one byte more, from a child that then hangs and ignores SIGTERM", "over", ProcessOutcome::outputTooLarge, ""},
    };
    for (const auto& c : cases) {
        ProcessRequest limited = request(fake.program(), {c.line});
        // The limit is inclusive: ten bytes succeed, and the eleventh ends the run and discards
        // the output, including the ten that would have fitted.
        limited.outputLimit = 10;
        Watched watched(limited);
        // There is no ManualClock here, so the child that ignores SIGTERM is ended in real time,
        // well within the bound.
        ASSERT_TRUE(watched.waitForRelease()) << c.what;
        EXPECT_EQ(watched.completions, 1) << c.what;
        EXPECT_EQ(watched.result.outcome, c.outcome) << c.what;
        EXPECT_EQ(watched.result.output, c.output) << c.what;
    }
}

TEST(ProcessRunner, TimeOutMustBeNamed)
{
    // Checked while compiling; the test body has nothing to do at run time.
    static_assert(!std::is_default_constructible_v<ProcessRequest>, "a request without a time-out must not compile");
}

TEST(ProcessRunner, CancelTokenEndsTheAwaitedRun)
{
    ManualClock clock;
    FakeHerdr fake;
    fake.setScenario(QJsonObject{{"case", jsonObject(R"({"stdout":"working","hang":true})")}});
    const platform::CancelToken cancel = platform::Cancellation::create();
    std::optional<ProcessResult> result;
    // Kept const and copied into both calls below, so the second run asks for exactly the same
    // thing as the first.
    const ProcessRequest hanging = request(fake.program(), QStringList{"case"});
    awaitInto(hanging, cancel, &result);
    // Cancelling before the child has started would test the other path, the one at the end where
    // nothing is started.
    ASSERT_TRUE(fake.waitForCalls(1));
    cancel->cancel();
    // The child dies of SIGTERM: no time passes on the clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, runnerBound));
    EXPECT_EQ(result->outcome, ProcessOutcome::cancelled);
    clock.advance(ProcessRunner::gracePeriod);
    // No Watched holds this runner, so its release is seen through the count of live runners
    // instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ProcessRunner::liveCount() == 0; }, runnerBound));

    // Already cancelled: nothing is started.
    result.reset();
    awaitInto(hanging, cancel, &result);
    // Checked straight after the call, without turning the event loop: the coroutine has to finish
    // before it first suspends.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, ProcessOutcome::cancelled);
    // The count still stands at the one call from the first run, which shows that the second
    // started no program.
    EXPECT_EQ(fake.calls().size(), 1);
}

TEST(ProcessRunner, EndAllEndsEveryChildWithoutTheEventLoop)
{
    ManualClock clock;
    FakeHerdr fake;
    // One child that only a kill can end, one that SIGTERM would end, and one whose own child
    // holds the output open.
    fake.setScenario(QJsonObject{
        {"stubborn", jsonObject(R"({"stdout":"a","hang":true,"ignoreTerm":true})")},
        {"plain", jsonObject(R"({"stdout":"b","hang":true})")},
        {"grandchild", jsonObject(R"({"stdout":"c","grandchild":true})")},
    });
    Watched stubborn(request(fake.program(), {"stubborn"}));
    Watched plain(request(fake.program(), {"plain"}));
    Watched holder(request(fake.program(), {"grandchild"}));
    ASSERT_TRUE(fake.waitForCalls(3));
    // The process ids are gathered while the runs are alive. After endAll() the runners are gone,
    // and the grandchild is known only from the fake's record.
    QList<qint64> pids;
    for (const QJsonObject& call : fake.calls()) {
        pids << call["pid"].toInteger();
        if (call.contains("grandchild")) {
            pids << call["grandchild"].toInteger();
        }
    }

    // The checks that follow come directly after this call with no event loop between, as at the
    // app's exit, so completions and releases must happen inside it.
    ProcessRunner::endAll();
    for (Watched* watched : {&stubborn, &plain, &holder}) {
        EXPECT_EQ(watched->completions, 1);
        EXPECT_EQ(watched->result.outcome, ProcessOutcome::cancelled);
        EXPECT_TRUE(watched->runner.isNull()) << "released at once";
    }
    EXPECT_EQ(ProcessRunner::liveCount(), 0);
    for (const qint64 pid : pids) {
        // The runners are already gone, but the kernel may need a moment to finish off the killed
        // processes, so this part is waited for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return hasEnded(pid); }, runnerBound)) << pid;
    }
}

namespace {

// A program named "ps" that runs its first argument as shell code: the sentences name it by its file name.
QString shellProgram()
{
    // eval makes one argument serve as a whole script, so a test can choose output and exit status
    // without writing a program of its own.
    const QString path = TestEnvironment::writeFile(TestEnvironment::path("tools/ps"), "#!/bin/sh\neval \"$1\"\n");
    // Starting the file directly needs its execute permission; the "#!" line alone is not enough.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

Result<QByteArray> runToEnd(ProcessRequest request)
{
    std::optional<Result<QByteArray>> result = AwaitTask::result(platform::runProgram(std::move(request)));
    // An empty optional means the task did not complete. Turning it into a Failure lets callers
    // treat the value as a plain result instead of reading an empty one.
    return result ? std::move(*result) : Failure{QStringLiteral("test"), 0, QStringLiteral("the run did not complete")};
}

} // namespace

TEST(RunProgram, FailuresNameTheProgramAndQuoteItsFirstLine)
{
    const QString longLine(300, QLatin1Char('x'));
    // A case that names no limit gets 8,000,000 bytes, so only the last one runs into it, with 11
    // bytes against 10. The 300-letter line is cut to 200, then "…" and the full stop follow. In
    // the blank-lines case \342\200\256 is U+202E in UTF-8, which is dropped, while the tab
    // becomes a space.
    const struct {
        const char* what;
        QString code;
        QString failure;
        qsizetype outputLimit = 8'000'000;
    } cases[] = {
        {"first line of the error output", "echo 'ps: bad option' >&2; echo 'usage: ps' >&2; exit 1",
         "ps failed: ps: bad option."},
        {"blank lines skipped, control and bidi characters removed",
         "printf '\\n  \\n\\033]0;title\\007\\342\\200\\256evil\\tline\\r\\n' >&2; exit 1",
         "ps failed: ]0;titleevil line."},
        {"a line that ends a sentence keeps one full stop", "echo 'Permission denied.' >&2; exit 1",
         "ps failed: Permission denied."},
        {"a long line is capped", "echo " + longLine + " >&2; exit 1",
         "ps failed: " + QString(200, QLatin1Char('x')) + QString::fromUtf8("\u2026.")},
        {"nothing printed", "exit 3", "ps exited with status 3."},
        {"only blanks printed", "printf ' \\n\\t\\n'; exit 4", "ps exited with status 4."},
        {"ended by a signal", "kill -KILL $$", "ps was ended by signal 9."},
        {"too much output", "printf 0123456789A", "ps's output exceeded the local size limit.", 10},
    };
    const QString program = shellProgram();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessRequest run = request(program, {c.code});
        run.outputLimit = c.outputLimit;
        const Result<QByteArray> result = runToEnd(run);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.failure);
    }
}

TEST(RunProgram, SuccessReturnsTheOutputAndAFailedStartKeepsTheSystemSentence)
{
    const Result<QByteArray> printed = runToEnd(request(shellProgram(), {"echo out; echo err >&2"}));
    ASSERT_TRUE(printed.ok()) << printed.error().toStdString();
    // Both streams land in one output in the order they were written, so a successful run returns
    // its error text as well.
    EXPECT_EQ(printed.value(), "out\nerr\n");

    // Nothing is written under this name, so the start fails with ENOENT, and the sentence must be
    // the one spawnFailure() makes for the full path, with no "ps failed" wording around it.
    const QString missing = TestEnvironment::path("tools/scp");
    const Result<QByteArray> unstarted = runToEnd(request(missing));
    ASSERT_FALSE(unstarted.ok());
    EXPECT_EQ(unstarted.error(), platform::spawnFailure(missing, ENOENT));
}

TEST(RunProgram, TimeOutSaysHowLongItWaited)
{
    ManualClock clock;
    const QString started = TestEnvironment::path("started");
    // The line on the error output must not be quoted, as a time-out has its own sentence. The
    // file is touched after it, so its existence proves the line was printed. exec puts sleep in
    // the shell's place, so a signal meets the sleeping process itself.
    ProcessRequest slow = request(shellProgram(), {"echo 'ps: still reading' >&2; touch " + started + "; exec sleep 600"});
    slow.timeout = std::chrono::seconds(8);
    // Tasks start at once: the run is under way before anything awaits it.
    QCoro::Task<Result<QByteArray>> pending = platform::runProgram(slow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, runnerBound));
    // Eight seconds bring the time-out and the grace period covers a child slow to end; the
    // sentence still names 8 seconds, the request's own limit, not the sum.
    clock.advance(slow.timeout);
    clock.advance(ProcessRunner::gracePeriod);
    const std::optional<Result<QByteArray>> result = AwaitTask::result(std::move(pending));
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error(), "ps did not finish in 8 seconds.");
}
