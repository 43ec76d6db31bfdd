/*
 * Builds a conversation window filled with text for layout and interaction tests, without a real
 * agent behind it. BusyWindow joins a hub with stubbed request channels, a fake reader that
 * supplies the transcript, and a HerdrOutputView whose prompts are merely counted. Its constructor
 * prepares the reader's answer, lists and selects one agent, shows the view and lets the layout
 * settle, so a test starts from a finished window. After a change that queues layout work,
 * settleLayout() has to run again before geometry is measured.
 */
#pragma once

#include "EventTurn.h"
#include "app/EdgeGeometry.h"
#include "conversation/ConversationComposer.h"
#include "conversation/HerdrOutputView.h"
#include "hub/HerdrClient.h"
#include "support/AgentRows.h"
#include "support/BridgeStubs.h"
#include "support/ConversationFiles.h"
#include "support/FakeConversationReader.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <memory>

namespace BusyWindowKit {

inline const QString busySession = QStringLiteral("3b2f6d8e-9c10-4c7e-9a51-0e5b7c1a2f4d");

// Messages long enough that their text covers the window's conversation from edge to edge.
inline QList<AgentTranscriptMessage> busyTranscript()
{
    QList<AgentTranscriptMessage> messages;
    for (int i = 0; i < 16; ++i) {
        const QString text = QStringLiteral("The parser drops the last record when the input ends without a newline; ")
                                 .repeated(4);
        // Even numbers are the user and odd ones the assistant, so the 16 messages run from user
        // "0" to assistant "15" in strict turns.
        messages << AgentTranscriptMessage{QString::number(i), i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
                                           text, std::nullopt};
    }
    return messages;
}

// A fixed list in alphabetical order, whatever arguments the window asks with; "cost", for
// example, is described as "Does cost".
inline QList<AgentCommand> busyCommands()
{
    QList<AgentCommand> commands;
    for (const char* name : {"compact", "context", "cost", "model", "resume", "review", "usage"}) {
        commands << AgentCommand{QString::fromLatin1(name), QStringLiteral("Does ") + QString::fromLatin1(name),
                                 std::nullopt, AgentCommand::Kind::runs(), AgentCommand::Source::builtIn()};
    }
    return commands;
}

// The conversation window at its real size over a conversation full of text, its agent a Claude Code pane
// in `state` whose pending requests the test lists.
struct BusyWindow {
    explicit BusyWindow(const QString& state = QStringLiteral("idle"))
        : hub([this] {
              HerdrClient::Services services;
              services.codexRequests = std::make_unique<StubCodexRequests>();
              auto stub = std::make_unique<StubPermissions>();
              // The hub's services take ownership of the stub; this plain pointer lets tests reach
              // it and is valid only as long as they keep it.
              permissions = stub.get();
              services.claudePermissions = std::move(stub);
              return services;
          }())
    {
        QDir().mkpath(TestEnvironment::path("empty"));
        // An empty folder as the whole PATH keeps programs installed on the machine from being
        // found by name.
        path.set("PATH", TestEnvironment::path("empty"));
        ConversationHubActions actions;
        actions.sendPrompt = [this](HerdrClient&) { ++sent; };
        actions.listCommands = [](const QString&, const QString&) { return busyCommands(); };
        view = std::make_unique<HerdrOutputView>(hub, [] {}, [](bool) {}, actions);
        view->resize(EdgeGeometry::agentWindowSize.toSize());
        // The file the context card reads; the window's conversation comes from the fake reader.
        const QString file = ConversationFiles::write(
            ConversationFiles::projectFolder("-home-me-projects-skelbrune") + '/' + busySession + ".jsonl",
            ConversationFiles::prompt(busySession, "Fix the parser") + ConversationFiles::reply(50000, 100000, 10000),
            QDateTime::currentDateTime());
        agent = AgentRows::pane("main", "1", "claude", file, QStringLiteral("t1"));
        agent.title = "Fix the parser";
        agent.state = state;
        agent.context = "/home/me/projects/skelbrune";
        // The answer must be in place before the agent is selected below, since selecting is what
        // makes the window want the conversation.
        reader.answerAtOnce(AgentTranscriptSnapshot{busyTranscript(), {}});
        HubSources::setAgents(hub, {agent});
        hub.select(agent, false);
        endTurn();
        view->show();
        settleLayout();
    }

    // Lets queued layouts, scroll-bar changes and the window's reading of the hub run.
    void settleLayout() const
    {
        // Handling one round of events can queue another, as when a new layout changes a scroll
        // bar's range and that moves the layout again, so a single pass may stop too early.
        for (int pass = 0; pass < 3; ++pass) {
            endTurn();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // The result is dereferenced unchecked, so the view must contain a composer when this is
    // called.
    [[nodiscard]] ConversationComposer& composer() const { return *view->findChild<ConversationComposer*>(); }

    ManualClock clock;
    ScopedEnvironment path;
    FakeConversationReader reader;
    // Must stay declared before `hub`: the hub's initializer sets it, and if it came later its own
    // nullptr would wipe that out.
    StubPermissions* permissions = nullptr;
    int sent = 0;  // prompts the window sent to the agent
    HerdrClient hub;
    HerdrAgent agent;
    // Declared last, so it is destroyed first, while the hub it was built on still exists.
    std::unique_ptr<HerdrOutputView> view;
};

} // namespace BusyWindowKit

using BusyWindowKit::BusyWindow;
