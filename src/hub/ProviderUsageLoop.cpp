/*
 * Runs one coroutine that fetches the Codex row, rebuilds the usage rows and sleeps for a period,
 * until its task goes stale or the sleep reports an end.
 */
#include "hub/ProviderUsageLoop.h"

#include "hub/HubTask.h"
#include "platform/Clock.h"

ProviderUsageLoop::ProviderUsageLoop(Sources sources, QObject* parent) : QObject(parent), m_sources(std::move(sources))
{
}

ProviderUsageLoop::~ProviderUsageLoop() { m_task.cancel(); }

void ProviderUsageLoop::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    run(HubTask(*this, m_task));
}

QCoro::Task<> ProviderUsageLoop::run(HubTask task)
{
    while (!task.stale()) {
        std::optional<ProviderUsage> codexRow;
        // The local copy keeps the callable alive while its coroutine is suspended, even if the
        // owner goes away.
        if (const CodexUsage codexUsage = task.owner<ProviderUsageLoop>().m_sources.codexUsage) {
            codexRow = co_await codexUsage();
        }
        // The owner may have gone during the wait, so this check must come before the next use of
        // it.
        if (task.stale()) {
            break;
        }
        task.owner<ProviderUsageLoop>().publish(codexRow);
        const bool goOn = co_await task.sleep(period);  // trap 2
        if (!goOn) {
            break;
        }
    }
    task.markFinished();
}

void ProviderUsageLoop::publish(const std::optional<ProviderUsage>& codexRow)
{
    // Without this source no provider counts as in use.
    const QSet<QString> active = m_sources.activeProviders ? m_sources.activeProviders() : QSet<QString>{};
    QList<ProviderUsage> rows = ProviderUsageSources::collect(codexRow, active, platform::now(), m_sources.catalogue,
                                                              m_sources.installed);
    if (rows == m_rows) {
        return;
    }
    m_rows = std::move(rows);
    emit rowsChanged(m_rows);
}
