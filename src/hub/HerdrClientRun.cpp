/*
 * Runs a command-line program through the process runner and turns the outcome into either its
 * output bytes or a Failure. The time-out is clamped before the launch; afterwards failedRequest
 * searches the output for a message from the program itself, for a cancelled run as well as for
 * one that ended badly.
 */
#include "hub/CommandLineTools.h"
#include "hub/HerdrClient.h"
#include "hub/HerdrClientRun.h"
#include "model/HerdrProtocol.h"
#include "platform/ProcessRunner.h"
#include "platform/Spawn.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <algorithm>
#include <limits>

namespace {

// No time-out is below zero, and none is longer than the clock can schedule.
platform::Millis boundedTimeout(platform::Millis timeout)
{
    // For example, -5 ms becomes 0, and a value above 2147483647 ms, about 24.8 days, becomes that
    // limit.
    return std::clamp(timeout, platform::Millis{0}, platform::Millis{std::numeric_limits<int>::max()});
}

// The reply's "error.message" when the output is such an object, else the generic sentence.
Failure failedRequest(const QByteArray& output)
{
    // Output that is not JSON gives a null document, and the lookups on it give empty values
    // instead of failing, so such input reaches the generic sentence without a test of its own.
    const QJsonObject error = QJsonDocument::fromJson(output).object().value(QStringLiteral("error")).toObject();
    const QJsonValue message = error.value(QStringLiteral("message"));
    if (message.isString()) {
        return HerdrProtocol::failure(message.toString());
    }
    return HerdrProtocol::failure(
        QStringLiteral("Herdr request failed. Check the selected session and installed CLI version."));
}

} // namespace

QCoro::Task<Result<QByteArray>> HerdrClientRun::run(QString program, QStringList arguments, platform::Millis timeout,
                                                    platform::CancelToken cancel)
{
    // Same as the tool environment without the subscription cleanup: no "HERDR_*", PATH = searchPath.
    platform::ProcessRequest request(std::move(program), std::move(arguments), CommandLineTools::environment(false),
                                     boundedTimeout(timeout));
    platform::ProcessResult result = co_await platform::ProcessRunner::run(std::move(request), std::move(cancel));
    switch (result.outcome) {
    case platform::ProcessOutcome::succeeded:
        co_return std::move(result.output);
    case platform::ProcessOutcome::failedToStart:
        // Keeps the system's error code and text under a kind of its own, so a caller can tell a
        // program that never ran from one that ran and failed.
        co_return Failure{QStringLiteral("Skelbrune.Process"), result.systemError, result.errorText, FailureKind::notStarted};
    case platform::ProcessOutcome::outputTooLarge:
        co_return HerdrProtocol::failure(QStringLiteral("Herdr response exceeded the local size limit."));
    case platform::ProcessOutcome::cancelled:
        co_return cancelledFailure(failedRequest(result.output).message);
    // A program stopped part-way may have printed only part of its reply. That does not parse as
    // JSON, so the generic sentence is used.
    case platform::ProcessOutcome::nonZeroExit:
    case platform::ProcessOutcome::crashed:
    case platform::ProcessOutcome::timedOut:
        break;
    }
    co_return failedRequest(result.output);
}

std::optional<QString> HerdrClient::findProgram(const QString& name) { return CommandLineTools::find(name); }
