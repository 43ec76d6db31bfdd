#pragma once

#include "hub/HerdrClient.h"
#include "model/HerdrProtocol.h"
#include "services/SkelbruneModel.h"
#include "support/BridgeStubs.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"

#include <memory>

// An app model whose hub has quiet neighbours: an outside-agent scan that finds nothing or fails, no
// live Codex conversations, and an optional Codex usage row. Agents are set directly on the hub.
class PanelWorld {
public:
    struct Options {
        std::optional<QString> scanFailure;
        std::optional<ProviderUsage> codexUsage;
    };

    PanelWorld() : PanelWorld(Options{}) {}
    explicit PanelWorld(Options options)
    {
        HerdrClient::Services services;
        services.scanExternal = [failure = options.scanFailure]() -> QCoro::Task<Result<QList<HerdrAgent>>> {
            if (failure) {
                co_return HerdrProtocol::failure(*failure);
            }
            co_return Result<QList<HerdrAgent>>(QList<HerdrAgent>());
        };
        services.listCodexLive = []() -> QCoro::Task<Result<QList<HerdrAgent>>> {
            co_return Result<QList<HerdrAgent>>(QList<HerdrAgent>());
        };
        services.claudePermissions = std::make_unique<StubPermissions>();
        services.codexRequests = std::make_unique<StubCodexRequests>();
        services.installClaudeHook = [] {};
        services.codexUsage = [row = options.codexUsage]() -> QCoro::Task<std::optional<ProviderUsage>> { co_return row; };
        model = std::make_unique<SkelbruneModel>(false, std::move(services));
    }

    [[nodiscard]] HerdrClient& hub() const { return model->herdr(); }

    // Sets the hub's Herdr panes and lets the model pass the change on.
    void setAgents(const QList<HerdrAgent>& agents)
    {
        HubSources::setAgents(hub(), agents);
        clock.advance(SkelbruneModel::hubThrottle);
    }

    // Starts discovery and the usage loop (their first passes publish at once).
    void startDiscovery()
    {
        hub().restoreConnection();
        clock.advance(SkelbruneModel::hubThrottle);
    }

    ManualClock clock;
    std::unique_ptr<SkelbruneModel> model;

private:
};

// A Herdr pane in `context` with `state` ("blocked" needs you, "working", "done" or "idle").
inline HerdrAgent panelAgent(const QString& paneID, const QString& title, const QString& state,
                             const QString& context = QStringLiteral("/work/api"), const QString& provider = QStringLiteral("claude"))
{
    HerdrAgent agent;
    agent.paneID = paneID;
    agent.session = QStringLiteral("main");
    agent.title = title;
    agent.provider = provider;
    agent.state = state;
    agent.context = context;
    return agent;
}
