#include "hub/ProviderUsageLoop.h"

#include "platform/Clock.h"

#include <QPointer>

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
    run(QPointer<ProviderUsageLoop>(this), m_task);
}

QCoro::Task<> ProviderUsageLoop::run(QPointer<ProviderUsageLoop> self, platform::TaskHandle task)
{
    while (self && !task.isCancelled()) {
        std::optional<ProviderUsage> codexRow;
        if (const CodexUsage codexUsage = self->m_sources.codexUsage) {
            codexRow = co_await codexUsage();
        }
        if (!self || task.isCancelled()) {
            break;
        }
        self->publish(codexRow);
        if (!co_await task.sleep(period)) {
            break;
        }
    }
    task.markFinished();
}

void ProviderUsageLoop::publish(const std::optional<ProviderUsage>& codexRow)
{
    const QSet<QString> active = m_sources.activeProviders ? m_sources.activeProviders() : QSet<QString>{};
    QList<ProviderUsage> rows = ProviderUsageSources::collect(codexRow, active, platform::now(), m_sources.catalogue,
                                                              m_sources.installed);
    if (rows == m_rows) {
        return;
    }
    m_rows = std::move(rows);
    emit rowsChanged(m_rows);
}
