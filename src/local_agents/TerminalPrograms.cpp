/*
 * Runs one program through the process runner and sorts its outcome into a Run or a Failure. Only
 * a program that never started or was cancelled becomes a Failure; a non-zero exit is still a Run,
 * so callers must check its status too.
 */
#include "local_agents/TerminalPrograms.h"

namespace TerminalPrograms {

QCoro::Task<Result<Run>> run(platform::ProcessRequest request, platform::CancelToken cancel)
{
    const platform::ProcessResult result = co_await platform::ProcessRunner::run(std::move(request), std::move(cancel));
    switch (result.outcome) {
    case platform::ProcessOutcome::succeeded:
        co_return Run{0, QString::fromUtf8(result.output)};
    case platform::ProcessOutcome::nonZeroExit:
        co_return Run{result.exitCode, QString::fromUtf8(result.output)};
    case platform::ProcessOutcome::failedToStart:
        co_return Failure{QStringLiteral("Skelbrune.Process"), result.systemError, result.errorText, FailureKind::notStarted};
    case platform::ProcessOutcome::timedOut:
        co_return Run{-1, QStringLiteral("it did not answer in time.")};
    case platform::ProcessOutcome::cancelled:
        co_return cancelledFailure();
    // Both leave the switch and return whatever output was gathered, with status -1.
    case platform::ProcessOutcome::crashed:
    case platform::ProcessOutcome::outputTooLarge:
        break;
    }
    co_return Run{-1, QString::fromUtf8(result.output)};
}

} // namespace TerminalPrograms
