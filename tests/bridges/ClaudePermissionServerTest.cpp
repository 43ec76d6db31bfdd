#include "bridges/ClaudePermissionServer.h"
#include "bridges/ClaudePermissions.h"
#include "hub/HerdrClient.h"
#include "support/AgentRows.h"
#include "support/HubSources.h"
#include "support/InjectedFileFaults.h"
#include "support/ManualClock.h"
#include "support/PermissionHookRun.h"
#include "platform/Acceptor.h"
#include "platform/ApplicationSupport.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr int bound = 60'000;  // against a hung test, never a timing assertion
const QString session = "6f9619ff-8b86-4011-b42d-00c04fc964ff";

// Claude Code writes its hook input pretty-printed; the hook must send it as one line.
QByteArray hookInput(const QString& tool, const QByteArray& input, const QByteArray& extra = {},
                     const QString& sessionID = session)
{
    return "{\r\n  \"session_id\": \"" + sessionID.toUtf8() + "\",\n  \"transcript_path\": \"/tmp/t.jsonl\",\n"
           "  \"cwd\": \"/work\",\n  \"permission_mode\": \"default\",\n  \"hook_event_name\": \"PermissionRequest\",\r\n"
           "  \"tool_name\": \""
         + tool.toUtf8() + "\",\n  \"tool_input\": " + input + extra + "\n}\n";
}

// The hook run, which must also stay silent on stderr.
class Hook final : public PermissionHookRun {
public:
    using PermissionHookRun::PermissionHookRun;

    QByteArray output()
    {
        QByteArray printed = PermissionHookRun::output();
        EXPECT_EQ(errors(), "");
        return printed;
    }
};

// A raw client of the socket, for what the hook never sends. Non-blocking: the server runs on this thread.
class Client final {
public:
    explicit Client(const QByteArray& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
        EXPECT_TRUE(ClaudePermissions::connect(m_fd.get(), path)) << std::strerror(errno);
    }

    // Sends all of `bytes` while the server reads; false once the server has closed.
    bool send(const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = ::send(m_fd.get(), bytes.constData() + sent,
                                         static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
            if (count > 0) {
                sent += count;
            } else if (count < 0 && errno == EAGAIN) {
                QCoreApplication::processEvents();
            } else {
                return false;
            }
        }
        return true;
    }

    // Everything the server wrote before it closed the connection; nothing when it stayed open.
    std::optional<QByteArray> replyAtClose()
    {
        QByteArray reply;
        bool closed = false;
        (void)QTest::qWaitFor(
            [&] {
                char buffer[4096];
                for (;;) {
                    const ssize_t count = ::recv(m_fd.get(), buffer, sizeof buffer, 0);
                    if (count > 0) {
                        reply.append(buffer, count);
                        continue;
                    }
                    closed = count == 0 || (errno != EAGAIN && errno != EINTR);
                    return closed;
                }
            },
            bound);
        return closed ? std::optional(reply) : std::nullopt;
    }

    void close() { m_fd.reset(); }

private:
    platform::UniqueFd m_fd;
};

QByteArray socketPath() { return ClaudePermissions::socketPath(false).toUtf8(); }

bool waitForRequests(const ClaudePermissionServer& server, qsizetype count)
{
    return QTest::qWaitFor([&] { return server.requests().size() == count; }, bound);
}

} // namespace

