#include "app/ReopenServer.h"
#include "platform/Acceptor.h"
#include "platform/UnixSocket.h"

#include "support/InjectedFileFaults.h"
#include "support/ManualClock.h"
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

} // namespace

// Connections that never send their line hold the running copy neither in numbers nor for long: past the
// cap the oldest go at once, the rest at their deadline, and a launch's reopen gets through meanwhile.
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
        EXPECT_EQ(closed[i], i < pastTheCap) << "connection " << i << ": the oldest go first";
    }
    EXPECT_TRUE(server.isListening());

    platform::UnixSocket launch = connectTo(socketPath());
    sendReopen(launch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reopened.count() == 1; }, hungTest));

    clock.advance(ReopenServer::lineDeadline);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedCount(idle, closed) == crowd; }, hungTest));
    EXPECT_TRUE(server.isListening());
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
