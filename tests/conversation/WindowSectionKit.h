#pragma once

#include "EventTurn.h"
#include "bridges/CodexRequestControllerInterface.h"
#include "conversation/ConversationPanel.h"
#include "hub/HerdrClient.h"
#include "support/BridgeStubs.h"
#include "support/HerdrTestKit.h"
#include "support/AgentRows.h"
#include "support/ManualClock.h"

#include <QAction>
#include <QJsonArray>
#include <QMenu>
#include <QWidget>

#include <memory>

// The conversation window's sections tried on their own: a real window state over a hub, inside a plain
// top-level widget. `Connected` puts the hub on the fake Herdr with pane p1 of session "default".
namespace WindowSectionKit {

using namespace HerdrTestKit;

// A request controller that has joined the given conversations and does nothing else.

inline HerdrClient::Services services(const QSet<QString>& threads = {})
{
    HerdrClient::Services services;
    services.scanExternal = []() -> QCoro::Task<Result<QList<HerdrAgent>>> { co_return QList<HerdrAgent>{}; };
    services.listCodexLive = []() -> QCoro::Task<Result<QList<HerdrAgent>>> { co_return QList<HerdrAgent>{}; };
    services.codexRequests = std::make_unique<StubCodexRequests>(threads);
    return services;
}

struct Window {
    explicit Window(const QSet<QString>& threads = {}) : hub(services(threads))
    {
        panel = std::make_unique<ConversationPanel>(hub, [this](bool compact) { resizes << compact; });
        host.resize(510, 580);
    }
    virtual ~Window() = default;
    void select(const HerdrAgent& agent)
    {
        hub.select(agent, false);
        endTurn();
    }

    ManualClock clock;
    HerdrClient hub;
    QList<bool> resizes;
    std::unique_ptr<ConversationPanel> panel;
    QWidget host;
};

inline QJsonObject ok() { return reply({{"result", QJsonObject{}}}); }

// The hub connected to the fake Herdr, pane p1 listed and selected, its screen `screen`.
struct Connected : Window {
    explicit Connected(QJsonObject scenario = {}, const QString& screen = "Allow edit?\n❯ 1. Yes\n  2. No")
    {
        scenario.insert("api schema --json", schema(3));
        scenario.insert(listSessions.join(' '), reply(sessionList({{"default", ""}})));
        scenario.insert("integration status", QJsonObject{{"stdout", "claude: current (1)\n"}});
        scenario.insert("--session default agent list", reply(agentList({"p1"})));
        scenario.insert(paneRead("default", "p1").join(' '), QJsonObject{{"stdout", screen}});
        scenario.insert("--session default agent read p1 --source visible --format text", QJsonObject{{"stdout", screen}});
        herdr.fake.setScenario(scenario);
        hub.connect();
        EXPECT_TRUE(waitUntil([&] { return hub.connected() && !hub.agents().isEmpty(); }));
        if (!hub.agents().isEmpty()) {
            agent = hub.agents().first();
            select(agent);
        }
        EXPECT_TRUE(waitUntil([&] { return hub.visibleOutput() == screen; }));
        endTurn();
    }
    ~Connected() override { settle(); }

    // Waits until nothing is in flight for the agent.
    [[nodiscard]] bool idle() const
    {
        const bool idle = waitUntil([&] { return !hub.sendingIDs().contains(agent.id()); });
        endTurn();
        return idle;
    }
    [[nodiscard]] int calls(const QStringList& rest) const
    {
        return herdr.callsOf(QStringList{"--session", "default"} + rest);
    }

    HerdrOnPath herdr;
    HerdrAgent agent;
};

// The entry of `menu` titled `text`.
inline QAction* item(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

} // namespace WindowSectionKit
