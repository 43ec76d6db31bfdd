#pragma once

#include "model/HerdrAgent.h"

#include <QSet>
#include <QString>

#include <optional>

// What the conversation window offers for its agent: whether a reply can be sent, the header's status
// text, whether terminal text replaces the transcript. Pure rules over one reading of the hub's state,
// so every agent kind can be checked as a table.
namespace ConversationRules {

// The hub's state as the window reads it, for the selected agent (or none).
struct Facts {
    std::optional<HerdrAgent> agent;
    bool agentConnected = false;
    bool active = false;                  // a Herdr connection has been requested
    bool connected = false;               // the Herdr connection is up
    QString visibleOutput;
    bool hookManagerScreen = false;       // the visible text is the hook-review screen
    QSet<QString> connectedThreads;       // live Codex conversations the request controller joined
    QSet<QString> sendingIDs;
    bool lightWorking = false;            // the hub's light for the agent
    bool recentlyActive = false;          // an outside agent's conversation file changed just now
    QString draft;
    qsizetype attachmentCount = 0;
    bool raw = false;
    bool hasTranscript = false;
    bool hasTranscriptNotice = false;
    bool hasConversationLink = false;     // the hub finds a conversation reference for the agent
    bool codexAgentsEmpty = true;
    bool cardPending = false;             // a permission or question of the agent's is answered here
    bool choosingAgain = false;           // the user asked to choose another conversation for the terminal

    bool operator==(const Facts&) const = default;
};

[[nodiscard]] bool hookReview(const Facts& facts);
[[nodiscard]] bool startupAttention(const Facts& facts);
[[nodiscard]] bool canSend(const Facts& facts);
[[nodiscard]] bool canSubmit(const Facts& facts);
[[nodiscard]] bool agentIsReplying(const Facts& facts);
[[nodiscard]] bool showTerminal(const Facts& facts);
[[nodiscard]] bool choosingCodex(const Facts& facts);
// The live Codex conversations as the chooser lists them: those that ask the user first, else in the
// server's order.
[[nodiscard]] QList<HerdrAgent> codexChoices(QList<HerdrAgent> conversations);
[[nodiscard]] QString statusLabel(const Facts& facts);
// The one line the conversation area shows while the window has no agent; `away` is the agent it showed.
[[nodiscard]] QString awayLine(const Facts& facts, const std::optional<HerdrAgent>& away);

} // namespace ConversationRules
