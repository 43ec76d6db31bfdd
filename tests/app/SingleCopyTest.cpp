#include "app/SingleCopy.h"
#include "platform/UnixSocket.h"
#include "support/ChildProcess.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Copies of the fake under a name of their own, so parallel tests never pick up each other's copies.
class Copies {
public:
    Copies() : m_name("skelbrune-" + QUuid::createUuid().toString(QUuid::Id128).left(4)) {}

    [[nodiscard]] const QString& name() const { return m_name; }

    // The fake `program` installed as `fileName` in a folder of its own: a file of its own.
    QString install(const QString& fileName, const QString& program = QStringLiteral("fake-copy"))
    {
        const QString folder = TestEnvironment::path("bin" + QString::number(m_folders++));
        QDir().mkpath(folder);
        const QString path = folder + "/" + fileName;
        QFile::copy(TestEnvironment::fake(program), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    std::unique_ptr<ChildProcess> start(const QString& fileName, const QStringList& arguments = {})
    {
        auto child = std::make_unique<ChildProcess>(install(fileName), arguments);
        EXPECT_EQ(child->firstLine(), "ready");
        return child;
    }

private:
    QString m_name;
    int m_folders = 0;
};

SingleCopy::Scope scopeFor(const QString& name, int self = 0)
{
    SingleCopy::Scope scope;
    scope.programName = name;
    scope.self = self;
    return scope;
}

} // namespace

TEST(SingleCopy, endsOlderCopiesAndKillsTheOnesThatIgnoreTerm)
{
    ManualClock clock;
    Copies copies;
    auto polite = copies.start(copies.name());
    auto stubborn = copies.start(copies.name(), {"ignore-term"});
    auto testRun = copies.start(copies.name(), {"word", "--check-discovery-live"});
    auto otherCase = copies.start(copies.name().toUpper());
    auto otherProgram = copies.start(copies.name() + "x");

    const auto outcome = SingleCopy::quitOtherCopies(scopeFor(copies.name()));
    EXPECT_EQ(outcome, SingleCopy::Outcome::endedPeers);
    EXPECT_EQ(polite->waitForSignal(), SIGTERM);
    EXPECT_TRUE(stubborn->isRunning());

    clock.advance(platform::Millis(999));
    EXPECT_TRUE(stubborn->isRunning());
    clock.advance(platform::Millis(1));
    EXPECT_EQ(stubborn->waitForSignal(), SIGKILL);

    EXPECT_TRUE(testRun->isRunning());
    EXPECT_TRUE(otherCase->isRunning());
    EXPECT_TRUE(otherProgram->isRunning());
}

TEST(SingleCopy, leavesItselfAlone)
{
    ManualClock clock;
    Copies copies;
    auto copy = copies.start(copies.name());
    const auto outcome = SingleCopy::quitOtherCopies(scopeFor(copies.name(), copy->pid()));
    EXPECT_EQ(outcome, SingleCopy::Outcome::endedPeers);
    clock.advance(platform::Millis(1000));
    EXPECT_TRUE(copy->isRunning());
}

TEST(SingleCopy, aTracedCopyMakesThisOneQuitInstead)
{
    ManualClock clock;
    Copies copies;
    auto traced = copies.start(copies.name());
    auto plain = copies.start(copies.name());
    if (::ptrace(PTRACE_SEIZE, traced->pid(), nullptr, nullptr) != 0) {
        GTEST_SKIP() << "tracing is not allowed here";
    }

    int quits = 0;
    SingleCopy::Scope scope = scopeFor(copies.name());
    scope.quitItself = [&] { ++quits; };
    const auto outcome = SingleCopy::quitOtherCopies(scope);
    EXPECT_EQ(outcome, SingleCopy::Outcome::quittingItself);
    EXPECT_EQ(quits, 0); // queued, not run during launch
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1);

    clock.advance(platform::Millis(1000));
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_TRUE(traced->isRunning());
    EXPECT_TRUE(plain->isRunning());
}

