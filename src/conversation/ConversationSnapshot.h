#pragma once

#include "conversation/ConversationRules.h"
#include "model/AgentCommand.h"
#include "model/AgentLight.h"
#include "model/AgentSessionDetails.h"
#include "model/AgentTranscriptMessage.h"
#include "model/ClaudePermissionRequest.h"
#include "model/HerdrAgent.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

// The user's fold of the terminal controls: it holds while the request whose card is pending (none: empty)
// and the terminal view (`raw`) stay as they were when it was made.
struct PadFold {
    QString request;
    bool raw = false;
    bool folded = false;

    bool operator==(const PadFold&) const = default;
};

// The conversation window's own state, shared by whichever agent is selected; only `attachments` is per agent.
struct ConversationViewState {
    bool remoteFiles = false;
    bool interactiveTerminal = false;
    bool dailyControls = false;
    QString dailyTab = QStringLiteral("Queue");
    bool compact = false;
    bool raw = false;
    std::optional<PadFold> padFold;
    // "Choose another Codex conversation…": the chooser shows over the linked conversation, which stays
    // linked until another is picked. Ends with the selection.
    bool choosingAgain = false;
    int commandIndex = 0;
    std::optional<QString> dismissedCommand;
    std::optional<NativeCommand> nativeSheet;
    std::optional<std::pair<QString, HerdrAgent>> screenNotice;
    bool showActivity = false;
    QString terminalText;
    std::optional<HerdrAgent> migration;
    // The agent the open window showed until the hub dropped it (Herdr, the Codex server or the local scan
    // went away; where its source answers without it, the window closes); it is shown again only when the
    // same run is listed again.
    std::optional<HerdrAgent> away;
    bool confirmingClose = false;
    bool renaming = false;
    QString name;
    int nameRevision = 0;
    QHash<QString, QList<QUrl>> attachments;  // by the key of the agent's draft (DraftStore::keyOf)
    bool dropTargeted = false;

    bool operator==(const ConversationViewState&) const = default;
};

// Everything the window's sections show, read once from the hub and the window's state: the sections
// render from it, so one event-loop turn of hub changes makes one reading, not one per section and signal.
struct ConversationSnapshot {
    std::optional<QString> selectedID;
    std::optional<HerdrAgent> agent;     // the selection as the hub lists it
    ConversationRules::Facts facts;
    ConversationViewState view;
    QList<QUrl> attachments;             // the selected agent's

    // The rules' answers for `facts`.
    bool canSend = false;
    bool canSubmit = false;
    bool hookReview = false;
    bool startupAttention = false;
    bool agentIsReplying = false;
    bool showTerminal = false;
    bool choosingCodex = false;
    QString statusLabel;
    QString displayTitle;                // empty without an agent

    // The hub's state for the selected agent.
    std::optional<AgentLight> light;
    bool threadConnected = false;        // a live conversation whose thread the request controller joined
    bool codexPending = false;           // a Codex request waits on the agent's thread
    bool sending = false;
    bool stopping = false;
    bool noticeApplies = false;          // the screen notice speaks of the shown agent (or its terminal)
    bool conversationGone = false;       // its terminal's chosen live conversation is no longer loaded
    bool queueHeld = false;              // Codex holds the live conversation's queue
    QString sendStatus;
    std::optional<QString> error;
    std::optional<QString> outputError;
    QString output;
    bool hasLoadedOutput = false;
    QList<AgentTranscriptMessage> transcript;
    std::optional<QString> transcriptNotice;
    AgentSessionDetails sessionDetails;
    QList<HerdrAgent> codexAgents;
    QList<ClaudePermissionRequest> permissionRequests;

    bool operator==(const ConversationSnapshot&) const = default;
};

// True when `a` and `b` agree on every part named (members or functions of a snapshot): a section
// renders again only when what it shows differs.
template <typename... Parts>
[[nodiscard]] bool samePart(const ConversationSnapshot& a, const ConversationSnapshot& b, const Parts&... parts)
{
    return ((std::invoke(parts, a) == std::invoke(parts, b)) && ...);
}
