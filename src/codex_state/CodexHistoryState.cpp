/*
 * Loads a conversation's saved items from the app server one page at a time. The first page and
 * later pages share one loader, whose flag decides whether the reply replaces the list or extends
 * it. The cursor kept from the last reply links one call to the next.
 */
#include "codex_state/CodexHistoryState.h"

#include "codex_state/CodexPages.h"
#include "hub/HubTask.h"

#include <QJsonArray>

void CodexHistoryState::perform(Action action, QString argument)
{
    run([this, action](HubTask task, QString value) { return (this->*action)(std::move(task), std::move(value)); },
        std::move(argument));
}

void CodexHistoryState::fillPreview()
{
    m_entries = {
        QJsonObject{{QStringLiteral("item"), QJsonObject{{QStringLiteral("type"), QStringLiteral("agentMessage")},
                                                         {QStringLiteral("text"), QStringLiteral("The project is ready for your review.")}}}},
        QJsonObject{{QStringLiteral("item"),
                     QJsonObject{{QStringLiteral("type"), QStringLiteral("fileChange")},
                                 {QStringLiteral("changes"),
                                  QJsonArray{QJsonObject{{QStringLiteral("path"), QStringLiteral("README.md")},
                                                         {QStringLiteral("diff"), QStringLiteral("+ Updated setup instructions")}}}}}}},
    };
    emit changed();
}

// A reload starts over: after three pages have been fetched, it leaves just the newest page in the
// list.
QCoro::Task<Status> CodexHistoryState::load(HubTask task)
{
    co_return co_await loadHistory(std::move(task), false);
}

QCoro::Task<Status> CodexHistoryState::moreHistory(HubTask task, QString)
{
    co_return co_await loadHistory(std::move(task), true);
}

QCoro::Task<Status> CodexHistoryState::loadHistory(HubTask task, bool more)
{
    QJsonObject params{{QStringLiteral("threadId"), thread()},
                       {QStringLiteral("limit"), pageLimit},
                       {QStringLiteral("sortDirection"), QStringLiteral("desc")}};
    if (more && m_historyCursor) {
        params.insert(QStringLiteral("cursor"), *m_historyCursor);
    }
    const Result<QJsonObject> page = co_await call(task, QStringLiteral("thread/items/list"), params);
    if (task.stale()) {
        co_return stopped();
    }
    // Returning here leaves entries and cursor untouched, so the same page can be requested again.
    if (!page) {
        co_return page.failure();
    }
    if (more) {
        m_entries.append(CodexPages::data(*page));
    } else {
        m_entries = CodexPages::data(*page);
    }
    // Replaced after both kinds of load, so it belongs to the last page received; a reply without
    // a text cursor clears it.
    m_historyCursor = CodexPages::nextCursor(*page);
    emit changed();
    co_return Done{};
}