namespace {

// One launch of the reopen probe; reads its lines as they come.
class LaunchedCopy {
public:
    explicit LaunchedCopy(const QString& program,
                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProgram(program);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~LaunchedCopy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The next line it prints; empty when it ends first.
    QString nextLine()
    {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(60'000)) {
                if (!m_process.canReadLine()) {
                    return QString::fromUtf8(m_process.readAll()).trimmed();
                }
            }
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // Waits for the end; true when a signal ended it.
    bool endedBySignal()
    {
        m_process.waitForFinished(60'000);
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::CrashExit;
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace

// Opening the app again reopens the running copy when it is the same file; another file (an upgrade,
// here a copy of the same program under the same name) ends the running copy and takes its place.
TEST(SingleCopy, theSameFileReopensTheRunningCopyAndAnotherFileTakesOver)
{
    Copies copies;
    const QString original = copies.install(copies.name(), QStringLiteral("reopen-probe"));

    LaunchedCopy running(original);
    ASSERT_EQ(running.nextLine(), "ready");
    {
        LaunchedCopy again(original);
        EXPECT_EQ(again.nextLine(), "handed over");
        ASSERT_TRUE(again.process().waitForFinished(60'000));
        EXPECT_EQ(again.process().exitCode(), 0);
        EXPECT_EQ(running.nextLine(), "reopened") << "the running copy is asked to reopen, not ended";
    }

    const QString upgrade = copies.install(copies.name(), QStringLiteral("reopen-probe"));
    LaunchedCopy upgraded(upgrade);
    EXPECT_EQ(upgraded.nextLine(), "ready");
    EXPECT_TRUE(running.endedBySignal()) << "a different file takes over";

    LaunchedCopy afterUpgrade(upgrade);
    EXPECT_EQ(afterUpgrade.nextLine(), "handed over") << "the new copy listens in its place";
    EXPECT_EQ(upgraded.nextLine(), "reopened");
}

// Idle connections cost the running copy nothing it needs: a crowd of them, with few descriptors to spare,
// leaves its socket listening, and the next launch of the same file still hands over its reopen.
TEST(SingleCopy, IdleConnectionsNeverCostTheRunningCopyItsReopen)
{
    Copies copies;
    const QString original = copies.install(copies.name(), QStringLiteral("reopen-probe"));
    QProcessEnvironment few = QProcessEnvironment::systemEnvironment();
    few.insert(QStringLiteral("REOPEN_PROBE_SPARE_FILES"), QStringLiteral("48"));
    LaunchedCopy running(original, few);
    ASSERT_EQ(running.nextLine(), "ready");

    std::vector<platform::UnixSocket> idle;
    for (int i = 0; i < 600; ++i) {
        auto [socket, open] = platform::UnixSocket::connect(QFile::encodeName(SingleCopy::reopenSocket()));
        ASSERT_EQ(open, platform::UnixSocket::Open::Connected) << "connection " << i;
        idle.push_back(std::move(socket));
    }
    LaunchedCopy again(original);
    EXPECT_EQ(again.nextLine(), "handed over");
    EXPECT_EQ(running.nextLine(), "reopened");
}

// A socket crowded with idle connections and a stream of clients that connect and close at once never
// costs the running copy its life: launch after launch of the same file is heard and reopens it, and none
// ends it, even when the crowd fills the socket's queue for a while.
TEST(SingleCopy, ACrowdedReopenSocketNeverEndsTheRunningCopy)
{
    Copies copies;
    const QString original = copies.install(copies.name(), QStringLiteral("reopen-probe"));
    LaunchedCopy running(original);
    ASSERT_EQ(running.nextLine(), "ready");
    const QByteArray socket = QFile::encodeName(SingleCopy::reopenSocket());

    std::vector<platform::UnixSocket> idle;
    for (int i = 0; i < 900; ++i) {
        auto [connection, open] = platform::UnixSocket::connect(socket);
        ASSERT_EQ(open, platform::UnixSocket::Open::Connected) << "connection " << i;
        idle.push_back(std::move(connection));
    }
    std::atomic<bool> crowding{true};
    std::thread stream([&] {
        while (crowding) {
            (void)platform::UnixSocket::connect(socket);
        }
    });
    for (int launch = 0; launch < 50; ++launch) {
        LaunchedCopy again(original);
        const std::string said = again.nextLine().toStdString();
        EXPECT_EQ(said, "handed over") << "launch " << launch;
        if (said != "handed over") {
            break;
        }
        ASSERT_EQ(running.nextLine(), "reopened") << "launch " << launch;
    }
    crowding = false;
    stream.join();
    EXPECT_EQ(running.process().state(), QProcess::Running) << "the running copy was never ended";
}

// A copy that listens but cannot answer (stopped, here) is neither ended nor taken over: the launch gives
// up, says so and ends with a failure, and once the copy runs again the next launch is heard.
TEST(SingleCopy, ACopyThatNeverAnswersIsLeftRunningAndTheLaunchEnds)
{
    Copies copies;
    const QString original = copies.install(copies.name(), QStringLiteral("reopen-probe"));
    LaunchedCopy running(original);
    ASSERT_EQ(running.nextLine(), "ready");
    const pid_t pid = static_cast<pid_t>(running.process().processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    {
        LaunchedCopy again(original);
        const QString said = again.nextLine();
        ::kill(pid, SIGCONT);
        EXPECT_EQ(said, "unanswered");
        ASSERT_TRUE(again.process().waitForFinished(60'000));
        EXPECT_EQ(again.process().exitCode(), 1);
    }
    ::kill(pid, SIGCONT);
    LaunchedCopy later(original);
    EXPECT_EQ(later.nextLine(), "handed over");
    EXPECT_EQ(running.process().state(), QProcess::Running) << "the silent copy was never ended";
}
