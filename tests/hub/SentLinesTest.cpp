#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"

#include "support/AgentRows.h"
#include "support/BridgeStubs.h"
#include "support/HubSources.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString conversation = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
const QString sent = "Sent to its tmux pane.";
const QString failed =
    "Couldn't confirm that the agent took the message. Check its tmux pane before sending again; your draft is kept.";

struct Kind {
    const char* name;
    HerdrAgent row;
    void (*list)(HerdrClient&, const QList<HerdrAgent>&);
    bool codexCard;  // its cards come from the Codex app server, else from Claude Code
};

} // namespace

// A line saying a send went out goes once the agent's turn ends (it waits again after working) or a card
// comes for it, for every kind of agent such a line is shown for. The working phase the send itself starts
// leaves it, and a failure's line stays over both.
TEST(SentLines, GoWithTheAgentsTurnOrACard)
{
    auto permissions = std::make_unique<StubPermissions>();
    auto codex = std::make_unique<StubCodexRequests>();
    StubPermissions& claudeCards = *permissions;
    StubCodexRequests& codexCards = *codex;
    HerdrClient::Services services;
    services.claudePermissions = std::move(permissions);
    services.codexRequests = std::move(codex);
    HerdrClient hub(std::move(services));

    const QString file = "/home/user/.claude/projects/-work-project/" + conversation + ".jsonl";
    HerdrAgent machine = AgentRows::remoteClaude();
    machine.transcriptReference = file;
    machine.transcriptKind = "path";
    const QList<Kind> kinds = {
        {"tmux", AgentRows::outside(700, "claude", file), &HubSources::setExternalAgents, false},
        {"Herdr pane", AgentRows::pane("default", "p1", "claude", file, "t1"), &HubSources::setAgents, false},
        {"machine", machine, &HubSources::setRemoteAgents, false},
        {"Codex", AgentRows::live(conversation), &HubSources::setCodexAgents, true},
    };
    int cardNumber = 0;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString id = kind.row.id();
        const auto listed = [&](const QString& state) {
            HerdrAgent row = kind.row;
            row.state = state;
            kind.list(hub, {row});
        };
        const auto cardArrives = [&] {
            const QString number = QString::number(++cardNumber);
            if (kind.codexCard) {
                codexCards.listed.append(CodexRequest{QUuid::createUuid(), number.toUtf8(), conversation,
                                                      "item/commandExecution/requestApproval", "{}"});
                emit codexCards.changed();
            } else {
                ClaudePermissionRequest request;
                request.id = number;
                request.sessionID = conversation;
                request.arrived = QDateTime::currentDateTimeUtc();
                claudeCards.listed.append(request);
                emit claudeCards.requestsChanged();
            }
        };
        const auto status = [&] { return hub.sendStatus().value(id); };

        // The send sets the agent working; its turn's end takes the line.
        listed("idle");
        hub.sends().setSentStatus(id, sent);
        listed("working");
        EXPECT_EQ(status(), sent);
        listed("done");
        EXPECT_EQ(status(), "");

        // Working already as the line came: a question it then waits on takes it.
        listed("working");
        hub.sends().setSentStatus(id, sent);
        listed("working");
        EXPECT_EQ(status(), sent);
        listed("blocked");
        EXPECT_EQ(status(), "");

        // A card that comes takes it; one pending before it came does not.
        listed("idle");
        hub.sends().setSentStatus(id, sent);
        cardArrives();
        EXPECT_EQ(status(), "");
        hub.sends().setSentStatus(id, sent);
        listed("idle");
        EXPECT_EQ(status(), sent);
        cardArrives();
        EXPECT_EQ(status(), "");

        // A failure stays to be read, over the turn and a card.
        hub.sends().setSendStatus(id, failed);
        listed("working");
        listed("idle");
        cardArrives();
        EXPECT_EQ(status(), failed);

        claudeCards.listed.clear();
        codexCards.listed.clear();
        kind.list(hub, {});
    }
}
