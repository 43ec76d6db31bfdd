#pragma once

#include "platform/ProcessTable.h"

#include <QString>

#include <chrono>
#include <functional>

// One running copy per user. A launch that is not a test run first offers itself to the running copy:
// when that copy runs the same executable file, it is asked to reopen and this launch ends there. Any
// other launch (an upgraded binary, say) ends the older copies and listens for later launches itself.
namespace SingleCopy {

enum class Outcome {
    endedPeers,     // every peer (possibly none) was sent SIGTERM
    quittingItself, // a peer is being debugged: this copy quits and no copy is signalled
};

// Who counts as a peer. The defaults describe this process; tests name their own fake copies.
struct Scope {
    QString programName = QStringLiteral("skelbrune"); // compared case-sensitively with the executable's file name
    int self = 0;                                      // 0: this process
    const platform::ProcessTable* table = nullptr;     // nullptr: the system's
    std::function<void()> quitItself;                  // empty: a queued application quit
    QString socket;                                    // empty: reopenSocket()
};

// Where the running copy listens for reopen requests: "reopen.sock" in the data folder.
[[nodiscard]] QString reopenSocket();

enum class Handover {
    handedOver,  // the running copy answered that it reopens: this launch ends
    takeOver,    // nothing listens, or another user or executable file does: this launch goes on
    unanswered,  // a copy listens but did not answer within `handoverPatience`: this launch ends, ending nobody
};

// How long a launch keeps trying to be heard by a copy that listens.
inline constexpr std::chrono::milliseconds handoverPatience{1000};

// Asks the running copy to reopen when it listens on the scope's socket, belongs to this user and runs the
// same executable file as this process (same device and inode), and waits for its answer. A listener
// whose queue is full, or that closed the connection unanswered, is alive: the launch tries again for up
// to `handoverPatience` and never takes over from it. Blocks for at most that long.
[[nodiscard]] Handover handOverReopen(const Scope& scope = {});

// Ends the other copies of the current user that are not test runs: SIGTERM at once and, when one is
// still there a second later (on the shared clock), SIGKILL. Both go through a pidfd taken before the
// first signal, so the second cannot reach a process that reused the id. When a copy is being traced by
// a debugger, schedules this copy's quit instead and signals nobody. Errors are ignored. Main thread.
Outcome quitOtherCopies(const Scope& scope = {});

} // namespace SingleCopy
