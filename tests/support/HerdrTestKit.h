#pragma once

#include "platform/ProcessRunner.h"
#include "support/FakeHerdr.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

// Scenario builders and the fake Herdr program on PATH, for the hub tests that connect.
namespace HerdrTestKit {

inline QJsonObject reply(const QJsonObject& stdoutObject) { return {{"stdout", stdoutObject}}; }
// What a command prints as plain text (a pane's screen, the integration status).
inline QJsonObject textReply(const QString& output) { return {{"stdout", output}}; }
inline QJsonObject sequence(const QJsonArray& replies) { return {{"sequence", replies}}; }
inline QJsonObject schema(int protocol) { return reply({{"schemas", QJsonObject{}}, {"protocol", protocol}}); }

struct Session {
    QString name;
    QString socket;  // empty: none
};

inline QJsonObject sessionList(const QList<Session>& sessions)
{
    QJsonArray records;
    for (const Session& session : sessions) {
        QJsonObject record{{"name", session.name}, {"running", true}};
        if (!session.socket.isEmpty()) {
            record.insert("socket_path", session.socket);
        }
        records.append(record);
    }
    return {{"sessions", records}};
}

// Claude Code panes, each with its terminal id ("t" and the pane id unless given).
inline QJsonObject agentList(const QStringList& panes, const QHash<QString, QString>& terminals = {})
{
    QJsonArray agents;
    for (const QString& pane : panes) {
        agents.append(QJsonObject{{"pane_id", pane},
                                  {"agent", "claude"},
                                  {"agent_status", "idle"},
                                  {"terminal_id", terminals.value(pane, "t" + pane)}});
    }
    return {{"agents", agents}};
}

inline bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 60'000); }

// Lets whatever has already started run to its end: every child process has ended and been released,
// and the event queue has run dry. Then an assertion that something did not happen holds for good, as
// long as the manual clock stands still. (Not for a test that holds a child on a gate.)
inline void settle()
{
    EXPECT_TRUE(waitUntil([] { return platform::ProcessRunner::liveCount() == 0; })) << "a child is still running";
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The fake Herdr program installed as "herdr" in a folder that is the whole PATH.
class HerdrOnPath {
public:
    HerdrOnPath() : folder(TestEnvironment::path("bin"))
    {
        QDir().mkpath(folder);
        QFile::link(fake.program(), program());
        path.set("PATH", folder);
    }
    [[nodiscard]] QString program() const { return folder + "/herdr"; }
    [[nodiscard]] int callsOf(const QStringList& arguments) const { return fake.callsOf(arguments); }

    QString folder;
    FakeHerdr fake;
    ScopedEnvironment path;
};

// A reply held back by the fake until release(): its "waitFor" path.
inline QString gate(const QString& name)
{
    QDir().mkpath(TestEnvironment::path("gates"));
    return TestEnvironment::path("gates/" + name);
}
inline QJsonObject held(QJsonObject response, const QString& gatePath)
{
    response.insert("waitFor", gatePath);
    return response;
}
inline bool isHeld(const QString& gatePath) { return QFile::exists(gatePath + ".waiting"); }
inline void release(const QString& gatePath) { TestEnvironment::writeFile(gatePath, ""); }

inline const QStringList listSessions{"session", "list", "--json"};

inline QStringList paneRead(const QString& session, const QString& pane)
{
    return {"--session", session, "pane", "read", pane, "--source", "visible", "--format", "text"};
}

} // namespace HerdrTestKit
