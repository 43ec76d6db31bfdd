#include "app/AppDelegate.h"
#include "app/ReopenServer.h"
#include "app/UtilityPanel.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/SkelbruneModel.h"
#include "settings/SkelbruneSetting.h"
#include "platform/Acceptor.h"
#include "platform/UnixSocket.h"

#include "support/FakeWindowSystem.h"
#include "support/InjectedFileFaults.h"
#include "support/ManualClock.h"
#include "support/QuietServices.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

#include <vector>

#include <sys/socket.h>

namespace {

constexpr int hungTest = 60'000;  // against a hung test, never a timing assertion

QString socketPath() { return TestEnvironment::path("data/reopen.sock"); }

platform::UnixSocket connectTo(const QString& path)
{
    auto [socket, open] = platform::UnixSocket::connect(QFile::encodeName(path));
    EXPECT_EQ(open, platform::UnixSocket::Open::Connected);
    return std::move(socket);
}

bool closedByServer(platform::UnixSocket& socket)
{
    char byte = 0;
    return socket.receive(&byte, 1).io == platform::UnixSocket::Io::Closed;
}

// How many of `sockets` the server has closed; each is asked until it says so.
int closedCount(std::vector<platform::UnixSocket>& sockets, std::vector<bool>& closed)
{
    closed.resize(sockets.size(), false);
    int count = 0;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        closed[i] = closed[i] || closedByServer(sockets[i]);
        count += closed[i] ? 1 : 0;
    }
    return count;
}

void sendReopen(platform::UnixSocket& socket)
{
    const auto sent = socket.send("reopen\n", 7);
    EXPECT_EQ(sent.io, platform::UnixSocket::Io::Transferred);
    EXPECT_EQ(sent.bytes, 7);
}

// The launch's end: the server's answer line, or nothing when the connection ended first.
QByteArray answerOf(platform::UnixSocket& socket)
{
    QByteArray answer;
    (void)QTest::qWaitFor(
        [&] {
            char bytes[16];
            const auto received = socket.receive(bytes, sizeof bytes);
            if (received.io == platform::UnixSocket::Io::Transferred) {
                answer.append(bytes, received.bytes);
            }
            return answer.contains('\n') || received.io == platform::UnixSocket::Io::Closed
                || received.io == platform::UnixSocket::Io::Failed;
        },
        hungTest);
    return answer;
}

} // namespace

// Connections that never send their line hold the running copy neither in numbers nor for long: past the
// cap a newer one goes after one read while those waiting are within their grace, an older one gives way
// to it once that has passed, the rest go at their deadline; a launch's reopen gets through meanwhile and
// is answered.
TEST(ReopenServer, IdleConnectionsGoAndAReopenStillGetsThrough)
{
    ManualClock clock;
    ReopenServer server;
    ASSERT_TRUE(server.listen(socketPath()));
    QSignalSpy reopened(&server, &ReopenServer::reopenRequested);

    constexpr int crowd = 600;
    std::vector<platform::UnixSocket> idle;
    for (int i = 0; i < crowd; ++i) {
        idle.push_back(connectTo(socketPath()));
    }
    std::vector<bool> closed;
    constexpr int pastTheCap = crowd - ReopenServer::maxWaiting;
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedCount(idle, closed) == pastTheCap; }, hungTest));
    for (int i = 0; i < crowd; ++i) {
        EXPECT_EQ(closed[i], i >= ReopenServer::maxWaiting) << "connection " << i << ": the first keep their places";
    }
    EXPECT_TRUE(server.isListening());

    platform::UnixSocket launch = connectTo(socketPath());
    sendReopen(launch);
    EXPECT_EQ(answerOf(launch), QByteArray(ReopenServer::answer) + '\n');
    EXPECT_EQ(reopened.count(), 1);

    // Past the grace, a newer connection takes the oldest one's place.
    clock.advance(ReopenServer::grace);
    idle.push_back(connectTo(socketPath()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedCount(idle, closed) == pastTheCap + 1; }, hungTest));
    EXPECT_TRUE(closed[0]) << "the oldest gave way";
    EXPECT_FALSE(closed[crowd]) << "the newest waits";

    clock.advance(ReopenServer::lineDeadline);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedCount(idle, closed) == crowd + 1; }, hungTest));
    EXPECT_TRUE(server.isListening());
    EXPECT_EQ(reopened.count(), 1);
}

// A launch whose connection is taken before its line arrives keeps its place while newer connections
// crowd in, for its grace, and is heard when its line comes.
TEST(ReopenServer, ALaunchTakenBeforeItsLineIsNotPushedOutUnread)
{
    ManualClock clock;
    ReopenServer server;
    ASSERT_TRUE(server.listen(socketPath()));
    QSignalSpy reopened(&server, &ReopenServer::reopenRequested);

    platform::UnixSocket launch = connectTo(socketPath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingCount() == 1; }, hungTest));
    std::vector<platform::UnixSocket> crowd;
    for (int i = 0; i < 4 * ReopenServer::maxWaiting; ++i) {
        crowd.push_back(connectTo(socketPath()));
    }
    std::vector<bool> closed;
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedCount(crowd, closed) == 3 * ReopenServer::maxWaiting + 1; }, hungTest));
    sendReopen(launch);
    EXPECT_EQ(answerOf(launch), QByteArray(ReopenServer::answer) + '\n');
    EXPECT_EQ(reopened.count(), 1);
}

// Out of descriptors, the server cannot take the connection that waits. It keeps its socket, leaves it
// alone (not woken by it on every turn of the event loop) for a pause, then takes the connection.
TEST(ReopenServer, OutOfDescriptorsItPausesAndKeepsListening)
{
    ManualClock clock;
    ReopenServer server;
    ASSERT_TRUE(server.listen(socketPath()));
    QSignalSpy reopened(&server, &ReopenServer::reopenRequested);
    platform::UnixSocket launch = connectTo(socketPath());
    sendReopen(launch);
    {
        int attempts = 0;
        const InjectedFileFaults faults(InjectedFileFaults::counted(
            InjectedFileFaults::failing(InjectedFileFaults::Call::accept, socketPath(), EMFILE), attempts));
        ASSERT_TRUE(QTest::qWaitFor([&] { return attempts > 0; }, hungTest));
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(attempts, 1);
        EXPECT_TRUE(server.isListening());
        EXPECT_EQ(reopened.count(), 0);
    }
    clock.advance(platform::Acceptor::outOfDescriptorsPause);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reopened.count() == 1; }, hungTest));
    EXPECT_TRUE(server.isListening());
}

// The running app's side of a reopen: a later launch's line brings out the agents panel, and is answered.
TEST(ReopenServer, TheAppShowsItsAgentsWhenALaunchAsksItToReopen)
{
    ManualClock clock;
    FakeWindowSystem windows{1920, 1080, 25};
    AppDelegate delegate{{QStringLiteral("skelbrune"), QStringLiteral("--reopen")}, windows, QuietServices::make()};
    SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults());
    delegate.applicationDidFinishLaunching();
    delegate.model().setSelectedTab(PanelTab::notes);
    ASSERT_FALSE(delegate.model().isPanelVisible());
    ASSERT_TRUE(delegate.listenForReopens(socketPath()));

    platform::UnixSocket launch = connectTo(socketPath());
    sendReopen(launch);
    EXPECT_EQ(answerOf(launch), "ok\n");
    EXPECT_TRUE(delegate.model().isPanelVisible());
    EXPECT_EQ(delegate.model().selectedTab(), PanelTab::agents);
    EXPECT_TRUE(delegate.panel()->isOnScreen());
}