// The built hook reaches the running server; the request is shown as the cards need it, and each answer
// comes back to Claude Code as its decision line.
TEST(ClaudePermissionServer, EachAnswerReachesTheHookAsItsDecisionLine)
{
    ClaudePermissionServer server;
    server.start();
    ASSERT_TRUE(server.isListening());
    struct stat status {};
    ASSERT_EQ(::stat(socketPath().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFileInfo(socketPath()).absolutePath().toUtf8().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "the data folder is created owner-only";

    const QByteArray bash = hookInput("Bash", R"j({"command": "npm test", "description": "Run the tests"})j",
                                      R"j(, "permission_suggestions": [{"type": "addRules", "behavior": "allow", "destination": "localSettings", "rules": [{"toolName": "Bash", "ruleContent": "npm test"}]}])j");
    const QByteArray ask = hookInput("AskUserQuestion", R"j({"questions": [
        {"question": "Which database?", "header": "DB", "options": [{"label": "Postgres"}, {"label": "Redis"}]},
        {"question": "Which features?", "multiSelect": true, "options": [{"label": "Auth"}, {"label": "Search"}]}]})j");
    using Answer = ClaudePermissionAnswer;
    struct Case {
        const char* name;
        QByteArray input;
        Answer answer;
        QByteArray decision;
    };
    const Case cases[] = {
        {"deny", bash, Answer::deny(), R"j({"behavior":"deny","interrupt":true,"message":"The user declined this in Skelbrune."})j"},
        {"deny with a message", bash, Answer::deny("Run yarn test instead"), R"j({"behavior":"deny","interrupt":false,"message":"Run yarn test instead"})j"},
        {"allow", bash, Answer::allow(), R"j({"behavior":"allow"})j"},
        {"allow always", bash, Answer::allowAlways(),
         R"j({"behavior":"allow","updatedPermissions":[{"behavior":"allow","destination":"localSettings","rules":[{"ruleContent":"npm test","toolName":"Bash"}],"type":"addRules"}]})j"},
        {"single and multi-select answers", ask, Answer::chosen({{"Which database?", {"Redis"}}, {"Which features?", {"Auth", "Search"}}}),
         R"j({"behavior":"allow","updatedInput":{"answers":{"Which database?":"Redis","Which features?":["Auth","Search"]},"questions":[{"header":"DB","options":[{"label":"Postgres"},{"label":"Redis"}],"question":"Which database?"},{"multiSelect":true,"options":[{"label":"Auth"},{"label":"Search"}],"question":"Which features?"}]}})j"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QSignalSpy changes(&server, &ClaudePermissionServerInterface::requestsChanged);
        Hook hook(row.input);
        ASSERT_TRUE(waitForRequests(server, 1));
        const ClaudePermissionRequest request = server.requests().first();
        EXPECT_EQ(request.sessionID, session);
        if (request.tool == "Bash") {
            EXPECT_EQ(request.title, "Run the tests");
            EXPECT_EQ(request.detail, "npm test");
            EXPECT_EQ(request.alwaysRules, QStringList({"Bash(npm test)"}));
        } else {
            EXPECT_EQ(request.title, "Answer a question");
            EXPECT_EQ(request.questions.size(), 2);
        }
        server.answer(request, row.answer);
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_EQ(changes.size(), 2);
        EXPECT_EQ(hook.output(), R"j({"hookSpecificOutput":{"decision":)j" + row.decision
                                     + R"j(,"hookEventName":"PermissionRequest"}})j" + "\n");

        // A second answer or finish of the same request changes nothing.
        server.answer(request, Answer::allow());
        server.finish(request, std::nullopt);
        EXPECT_EQ(changes.size(), 2);
    }
    server.stop();
}

// Requests that end without a decision: the hook prints nothing and still ends with status 0.
TEST(ClaudePermissionServer, EndingWithoutDecisionPrintsNothing)
{
    // Nobody at the path, then a socket file nobody listens on.
    EXPECT_EQ(Hook(hookInput("Bash", "{}")).output(), "");
    {
        platform::UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath().constData());
        ASSERT_EQ(::bind(stale.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    EXPECT_EQ(Hook(hookInput("Bash", "{}")).output(), "");

    ClaudePermissionServer server;
    server.start();
    ASSERT_TRUE(server.isListening()) << "a stale socket file is replaced";

    // Answered in the terminal.
    {
        Hook hook(hookInput("Bash", "{}"));
        ASSERT_TRUE(waitForRequests(server, 1));
        server.finish(server.requests().first(), std::nullopt);
        EXPECT_EQ(hook.output(), "");
    }
    // An empty input is no request.
    EXPECT_EQ(Hook("").output(), "");

    // The hook's connection goes away: the request goes too.
    {
        Client client(socketPath());
        ASSERT_TRUE(client.send(hookInput("Bash", "{}").replace("\n", "").replace("\r", "") + "\n"));
        ASSERT_TRUE(waitForRequests(server, 1));
        client.close();
        ASSERT_TRUE(waitForRequests(server, 0));
    }

    // Quit: both pending hooks end with nothing, the socket file is gone.
    Hook first(hookInput("Bash", "{}"));
    Hook second(hookInput("Read", R"j({"file_path": "/etc/hosts"})j"));
    ASSERT_TRUE(waitForRequests(server, 2));
    server.stop();
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(first.output(), "");
    EXPECT_EQ(second.output(), "");
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    EXPECT_EQ(Hook(hookInput("Bash", "{}")).output(), "");
}

// Stop removes only the socket this server bound; start never removes what is not a socket.
TEST(ClaudePermissionServer, RemovesOnlyItsOwnSocket)
{
    const QString path = TestEnvironment::writeFile(QString::fromUtf8(socketPath()), "not a socket");
    ClaudePermissionServer server;
    server.start();
    EXPECT_FALSE(server.isListening());
    EXPECT_TRUE(QFileInfo::exists(path));
    server.stop();
    EXPECT_TRUE(QFileInfo::exists(path));

    QFile::remove(path);
    server.start();
    ASSERT_TRUE(server.isListening());
    ASSERT_TRUE(QFile::remove(path));
    TestEnvironment::writeFile(path, "another copy's file");
    server.stop();
    EXPECT_TRUE(QFileInfo::exists(path));
}

// The socket's folder is owner-only before the server listens, however it was made before; a folder
// that cannot be made so, or a socket that cannot be bound, is reported and nothing listens.
TEST(ClaudePermissionServer, SocketFolderIsPrivateBeforeListening)
{
    const QString folder = platform::applicationSupportFolder();
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool listens;
        QString failure;
    } cases[] = {
        {"missing", [] {}, true, ""},
        {"made open by other code", [&] { ASSERT_EQ(::mkdir(QFile::encodeName(folder), 0755), 0); }, true, ""},
        {"open to everyone", [&] {
             ASSERT_EQ(::mkdir(QFile::encodeName(folder), 0700), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(folder), 0777), 0);
         }, true, ""},
        {"a file in its place", [&] { TestEnvironment::writeFile(folder, "x"); }, false,
         "Skelbrune couldn't listen for Claude Code's permission requests: " + folder + " is not a folder."},
        {"the socket's place taken by a folder", [&] { ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(socketPath()))); },
         false, "Skelbrune couldn't listen for Claude Code's permission requests: Address already in use."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        c.arrange();
        ClaudePermissionServer server;
        server.start();
        EXPECT_EQ(server.isListening(), c.listens);
        EXPECT_EQ(server.failure(), c.failure);
        if (c.listens) {
            struct stat status {};
            ASSERT_EQ(::stat(QFile::encodeName(folder), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0700u);
        }
        server.stop();
    }
    // Only root can hand a folder to another user; the test suite runs as root.
    if (::geteuid() == 0) {
        QDir(folder).removeRecursively();
        ASSERT_EQ(::mkdir(QFile::encodeName(folder), 0755), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder), 65534, 65534), 0);
        ClaudePermissionServer server;
        server.start();
        EXPECT_FALSE(server.isListening());
        EXPECT_EQ(server.failure(), "Skelbrune couldn't listen for Claude Code's permission requests: " + folder
                                        + " belongs to another user.");
        server.stop();
    }
}

