#pragma once

#include "hub/HerdrAgent.h"
#include "local_agents/ExternalProcess.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Agents found outside Herdr. More of this namespace arrives with local discovery.
namespace ExternalAgents {

// The conversation key of a reference (a UUID, or a ".jsonl" path named by a UUID or
// "rollout-…<UUID>"): the UUID in lower case, else nothing.
[[nodiscard]] std::optional<QString> conversationID(const std::optional<QString>& reference);

// The processes of a process-table text (`NativeProcesses::table()` or `ps -axo
// pid=,ppid=,uid=,stat=,tty=,lstart=,comm=`), in line order. Lines that are not seven fields with a
// five-word start time, whose ids are not numbers, that belong to another user than `uid` (when given)
// or that are zombies are dropped. A terminal of "?" (Linux ps) reads as "??". Pure; any thread.
[[nodiscard]] QList<ExternalProcess> processes(const QString& table, std::optional<int> uid);

// One list in which every agent id and every provider-and-conversation occurs once, sorted by id.
// `managed` (the hub's Herdr and live Codex rows) win over `external` (outside-terminal rows); among outside
// rows those not inside a Herdr pane win. `references` (agent id to reference) overrides a row's own
// reference when its conversation key is worked out. Pure.
[[nodiscard]] QList<HerdrAgent> merge(const QList<HerdrAgent>& managed, const QList<HerdrAgent>& external,
                                      const QHash<QString, QString>& references);

// The first prompt of conversation `sessionID` in the bytes of a Claude Code conversation file (or a slice
// of one): its first line, at most 48 characters, longer ones cut to 47 and "…". Prompts starting with "<"
// or "/" and meta records are passed over. Pure; any thread.
[[nodiscard]] std::optional<QString> firstPrompt(QByteArrayView data, const QString& sessionID);

// The title of conversation `sessionID` in such bytes: the last usable title the user gave, else the last
// one Claude Code made up, else the first prompt. A title of more than 300 characters, or holding a control
// character, is not usable. Pure; any thread.
[[nodiscard]] std::optional<QString> conversationTitle(QByteArrayView data, const QString& sessionID);

// The conversation title of an outside Claude Code agent, for the discovery pass: read from at most the
// last 2,000,000 bytes of its conversation file and kept per file; a file that changed is read again
// only 30 seconds (shared clock) after the last read. None for other providers. Any thread.
[[nodiscard]] std::optional<QString> linkedTitle(const std::optional<QString>& reference,
                                                 const std::optional<QString>& kind, const QString& provider);

} // namespace ExternalAgents
