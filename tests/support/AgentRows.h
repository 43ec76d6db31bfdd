/*
 * Builds `HerdrAgent` rows with fixed, predictable fields, so that a test passes just what it
 * cares about. `pane`, `live` and `outside` each fill a fresh agent, while the remote builders
 * start from a `pane` row and change it. `ids` turns a list of rows into their ids, in the same
 * order, for comparing whole lists at once.
 */
#pragma once

#include "model/HerdrAgent.h"

#include <QString>

// Small builders of agent rows for tests.
namespace AgentRows {

inline HerdrAgent pane(const QString& session, const QString& paneID, const QString& provider = "claude",
                       std::optional<QString> reference = std::nullopt, std::optional<QString> terminal = std::nullopt)
{
    HerdrAgent agent;
    agent.session = session;
    agent.paneID = paneID;
    agent.provider = provider;
    agent.transcriptReference = reference;
    // Kind and reference are set together or not at all, so a row without a transcript has
    // neither.
    agent.transcriptKind = reference ? std::optional<QString>("path") : std::nullopt;
    agent.terminalID = terminal;
    agent.title = "pane " + paneID;
    agent.state = "idle";
    agent.context = "Local session";
    return agent;
}

inline HerdrAgent live(const QString& thread, bool acceptsDirectInput = true)
{
    HerdrAgent agent;
    agent.acceptsDirectInput = acceptsDirectInput;
    agent.paneID = thread;
    agent.session = "codex-live";
    // The thread id serves as pane id and transcript reference alike, hence the kind "id" and not
    // "path".
    agent.transcriptReference = thread;
    agent.transcriptKind = "id";
    // Threads that share their first four characters get the same title: "9a8b7c6d-…" becomes
    // "live 9a8b". Tell such rows apart by pane id.
    agent.title = "live " + thread.left(4);
    agent.provider = "codex";
    agent.state = "working";
    agent.context = "/work/project";
    return agent;
}

inline HerdrAgent outside(int pid, const QString& provider = "codex", std::optional<QString> reference = std::nullopt,
                          bool herdrOwned = false)
{
    HerdrAgent agent;
    agent.externalProcess = ExternalProcess{pid, 1, "Mon Dec 14 09:00:00 2026", provider, "pts/1", std::nullopt, 1000};
    agent.herdrOwned = herdrOwned;
    // Pid 42 gives pane "42" and title "outside 42".
    agent.paneID = QString::number(pid);
    agent.session = "external";
    agent.transcriptReference = reference;
    agent.transcriptKind = reference ? std::optional<QString>("path") : std::nullopt;
    agent.title = "outside " + QString::number(pid);
    agent.provider = provider;
    agent.state = "idle";
    agent.context = "/work/project";
    return agent;
}

inline HerdrAgent remote(const QString& machineID, const QString& paneID, const QString& provider = "codex",
                         std::optional<QString> reference = std::nullopt)
{
    // State, context and transcript rule come from `pane`; no terminal is passed, so `terminalID`
    // stays empty.
    HerdrAgent agent = pane("default", paneID, provider, reference);
    agent.machine = HerdrMachine{machineID, "Mini", "mini.local", "default", true};
    return agent;
}

// Claude in pane `paneID` of machine m1, with its terminal ("t" and the pane).
inline HerdrAgent remoteClaude(const QString& paneID = "7")
{
    HerdrAgent agent = remote("m1", paneID, "claude");
    agent.terminalID = "t" + paneID;
    return agent;
}

inline QStringList ids(const QList<HerdrAgent>& agents)
{
    QStringList result;
    for (const auto& agent : agents) {
        result << agent.id();
    }
    return result;
}

} // namespace AgentRows
