#include "slash_commands/CardReading.h"

#include "platform/Background.h"
#include "slash_commands/ContextUsage.h"
#include "slash_commands/ResumeEntries.h"

#include <QPointer>

namespace {

// A reading whose owner is gone or has asked again is stale: its result is dropped.
bool stale(const QPointer<CardReading>& owner, const platform::TaskHandle& task)
{
    return !owner || task.isCancelled();
}

QCoro::Task<> listing(QPointer<CardReading> owner, platform::TaskHandle task, QString project, std::optional<QString> excluding)
{
    const QList<ResumeEntries::Entry> entries =
        co_await platform::inBackground(&ResumeEntries::list, std::move(project), std::move(excluding));
    if (!stale(owner, task)) {
        emit owner->resumeListed(entries);
    }
}

QCoro::Task<> context(QPointer<CardReading> owner, platform::TaskHandle task, ContextUsage::Link link)
{
    const ContextUsage::Reading reading = co_await platform::inBackground(&ContextUsage::read, std::move(link));
    if (!stale(owner, task)) {
        emit owner->contextRead(reading);
    }
}

} // namespace

CardReading::CardReading(QObject* parent) : QObject(parent) {}

CardReading::~CardReading() { m_task.cancel(); }

platform::TaskHandle CardReading::restart()
{
    m_task.cancel();
    m_task = platform::TaskHandle();
    return m_task;
}

void CardReading::listResumable(QString project, std::optional<QString> excluding)
{
    auto task = listing(this, restart(), std::move(project), std::move(excluding));
    Q_UNUSED(task) // ends by itself; a stale result is dropped
}

void CardReading::readContext(ContextUsage::Link link)
{
    auto task = context(this, restart(), std::move(link));
    Q_UNUSED(task) // ends by itself; a stale result is dropped
}
