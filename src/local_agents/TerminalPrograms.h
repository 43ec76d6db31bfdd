#pragma once

#include "platform/Cancellation.h"
#include "platform/ProcessRunner.h"
#include "platform/Result.h"

#include <QString>

#include <qcoro/qcorotask.h>

// The runs of the programs that reach outside terminals (osascript, tmux). Main thread, as the process runner.
namespace TerminalPrograms {

struct Run {
    int status = -1;  // the exit status; -1 when it has none
    QString output;   // standard output and error, merged
};

// Runs the program to its end. A program that never started fails with the system's sentence and
// FailureKind::notStarted, as the process runner reports it: nothing it was given reached anyone. A run past
// its time-out has status -1 and "it did not answer in time."; one ended through `cancel` fails as `cancelled`.
[[nodiscard]] QCoro::Task<Result<Run>> run(platform::ProcessRequest request, platform::CancelToken cancel = {});

} // namespace TerminalPrograms
