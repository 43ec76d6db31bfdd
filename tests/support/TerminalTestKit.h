#pragma once

#include "hub/HerdrClient.h"
#include "platform/StreamingProcess.h"
#include "support/AgentRows.h"
#include "support/HerdrTestKit.h"
#include "support/ManualClock.h"
#include "terminal/SkelbruneTerminalView.h"
#include "terminal_session/TerminalSession.h"

#include <QFile>
#include <QJsonDocument>

#include <memory>

// The live terminal against the fake Herdr on PATH, with a manual clock.
namespace TerminalTestKit {

using namespace HerdrTestKit;

inline const QString kControl = "--session main terminal session control tp1 --cols 100 --rows 30";

inline HerdrAgent paneAgent() { return AgentRows::pane("main", "p1", "claude", std::nullopt, "tp1"); }

inline QByteArray frameRecord(const QByteArray& bytes)
{
    return QJsonDocument(QJsonObject{{"type", "terminal.frame"},
                                     {"encoding", "ansi"},
                                     {"bytes", QString::fromLatin1(bytes.toBase64())},
                                     {"width", 100},
                                     {"height", 30}})
               .toJson(QJsonDocument::Compact)
           + "\n";
}

// A control stream that prints `output`, then logs its input until "terminal.release".
inline QJsonObject controlStream(const QByteArray& output)
{
    return {{"stdout", QString::fromUtf8(output)}, {"control", true}, {"exitOn", "terminal.release"}};
}

struct Fixture {
    ~Fixture()
    {
        if (session) {
            session->stop();
        }
        EXPECT_TRUE(waitUntil([] { return platform::StreamingProcess::liveCount() == 0; })) << "a child still runs";
    }
    // The hub's session for `agent`, not started, shown in a view of its own; replaces an earlier one.
    TerminalSession& open(const HerdrAgent& agent, TerminalSessionSettings settings = {})
    {
        view.reset();
        session = hub.terminalSession(agent, std::move(settings));
        view = std::make_unique<SkelbruneTerminalView>();
        view->attach(*session);
        statuses = {session->status()};
        return *session;
    }
    void watch()
    {
        QObject::connect(session.get(), &TerminalSession::statusChanged, session.get(),
                         [this](const QString& status) { statuses.append(status); });
    }
    // The records the child read, each as its JSON object.
    [[nodiscard]] QList<QJsonObject> records() const
    {
        QFile file(herdr.fake.logPath() + ".input");
        QList<QJsonObject> objects;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    objects.append(QJsonDocument::fromJson(line).object());
                }
            }
        }
        return objects;
    }
    [[nodiscard]] bool waitForRecords(int count) const
    {
        return waitUntil([&] { return records().size() >= count; });
    }

    ManualClock clock;
    HerdrOnPath herdr;
    HerdrClient hub;
    std::unique_ptr<TerminalSession> session;
    std::unique_ptr<SkelbruneTerminalView> view;
    QStringList statuses;
};

} // namespace TerminalTestKit
