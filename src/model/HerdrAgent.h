#pragma once

#include "model/AgentHost.h"
#include "model/AgentState.h"
#include "model/ExternalProcess.h"
#include "model/HerdrMachine.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

enum class AgentProvider;

// One agent row, wherever it runs: a Herdr pane (here or on a saved machine), an agent program in an
// outside terminal, or a live Codex conversation. Every builder sets every field.
struct HerdrAgent {
    std::optional<HerdrMachine> machine;
    std::optional<ExternalProcess> externalProcess;
    bool acceptsDirectInput = false;
    bool herdrOwned = false;
    QString paneID;
    QString session;
    std::optional<QString> transcriptReference;
    std::optional<QString> transcriptKind;
    std::optional<QString> terminalID;
    QString title;
    QString provider;
    QString state;  // Herdr's word; read it with agentState()
    QString context;
    std::optional<QDateTime> since;
    // The title the user gave the agent ("agentTitle.<id>"; an empty one too), stamped on by the hub.
    std::optional<QString> userTitle = std::nullopt;

    bool operator==(const HerdrAgent&) const = default;

    // Length-prefixed identity: keys drafts, titles, links, the selection and state tracking.
    [[nodiscard]] QString id() const;
    [[nodiscard]] AgentState agentState() const { return ::agentState(state); }
    [[nodiscard]] bool isRemote() const { return machine.has_value(); }
    [[nodiscard]] bool isExternal() const { return externalProcess.has_value(); }
    [[nodiscard]] bool isCodexLive() const { return !machine && session == QLatin1String("codex-live"); }
    // The first two arguments of every Herdr command line about this agent.
    [[nodiscard]] QStringList commandPrefix() const;

    // Naming, the same wherever an agent is shown.
    // `userTitle`, else `title`.
    [[nodiscard]] QString displayTitle() const { return userTitle.value_or(title); }
    // "<machine label> · " on a saved machine, then the last folder of an absolute `context`, else
    // `context` unchanged ("/" stays "/"). Also the agent list's project group.
    [[nodiscard]] QString projectLabel() const;
    // Claude when the lower-cased provider contains "claude", else Codex when it contains "codex".
    [[nodiscard]] std::optional<AgentProvider> knownProvider() const;
    // Where the agent runs: a live Codex conversation, an outside agent's host application, Herdr
    // (its own panes, and outside agents that Herdr started), else none.
    [[nodiscard]] AgentHost host() const;
    // "Codex app", the host application's name, "Herdr", or nothing.
    [[nodiscard]] std::optional<QString> hostLabel() const;
    // The conversation file whose changes make an outside agent count as working, else nothing.
    [[nodiscard]] std::optional<QString> activityFile() const;
    // Whether a change at `modified` is less than 10 seconds before `now` (or after it); pure.
    [[nodiscard]] static bool isRecent(const std::optional<QDateTime>& modified, const QDateTime& now);
    // When a change at `modified` stops counting as recent.
    [[nodiscard]] static QDateTime activityEnds(const QDateTime& modified);
};

// The agent of `agents` whose id is `id`; none when it is not listed.
[[nodiscard]] std::optional<HerdrAgent> findByID(const QList<HerdrAgent>& agents, const QString& id);

Q_DECLARE_METATYPE(HerdrAgent)
