#pragma once

#include "platform/ProcessTable.h"

#include <QString>

#include <functional>

// One running copy per user: a launch that is not a test run ends the older copies.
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
};

// Ends the other copies of the current user that are not test runs: SIGTERM at once and, when one is
// still there a second later (on the shared clock), SIGKILL. Both go through a pidfd taken before the
// first signal, so the second cannot reach a process that reused the id. When a copy is being traced by
// a debugger, schedules this copy's quit instead and signals nobody. Errors are ignored. Main thread.
Outcome quitOtherCopies(const Scope& scope = {});

} // namespace SingleCopy
