#include "platform/UnixListener.h"
#include "platform/UnixSocket.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A listener that counts the connections it was handed.
struct Counted {
    int connections = 0;
    platform::UnixListener listener{[this](platform::UniqueFd) { ++connections; }};
};

} // namespace

// A newer copy's listener replaces an older one's socket at once, and the older one, closing later as it
// quits, leaves the newer socket in place.
TEST(UnixListener, ANewerListenerTakesThePathAndKeepsItWhenTheOlderCloses)
{
    const QByteArray path = QFile::encodeName(TestEnvironment::path("listen.sock"));
    Counted older;
    Counted newer;
    ASSERT_EQ(older.listener.listen(path), platform::UnixListener::Listen::listening);
    struct stat made {};
    ASSERT_EQ(::stat(path.constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0600u) << "owner only";

    ASSERT_EQ(newer.listener.listen(path), platform::UnixListener::Listen::listening);
    older.listener.close();
    ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(path))) << "the older listener leaves the newer socket alone";
    {
        auto [socket, open] = platform::UnixSocket::connect(path);
        ASSERT_EQ(open, platform::UnixSocket::Open::Connected);
        ASSERT_TRUE(QTest::qWaitFor([&] { return newer.connections == 1; }, 60'000));
        EXPECT_EQ(older.connections, 0);
        const auto peer = socket.peer();
        ASSERT_TRUE(peer.has_value());
        EXPECT_EQ(peer->pid, int(::getpid()));
        EXPECT_EQ(peer->uid, ::getuid());
    }

    newer.listener.close();
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(path))) << "its own socket goes with it";
    EXPECT_EQ(newer.listener.listen(QByteArray(200, 'x')), platform::UnixListener::Listen::invalidPath);
}
