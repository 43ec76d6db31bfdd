#include "bridges/ClaudePermissions.h"
#include "bridges/CodexLocalServer.h"
#include "platform/UnixSocket.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int hungTest = 60'000;  // against a hung test, never a timing assertion

// A listener that never accepts, its queue of waiting connections filled up.
class FullQueue final {
public:
    explicit FullQueue(const QByteArray& path) : m_path(path)
    {
        ::unlink(path.constData());
        m_listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        EXPECT_EQ(::bind(m_listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listener.get(), 0), 0);
        for (;;) {
            platform::UniqueFd filler(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            if (::connect(filler.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                EXPECT_EQ(errno, EAGAIN);
                break;
            }
            m_fillers.push_back(std::move(filler));
        }
        EXPECT_FALSE(m_fillers.empty());
    }
    ~FullQueue() { ::unlink(m_path.constData()); }

    // Takes one waiting connection, so that one more fits.
    void acceptOne() { platform::UniqueFd taken(::accept(m_listener.get(), nullptr, nullptr)); }

private:
    QByteArray m_path;
    platform::UniqueFd m_listener;
    std::vector<platform::UniqueFd> m_fillers;
};

// What a thread of this process is doing: the number of the system call it sleeps in, or -1 while it runs.
long sleepingIn(pid_t thread)
{
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    bool number = false;
    const long call = file.readLine().split(' ').value(0).trimmed().toLong(&number);
    return number ? call : -1;
}

} // namespace

// Every client of a local socket connects at once or fails: a server whose queue is full (a peer that
// stopped accepting) never holds the thread in connect, where no cancel reaches it and the quit waits.
// Each connect runs on a thread of its own; the test watches that thread until the work ends or sleeps
// in connect.
TEST(FullQueue, NoClientWaitsInConnectForTheServerToAccept)
{
    const QByteArray path = QFile::encodeName(TestEnvironment::path("q.sock"));
    const struct {
        const char* name;
        std::function<QString()> connect;
        QString outcome;
    } clients[] = {
        {"Codex control socket",
         [&] {
             const auto opened = CodexLocalServer::Connection::open(QFile::decodeName(path));
             return opened ? QStringLiteral("opened") : opened.error();
         },
         QStringLiteral("The local Codex server is unavailable.")},
        {"permission hook",
         [&] {
             const platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
             return ClaudePermissions::connect(fd.get(), path) ? QStringLiteral("connected")
                                                               : QStringLiteral("no copy listening");
         },
         QStringLiteral("no copy listening")},
        {"reopen, sign-in and Herdr clients",
         [&] {
             const auto [socket, open] = platform::UnixSocket::connect(path);
             return open == platform::UnixSocket::Open::Connected ? QStringLiteral("connected")
                                                                  : QStringLiteral("unavailable");
         },
         QStringLiteral("unavailable")},
    };
    for (const auto& client : clients) {
        SCOPED_TRACE(client.name);
        FullQueue queue(path);
        std::atomic<pid_t> thread{0};
        std::atomic_bool done{false};
        QString outcome;
        std::thread work([&] {
            thread = static_cast<pid_t>(::syscall(SYS_gettid));
            outcome = client.connect();
            done = true;
        });
        bool waited = false;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                waited = !done && thread != 0 && sleepingIn(thread) == SYS_connect;
                return done || waited;
            },
            hungTest));
        if (waited) {
            queue.acceptOne();  // lets the connect through, so the thread ends
        }
        work.join();
        EXPECT_FALSE(waited) << "the thread slept in connect until the server took a connection";
        if (!waited) {
            EXPECT_EQ(outcome, client.outcome);
        }
    }
}