// The path limit: 103 bytes listen, 104 do not; the hook then finds nobody.
TEST(ClaudePermissionServer, SocketPathLimit)
{
    const QTemporaryDir temporary(QDir::tempPath() + "/skelbrune-limit-XXXXXX");
    const QString folder = temporary.path();
    for (const int length : {103, 104}) {
        SCOPED_TRACE(length);
        const QString path = folder + "/" + QString(length - folder.size() - 1, 'p');
        ASSERT_EQ(path.toUtf8().size(), length);
        qputenv("SKELBRUNE_PERMISSION_SOCKET", path.toUtf8());
        ClaudePermissionServer server;
        server.start();
        EXPECT_EQ(server.isListening(), length == 103);
        if (server.isListening()) {
            Hook hook(hookInput("Bash", "{}"));
            ASSERT_TRUE(waitForRequests(server, 1));
            server.answer(server.requests().first(), ClaudePermissionAnswer::allow());
            EXPECT_NE(hook.output(), "");
        } else {
            EXPECT_EQ(Hook(hookInput("Bash", "{}")).output(), "");
        }
        server.stop();
    }
}

// Bad input is closed without a reply and leaves the other requests alone; a client that trickles its
// line is closed at one deadline for the whole line and holds up nobody meanwhile.
TEST(ClaudePermissionServer, BadInputIsRefusedAlone)
{
    ManualClock clock;
    ClaudePermissionServer server;
    server.start();
    ASSERT_TRUE(server.isListening());

    Client trickler(socketPath());
    ASSERT_TRUE(trickler.send(R"j({"session_id": ")j"));
    Hook pending(hookInput("Bash", R"j({"command": "ls"})j"));
    ASSERT_TRUE(waitForRequests(server, 1));

    const QList<QByteArray> refused = {
        "not json\n",
        "[1, 2]\n",
        R"j({"session_id": 7, "tool_name": "Bash"})j" "\n",
        R"j({"session_id": "s", "tool_name": ["Bash"]})j" "\n",
        R"j({"session_id": "s", "tool_name": "AskUserQuestion", "tool_input": {"questions": []}})j" "\n",
        R"j({"session_id": "s", "tool_name": "AskUserQuestion", "tool_input": {"questions": [{"header": "no question"}]}})j" "\n",
        QByteArray(ClaudePermissionServer::maxRequestBytes + 10, ' '),
    };
    for (const QByteArray& line : refused) {
        SCOPED_TRACE(line.left(80).constData());
        Client client(socketPath());
        (void)client.send(line);
        EXPECT_EQ(client.replyAtClose(), QByteArray());
        EXPECT_EQ(server.requests().size(), 1);
    }

    // Seconds pass while bytes keep trickling in: the deadline is for the whole line.
    clock.advance(3s);
    ASSERT_TRUE(trickler.send("abc"));
    QCoreApplication::processEvents();
    clock.advance(2s);
    EXPECT_EQ(trickler.replyAtClose(), QByteArray());

    server.answer(server.requests().first(), ClaudePermissionAnswer::allow());
    EXPECT_EQ(pending.output(), R"j({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})j" "\n");
    server.stop();
}

// The hub's two-second rule ends a request once its agent is no longer blocked; requests are listed
// for the agent of their conversation only.
TEST(ClaudePermissionServer, HubEndsRequestsOfAgentsNoLongerBlocked)
{
    ManualClock clock;
    auto owned = std::make_unique<ClaudePermissionServer>();
    ClaudePermissionServer* server = owned.get();
    HerdrClient::Services services;
    services.claudePermissions = std::move(owned);
    services.installClaudeHook = [] {};
    HerdrClient hub(std::move(services));
    server->start();

    HerdrAgent agent = AgentRows::outside(9, "claude", "/home/u/.claude/projects/x/" + session + ".jsonl");
    agent.state = "blocked";
    HubSources::setExternalAgents(hub, {agent});

    Hook hook(hookInput("Bash", "{}"));
    Hook upper(hookInput("Bash", "{}", {}, session.toUpper()));
    ASSERT_TRUE(waitForRequests(*server, 2));
    ASSERT_EQ(hub.permissionRequests(agent).size(), 1) << "an upper-case session id belongs to no agent";
    EXPECT_EQ(hub.permissionRequests(agent).first().sessionID, session);

    clock.advance(2500ms);
    hub.reconcilePermissions();
    EXPECT_EQ(server->requests().size(), 2) << "a blocked agent keeps its request";

    agent.state = "working";
    HubSources::setExternalAgents(hub, {agent});
    hub.reconcilePermissions();
    EXPECT_EQ(hook.output(), "");
    ASSERT_EQ(server->requests().size(), 1);
    EXPECT_EQ(server->requests().first().sessionID, session.toUpper());
    server->stop();
    EXPECT_EQ(upper.output(), "");
}

// Only this user's processes may ask or answer: a peer of another uid is closed unheard, and the hook
// does not talk to a server of another uid.
TEST(ClaudePermissionServer, PeersOfAnotherUserAreRefused)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    // A folder and socket open to all, so that only the credential check can refuse.
    const QTemporaryDir temporary(QDir::tempPath() + "/skelbrune-peer-XXXXXX");
    const QString folder = temporary.path();
    ASSERT_EQ(::chmod(folder.toUtf8().constData(), 0777), 0);
    const QByteArray path = (folder + "/p.sock").toUtf8();
    qputenv("SKELBRUNE_PERMISSION_SOCKET", path);
    ClaudePermissionServer server;
    server.start();
    ASSERT_TRUE(server.isListening());
    ASSERT_EQ(::chmod(path.constData(), 0666), 0);

    const QByteArray line = "{\"session_id\": \"s\", \"tool_name\": \"Bash\"}\n";
    const pid_t child = ::fork();
    if (child == 0) {
        // Async-signal-safe calls only: the parent has threads.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (!ClaudePermissions::connect(fd, path)) {
            ::_exit(3);
        }
        // The server may refuse before the line is written: a send that finds the socket closed is that.
        if (::send(fd, line.constData(), line.size(), MSG_NOSIGNAL) < 0) {
            ::_exit(errno == EPIPE || errno == ECONNRESET ? 0 : 3);
        }
        char byte = 0;
        ::_exit(::recv(fd, &byte, 1, 0) <= 0 ? 0 : 4);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, bound));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "closed without a reply";
    EXPECT_TRUE(server.requests().isEmpty());
    server.stop();

    // A listener of another user at the path: the hook sends nothing to it and prints nothing.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t listener = ::fork();
    if (listener == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
            ::_exit(3);
        }
        (void)!::write(ready[1], "r", 1);
        const int connection = ::accept(fd, nullptr, nullptr);
        const char decision[] = "{\"hookSpecificOutput\":{}}\n";
        (void)!::send(connection, decision, sizeof decision - 1, MSG_NOSIGNAL);
        char byte = 0;
        ::_exit(::recv(connection, &byte, 1, 0) > 0 ? 5 : 0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(Hook(hookInput("Bash", "{}")).output(), "");
    ::kill(listener, SIGKILL);
    ::waitpid(listener, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "the listener never received the request";
}

// A reader that went away before the decision: the hook still ends with status 0.
TEST(ClaudePermissionServer, HookEndsWithZeroWhenItsReaderIsGone)
{
    ClaudePermissionServer server;
    server.start();
    QProcess shell;
    shell.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    shell.start("/bin/bash", {"-c", "printf '%s' \"$1\" | \"$2\" --permission-hook | true; echo \"${PIPESTATUS[1]}\"", "bash",
                              QString::fromUtf8(hookInput("Bash", "{}")), TestEnvironment::appPath()});
    ASSERT_TRUE(waitForRequests(server, 1));
    server.answer(server.requests().first(), ClaudePermissionAnswer::allow());
    ASSERT_TRUE(shell.waitForFinished(bound));
    EXPECT_EQ(shell.readAllStandardOutput(), "0\n");
    server.stop();
}

// Nothing a client does can hold the server's memory without bound: connections still sending their line
// are capped, so are the requests waiting for the user, and a waiting client that keeps sending ends its
// request with no decision. A few stray bytes after the line are forgiven. Connections that idle at the
// cap keep out no hook for long: a whole request is taken at once, and one still on its way takes the
// place of the oldest idle one once that has had its grace.
TEST(ClaudePermissionServer, ConnectionsAndPendingRequestsAreCapped)
{
    ManualClock clock;
    ClaudePermissionServer server;
    server.start();
    ASSERT_TRUE(server.isListening());
    const QByteArray line = hookInput("Bash", "{}").replace("\n", "").replace("\r", "") + "\n";
    const QByteArray lineStart = line.left(20);

    // Connections that never finish their line: the cap's worth are read.
    std::vector<std::unique_ptr<Client>> trickling;
    for (int i = 0; i < ClaudePermissionServer::maxReading; ++i) {
        trickling.push_back(std::make_unique<Client>(socketPath()));
        ASSERT_TRUE(trickling.back()->send(lineStart));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.readingCount() == i + 1; }, bound));
    }
    {
        Client late(socketPath());
        ASSERT_TRUE(late.send(lineStart));
        EXPECT_EQ(late.replyAtClose(), QByteArray()) << "the others are within their grace";
        EXPECT_EQ(server.readingCount(), ClaudePermissionServer::maxReading);
    }
    {
        Client whole(socketPath());
        ASSERT_TRUE(whole.send(line));
        ASSERT_TRUE(waitForRequests(server, 1)) << "a whole line needs no place to wait in";
        server.finish(server.requests().first(), std::nullopt);
        EXPECT_EQ(whole.replyAtClose(), QByteArray("\n"));
    }
    clock.advance(ClaudePermissionServer::readingGrace);
    {
        Client late(socketPath());
        ASSERT_TRUE(late.send(lineStart));
        EXPECT_EQ(trickling.front()->replyAtClose(), QByteArray()) << "the oldest gave way";
        EXPECT_EQ(server.readingCount(), ClaudePermissionServer::maxReading);
        ASSERT_TRUE(late.send(line.mid(lineStart.size())));
        ASSERT_TRUE(waitForRequests(server, 1));
        server.finish(server.requests().first(), std::nullopt);
        EXPECT_EQ(late.replyAtClose(), QByteArray("\n"));
    }
    trickling.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.readingCount() == 0; }, bound));

    // Requests waiting for the user: the cap's worth are kept, the next is closed without a reply.
    std::vector<std::unique_ptr<Client>> waiting;
    for (qsizetype i = 0; i < ClaudePermissionServer::maxPending; ++i) {
        waiting.push_back(std::make_unique<Client>(socketPath()));
        ASSERT_TRUE(waiting.back()->send(line));
        ASSERT_TRUE(waitForRequests(server, i + 1));
    }
    {
        Client refused(socketPath());
        ASSERT_TRUE(refused.send(line));
        EXPECT_EQ(refused.replyAtClose(), QByteArray());
        EXPECT_EQ(server.requests().size(), ClaudePermissionServer::maxPending);
    }

    // Stray bytes after the line keep the request; a stream of them ends it with the lone line feed.
    ASSERT_TRUE(waiting[0]->send("  \t"));
    ASSERT_TRUE(waiting[1]->send(QByteArray(4 * ClaudePermissionServer::extraBytesLimit, 'x')));
    EXPECT_EQ(waiting[1]->replyAtClose(), QByteArray("\n"));
    EXPECT_EQ(server.requests().size(), ClaudePermissionServer::maxPending - 1);
    server.finish(server.requests().first(), std::nullopt);
    EXPECT_EQ(waiting[0]->replyAtClose(), QByteArray("\n")) << "the first request was still waiting";
    server.stop();
}

