#pragma once

#include "model/ExternalProcess.h"
#include "model/HerdrAgent.h"
#include "platform/Cancellation.h"
#include "platform/ProcessTable.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Agents found outside Herdr: the discovery pass over the process table and what it reads.
namespace ExternalAgents {

// The working folder and the conversation files an agent holds open for writing.
struct OpenFiles {
    QString cwd;  // "Project unavailable" when unknown
    QStringList transcripts;

    bool operator==(const OpenFiles&) const = default;
};

// Where one pass reads from. The defaults read this system.
struct ScanOptions {
    // The /proc tree (a fixture tree in tests); nullptr: the system's.
    const platform::ProcessTable* source = nullptr;
    // The table text; returning nothing makes the pass run `ps`. Empty: the in-process table of `source`.
    std::function<std::optional<QString>()> table;
    QString ps = QStringLiteral("/bin/ps");
    // The current user; nothing: getuid().
    std::optional<int> uid;
    // Print the "Observed …" line; nothing: when the launch arguments hold "--check-discovery-live".
    std::optional<bool> printCounts;
};

// One discovery pass: a row for every agent program of the current user found in the process table,
// in table order, with its working folder, conversation and (Claude Code) live state, "suspended" while it
// is stopped in its terminal. Rows of processes that are gone by the end of the pass are left out. Fails
// only when no table can be read (the `ps` run's sentence), or when `cancel` fires (checked once per
// candidate). The reading runs on a worker thread; completes on the caller's (main) thread.
[[nodiscard]] QCoro::Task<Result<QList<HerdrAgent>>> scan(ScanOptions options = {}, platform::CancelToken cancel = {});

// The process-table text: the in-process table, else `ps -axo pid=,ppid=,uid=,stat=,tty=,lstart=,comm=`
// (8 seconds at most). Main thread.
[[nodiscard]] QCoro::Task<Result<QString>> processTable(ScanOptions options = {});

// The rows of one pass over the processes of a table (every user's, in table order), already filtered
// for liveness. Blocking file reads; any thread. `cancelled` is asked once per candidate; when it says
// yes the pass ends with no rows.
[[nodiscard]] std::optional<QList<HerdrAgent>> rows(const QList<ExternalProcess>& everyone, const ScanOptions& options,
                                                    const std::function<bool()>& cancelled = {});

// The line a pass prints with "--check-discovery-live", for the current user's processes.
[[nodiscard]] QString countsLine(const QList<ExternalProcess>& mine);

// Processes by id; the first occurrence of an id wins. Pure.
[[nodiscard]] QHash<int, ExternalProcess> table(const QList<ExternalProcess>& processes);

// Reads the open-files text of `NativeProcesses::openFiles`. Pure.
[[nodiscard]] OpenFiles openFiles(const QString& text);

// "blocked", "working" or "idle" for a lower-cased Claude Code status text. Pure.
[[nodiscard]] QString claudeState(const QString& status);

// The moment a table's start text names ("Thu Dec 3 09:34:10 2026", or day before month), local time;
// the distant past (an invalid date) when it cannot be read. Any thread.
[[nodiscard]] QDateTime startDate(const QString& started);

// What Claude Code's session file (`file`, its bytes) says of `process`; nothing when it is not about
// that process (another pid, or a start more than ten seconds apart, as it stands or moved by `clockStep`,
// the seconds the wall clock was stepped since the boot time was kept) or cannot be read. Pure.
struct ClaudeSession {
    QString sessionID;
    QString state;  // "blocked", "working", "idle" or "unknown"
    std::optional<QDateTime> since;
};
[[nodiscard]] std::optional<ClaudeSession> claudeSession(const QByteArray& file, const ExternalProcess& process,
                                                         qint64 clockStep = 0);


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
