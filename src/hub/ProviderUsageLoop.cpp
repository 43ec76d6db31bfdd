#include "hub/ProviderUsageLoop.h"

#include "platform/Clock.h"

#include <QPointer>

ProviderUsageLoop::ProviderUsageLoop(Sources sources, QObject* parent) : QObject(parent), m_sources(std::move(sources))
{
}

void ProviderUsageLoop::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    run(QPointer<ProviderUsageLoop>(this));
}

QCoro::Task<> ProviderUsageLoop::run(QPointer<ProviderUsageLoop> self)
{
    while (self) {
        std::optional<ProviderUsage> codexRow;
        if (const CodexUsage codexUsage = self->m_sources.codexUsage) {
            codexRow = co_await codexUsage();
        }
        if (!self) {
            co_return;
        }
        self->publish(codexRow);
        co_await platform::sleep(period);
    }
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