// Out of descriptors, the server cannot take the hook's connection that waits. It keeps its socket,
// leaves it alone (not woken by it on every turn of the event loop) for a pause, then takes the request.
TEST(ClaudePermissionServer, OutOfDescriptorsItPausesAndKeepsListening)
{
    ManualClock clock;
    ClaudePermissionServer server;
    server.start();
    ASSERT_TRUE(server.isListening());
    Client hook(socketPath());
    ASSERT_TRUE(hook.send(hookInput("Bash", "{}").replace("\n", "").replace("\r", "") + "\n"));
    {
        int attempts = 0;
        const QString listening = QFile::decodeName(socketPath());
        const InjectedFileFaults faults(InjectedFileFaults::counted(
            InjectedFileFaults::failing(InjectedFileFaults::Call::accept, listening, EMFILE), attempts));
        ASSERT_TRUE(QTest::qWaitFor([&] { return attempts > 0; }, bound));
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(attempts, 1);
        EXPECT_TRUE(server.isListening());
    }
    clock.advance(platform::Acceptor::outOfDescriptorsPause);
    EXPECT_TRUE(waitForRequests(server, 1));
    server.stop();
}

// The hook prints a decision only once its whole line, line feed included, has arrived: a reply cut
// short is no decision.
TEST(ClaudePermissionServer, HookPrintsOnlyAWholeDecisionLine)
{
    const QByteArray decision = R"j({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})j";
    const struct {
        const char* name;
        QByteArray reply;
        QByteArray printed;
    } cases[] = {
        {"a whole line", decision + "\n", decision + "\n"},
        {"a whole line and more", decision + "\n{\"x\":1}\n", decision + "\n"},
        {"cut before its line feed", decision, ""},
        {"cut inside the object", decision.left(30), ""},
    };
    const QByteArray path = socketPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        ::unlink(path.constData());
        ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener.get(), 1), 0);
        Hook hook(hookInput("Bash", "{}"));
        // The hook's input is written from the event loop: wait for its connection there.
        platform::UniqueFd connection;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                connection = platform::UniqueFd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
                return connection.valid();
            },
            bound));
        QByteArray request;
        char buffer[4096];
        while (!request.contains('\n')) {
            const ssize_t count = ::recv(connection.get(), buffer, sizeof buffer, 0);
            ASSERT_GT(count, 0);
            request.append(buffer, count);
        }
        ASSERT_EQ(::send(connection.get(), c.reply.constData(), static_cast<std::size_t>(c.reply.size()), MSG_NOSIGNAL),
                  c.reply.size());
        ::shutdown(connection.get(), SHUT_RDWR);
        EXPECT_EQ(hook.output(), c.printed);
    }
    ::unlink(path.constData());
}

// A hook that goes away ends its own request, not the one after it.
TEST(ClaudePermissionServer, AGoneHookEndsItsOwnRequestOnly)
{
    ClaudePermissionServer server;
    server.start();
    const QByteArray line = hookInput("Bash", "{}").replace("\n", "").replace("\r", "") + "\n";
    Client first(socketPath());
    ASSERT_TRUE(first.send(line));
    ASSERT_TRUE(waitForRequests(server, 1));
    Client second(socketPath());
    ASSERT_TRUE(second.send(line));
    ASSERT_TRUE(waitForRequests(server, 2));
    const QString secondID = server.requests().last().id;

    first.close();
    ASSERT_TRUE(waitForRequests(server, 1));
    EXPECT_EQ(server.requests().first().id, secondID);
    server.answer(server.requests().first(), ClaudePermissionAnswer::allow());
    EXPECT_EQ(second.replyAtClose(),
              QByteArray(R"j({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})j" "\n"));
    server.stop();
}
