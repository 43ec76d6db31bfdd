/*
 * Lists the conversation's background commands and asks the server to end one of them. `load`
 * gathers every page before it replaces the list, and `stopTask` finds its command by row in that
 * list, then loads again.
 */
#include "codex_state/CodexTasksState.h"

#include "hub/HubTask.h"
#include "model/HerdrProtocol.h"

void CodexTasksState::perform(Action action, QString argument)
{
    run([this, action](HubTask task, QString value) { return (this->*action)(std::move(task), std::move(value)); },
        std::move(argument));
}

QCoro::Task<Status> CodexTasksState::load(HubTask task)
{
    const QJsonObject params{{QStringLiteral("threadId"), thread()}, {QStringLiteral("limit"), allPagesLimit}};
    const Result<QList<QJsonObject>> tasks = co_await allPages(task, QStringLiteral("thread/backgroundTerminals/list"),
                                                              params, QStringLiteral("Repeated background task page."));
    if (task.stale()) {
        co_return stopped();
    }
    if (!tasks) {
        co_return tasks.failure();
    }
    // Replaced only when all pages have arrived; after a failure the earlier rows stay.
    m_backgroundTasks = *tasks;
    emit changed();
    co_return Done{};
}

QCoro::Task<Status> CodexTasksState::stopTask(HubTask task, QString row)
{
    // The row is looked up in the list as it stands when the action runs, before any await can
    // replace it.
    const int index = row.toInt();
    // A row outside the list gives a null value, which fails the text check below just as a
    // missing "processId" does. With 3 commands, row 3 ends there and nothing is sent.
    const QJsonValue process =
        index >= 0 && index < m_backgroundTasks.size() ? m_backgroundTasks.at(index).value(QLatin1String("processId"))
                                                       : QJsonValue();
    if (!process.isString()) {
        co_return HerdrProtocol::failure(QStringLiteral("No process identifier was supplied."));
    }
    const QJsonObject params{{QStringLiteral("threadId"), thread()}, {QStringLiteral("processId"), process}};
    const Result<QJsonObject> sent = co_await call(task, QStringLiteral("thread/backgroundTerminals/terminate"), params);
    if (task.stale()) {
        co_return stopped();
    }
    if (!sent) {
        co_return sent.failure();
    }
    // The task is copied because it is checked again afterwards. The notice waits for the reload,
    // so a failed reload reports its own failure instead.
    const Status reloaded = co_await load(task);
    if (task.stale()) {
        co_return stopped();
    }
    if (!reloaded) {
        co_return reloaded;
    }
    setNotice(QStringLiteral("Background command stop requested."));
    co_return Done{};
}
