/*
 * Runs Herdr's `integration` commands in the background and publishes what they report. A check
 * reads the status once; an install runs one command per target and then reads the status to
 * verify the result. Both share the busy flag, which keeps a second run from starting until the
 * first has ended. Results reach the views through the setters, with the flag cleared last.
 */
#include "actions/IntegrationSetup.h"

#include "hub/HerdrClient.h"
#include "hub/HerdrClientRun.h"
#include "hub/HubTask.h"

#include <algorithm>

namespace {

const QString installedSentence = QStringLiteral(
    "Integrations installed. Existing agents may need to be resumed or restarted in Herdr to load their hooks. "
    "Live links appear after they report their session.");

// A failed run keeps its own failure, so callers handle a command error and a parse error the same
// way.
Result<QList<HerdrIntegration>> readStatus(const Result<QByteArray>& output)
{
    return output ? HerdrIntegration::parse(*output) : Result<QList<HerdrIntegration>>(output.failure());
}

} // namespace

IntegrationSetup::IntegrationSetup(HerdrClient& hub, QObject* parent) : QObject(parent), m_hub(hub) {}

void IntegrationSetup::checkIntegrations()
{
    if (m_busy) {
        return;
    }
    const std::optional<QString> program = m_hub.resolveExecutable();
    if (!program) {
        return;
    }
    // Set before the coroutine is called, because a QCoro task runs at once up to its first
    // suspension. Setting the flag afterwards could overwrite the coroutine's own reset and leave
    // this object busy.
    setBusy(true);
    check(HubTask(*this, platform::TaskHandle()), *program);
}

void IntegrationSetup::installIntegrations(const QStringList& targets)
{
    if (m_busy || targets.isEmpty()) {
        return;
    }
    // One unknown name refuses the whole request. Before a status has been read `m_integrations`
    // is empty, so every target is refused.
    const bool allListed = std::all_of(targets.cbegin(), targets.cend(), [&](const QString& target) {
        return HerdrIntegration::targets().contains(target)
               && std::any_of(m_integrations.cbegin(), m_integrations.cend(),
                              [&](const HerdrIntegration& entry) { return entry.id == target; });
    });
    if (!allListed) {
        return;
    }
    const std::optional<QString> program = m_hub.resolveExecutable();
    if (!program) {
        return;
    }
    setBusy(true);
    install(HubTask(*this, platform::TaskHandle()), *program, targets);
}

QStringList IntegrationSetup::recommendedIntegrations() const
{
    QSet<QString> providers;
    for (const HerdrAgent& agent : m_hub.agents()) {
        // Lowercased to match the ids, which are compared as they stand: an agent with provider
        // "ABC" counts for the entry "abc".
        providers.insert(agent.provider.toLower());
    }
    QStringList recommended;
    for (const HerdrIntegration& entry : m_integrations) {
        if (entry.isCurrent()) {
            continue;
        }
        if (providers.contains(entry.id) || entry.state != QLatin1String("not installed")) {
            recommended.append(entry.id);
        }
    }
    return recommended;
}

QCoro::Task<> IntegrationSetup::check(HubTask task, QString program)
{
    const QStringList arguments{QStringLiteral("integration"), QStringLiteral("status")};
    const Result<QByteArray> output = co_await HerdrClientRun::run(program, arguments, commandTimeout);
    // Tested after each `co_await` and before `owner` is used, since the owner may have changed or
    // gone while the command ran.
    if (task.stale()) {
        co_return;
    }
    IntegrationSetup& self = task.owner<IntegrationSetup>();
    const Result<QList<HerdrIntegration>> status = readStatus(output);
    if (status) {
        self.setIntegrations(*status);
        // Success also clears the sentence left by an earlier install; a failed check replaces it
        // but keeps the last known list.
        self.setMessage(std::nullopt);
    } else {
        self.setMessage(status.error());
    }
    self.setBusy(false);
}

QCoro::Task<> IntegrationSetup::install(HubTask task, QString program, QStringList targets)
{
    QStringList failures;
    for (const QString& target : std::as_const(targets)) {
        // Built before co_await: GCC 12 coroutine trap 1, see the async idiom in docs/architecture.md.
        const QStringList arguments{QStringLiteral("integration"), QStringLiteral("install"), target};
        const Result<QByteArray> output = co_await HerdrClientRun::run(program, arguments, commandTimeout);
        if (task.stale()) {
            co_return;
        }
        // A failed target is noted and the loop goes on, so the remaining targets still get their
        // install.
        if (!output) {
            failures.append(target);
        }
    }
    const QStringList statusArguments{QStringLiteral("integration"), QStringLiteral("status")};
    const Result<QByteArray> output = co_await HerdrClientRun::run(program, statusArguments, commandTimeout);
    if (task.stale()) {
        co_return;
    }
    IntegrationSetup& self = task.owner<IntegrationSetup>();
    const Result<QList<HerdrIntegration>> status = readStatus(output);
    // Without a status nothing can be verified, so the names collected so far are dropped and only
    // the status error is shown.
    if (!status) {
        self.setMessage(QStringLiteral("Setup ran, but verification failed: ") + status.error());
        self.setBusy(false);
        co_return;
    }
    self.setIntegrations(*status);
    // A command that succeeded is not enough: the target must also be listed as current. One whose
    // command failed stays a failure even if it is listed as current.
    for (const QString& target : std::as_const(targets)) {
        const bool current = std::any_of(status->cbegin(), status->cend(), [&](const HerdrIntegration& entry) {
            return entry.id == target && entry.isCurrent();
        });
        if (!current) {
            failures.append(target);
        }
    }
    // A target can be added by both loops. With targets b, a, where b's command fails and neither
    // ends up current, the list is b, b, a and the message names "a, b".
    failures.removeDuplicates();
    failures.sort();
    if (failures.isEmpty()) {
        self.setMessage(installedSentence);
    } else {
        self.setMessage(QStringLiteral("Setup needs attention: ") + failures.join(QStringLiteral(", "))
                        + QStringLiteral(". Check provider installation and configuration, then retry."));
    }
    // Comes after the list and message, so a slot on `busyChanged` sees the final outcome and may
    // start the next run.
    self.setBusy(false);
}

void IntegrationSetup::setIntegrations(const QList<HerdrIntegration>& integrations)
{
    if (m_integrations == integrations) {
        return;
    }
    // Stored before the signals, so slots that read the property back get the new value.
    m_integrations = integrations;
    emit integrationsChanged();
    emit changed();
}

void IntegrationSetup::setBusy(bool busy)
{
    if (m_busy == busy) {
        return;
    }
    m_busy = busy;
    emit busyChanged();
    emit changed();
}

void IntegrationSetup::setMessage(const std::optional<QString>& message)
{
    if (m_message == message) {
        return;
    }
    m_message = message;
    emit messageChanged();
    emit changed();
}
