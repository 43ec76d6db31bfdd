#pragma once

#include "EventTurn.h"
#include "bridges/CodexRequestControllerInterface.h"
#include "conversation/ConversationPanel.h"
#include "hub/HerdrClient.h"
#include "support/BridgeStubs.h"
#include "support/HerdrTestKit.h"
#include "support/AgentRows.h"
#include "support/FakeConversationReader.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/ScopedEnvironment.h"

#include <QDir>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* out) { *out << texts.join(" | ").toStdString(); }

// The conversation window's state over a real hub whose conversations come from the fake reader and
// whose Codex request channel is a settable set of joined threads. No Herdr program is found unless
// a test puts the fake one on PATH.
namespace ContentKit {

inline HerdrClient::Services services(StubCodexRequests*& controller, StubPermissions*& permissions)
{
    HerdrClient::Services made;
    auto owned = std::make_unique<StubCodexRequests>();
    controller = owned.get();
    made.codexRequests = std::move(owned);
    auto asked = std::make_unique<StubPermissions>();
    permissions = asked.get();
    made.claudePermissions = std::move(asked);
    return made;
}

inline AgentTranscriptMessage message(const QString& id, const QString& role, const QString& text,
                                      std::optional<QString> timestamp = std::nullopt)
{
    return AgentTranscriptMessage{id, role, text, std::move(timestamp)};
}

struct World {
    World() : hub(services(controller, permissions)), panel(hub, [](bool) {})
    {
        QDir().mkpath(TestEnvironment::path("empty"));
        path.set("PATH", TestEnvironment::path("empty"));
    }
    // Selects `agent` (listed as its kind) with `messages` as its conversation.
    void open(const HerdrAgent& agent, const QList<AgentTranscriptMessage>& messages,
              const AgentSessionDetails& details = {})
    {
        reader.answerAtOnce(AgentTranscriptSnapshot{messages, details});
        list(agent);
        hub.select(agent, false);
        endTurn();
    }
    void list(const HerdrAgent& agent)
    {
        if (agent.isExternal()) {
            HubSources::setExternalAgents(hub, {agent});
        } else if (agent.isCodexLive()) {
            HubSources::setCodexAgents(hub, {agent});
        } else {
            HubSources::setAgents(hub, {agent});
        }
        endTurn();
    }

    ManualClock clock;
    ScopedEnvironment path;
    FakeConversationReader reader;
    StubCodexRequests* controller = nullptr;
    StubPermissions* permissions = nullptr;
    HerdrClient hub;
    ConversationPanel panel;
};

// A Claude Code pane of the local Herdr with a conversation file.
inline HerdrAgent herdrPane(const QString& state = "idle")
{
    HerdrAgent agent = AgentRows::pane("s", "1", "claude", QStringLiteral("/c/a.jsonl"), QStringLiteral("t1"));
    agent.state = state;
    agent.context = "/work/skelbrune";
    return agent;
}

} // namespace ContentKit
