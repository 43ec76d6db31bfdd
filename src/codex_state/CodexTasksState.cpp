#include "codex_state/CodexTasksState.h"

#include "model/HerdrProtocol.h"

void CodexTasksState::perform(Action action, QString argument)
{
    run([this, action](QString value) { return (this->*action)(std::move(value)); }, std::move(argument));
}

QCoro::Task<Status> CodexTasksState::load()
{
    const QJsonObject params{{QStringLiteral("threadId"), thread()}, {QStringLiteral("limit"), allPagesLimit}};
    const Result<QList<QJsonObject>> tasks = co_await allPages(QStringLiteral("thread/backgroundTerminals/list"), params,
                                                              QStringLiteral("Repeated background task page."));
    if (!tasks) {
        co_return tasks.failure();
    }
    m_backgroundTasks = *tasks;
    emit changed();
    co_return Done{};
}

QCoro::Task<Status> CodexTasksState::stopTask(QString row)
{
    const int index = row.toInt();
    const QJsonValue process =
        index >= 0 && index < m_backgroundTasks.size() ? m_backgroundTasks.at(index).value(QLatin1String("processId"))
                                                       : QJsonValue();
    if (!process.isString()) {
        co_return HerdrProtocol::failure(QStringLiteral("No process identifier was supplied."));
    }
    const QJsonObject params{{QStringLiteral("threadId"), thread()}, {QStringLiteral("processId"), process}};
    const Result<QJsonObject> sent = co_await call(QStringLiteral("thread/backgroundTerminals/terminate"), params);
    if (!sent) {
        co_return sent.failure();
    }
    const Status reloaded = co_await load();
    if (!reloaded) {
        co_return reloaded;
    }
    setNotice(QStringLiteral("Background command stop requested."));
    co_return Done{};
}
