#include "slash_commands/CardReading.h"

#include "hub/HubTask.h"
#include "platform/Background.h"
#include "slash_commands/ContextUsage.h"
#include "slash_commands/ResumeEntries.h"

namespace {

// A reading whose owner is gone or has asked again is stale: its result is dropped.
QCoro::Task<> listing(HubTask task, QString project, std::optional<QString> excluding)
{
    const QList<ResumeEntries::Entry> entries =
        co_await platform::inBackground(&ResumeEntries::list, std::move(project), std::move(excluding));
    if (!task.stale()) {
        emit task.owner<CardReading>().resumeListed(entries);
    }
}

QCoro::Task<> context(HubTask task, ContextUsage::Link link)
{
    const ContextUsage::Reading reading = co_await platform::inBackground(&ContextUsage::read, std::move(link));
    if (!task.stale()) {
        emit task.owner<CardReading>().contextRead(reading);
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
    auto task = listing(HubTask(*this, restart()), std::move(project), std::move(excluding));
    Q_UNUSED(task) // ends by itself; a stale result is dropped
}

void CardReading::readContext(ContextUsage::Link link)
{
    auto task = context(HubTask(*this, restart()), std::move(link));
    Q_UNUSED(task) // ends by itself; a stale result is dropped
}
