/*
 * Gives the tabs their common ground: the panel's settings, notice and runner are passed through
 * from the controls, and server calls are made here. `call` sends one request and `allPages`
 * repeats it, following cursors until the server names no further page. Both turn a stale task
 * into `stopped()`, whatever the server answered.
 */
#include "codex_state/CodexTabState.h"

#include "bridges/CodexDailyAPI.h"
#include "codex_state/CodexControlsState.h"
#include "codex_state/CodexPages.h"
#include "hub/HerdrClient.h"
#include "hub/HubTask.h"
#include "model/HerdrProtocol.h"

#include <QSet>

CodexTabState::CodexTabState(CodexControlsState& controls) : m_controls(controls) {}

CodexTabState::~CodexTabState() = default;

const QString& CodexTabState::thread() const
{
    return m_controls.thread();
}

const QString& CodexTabState::project() const
{
    return m_controls.project();
}

bool CodexTabState::preview() const
{
    return m_controls.preview();
}

bool CodexTabState::busy() const
{
    return m_controls.busy();
}

void CodexTabState::refresh()
{
    m_controls.refresh();
}

QCoro::Task<Status> CodexTabState::load(HubTask)
{
    co_return Done{};
}

void CodexTabState::fillPreview() {}

void CodexTabState::run(std::function<QCoro::Task<Status>(HubTask, QString)> action, QString argument)
{
    m_controls.perform(std::move(action), std::move(argument));
}

void CodexTabState::setNotice(const std::optional<QString>& notice)
{
    m_controls.setNotice(notice);
}

HerdrClient* CodexTabState::client() const
{
    return m_controls.hub();
}

PreferencesStore& CodexTabState::preferences() const
{
    return m_controls.preferences();
}

Failure CodexTabState::stopped()
{
    return cancelledFailure();
}

QCoro::Task<Result<QJsonObject>> CodexTabState::call(HubTask task, QString method, QJsonObject params)
{
    // The socket and the token are taken once, before the await, and stay in this frame for the
    // whole call.
    const QString socket = m_controls.socket();
    const platform::CancelToken cancel = task.token();
    Result<QJsonObject> result = co_await CodexDailyAPI::call(method, params, socket, cancel);
    if (task.stale()) {
        co_return stopped();
    }
    co_return result;
}

QCoro::Task<Result<QList<QJsonObject>>> CodexTabState::allPages(HubTask task, QString method, QJsonObject params,
                                                                QString repeated)
{
    QList<QJsonObject> all;
    // Cursors already handed out, kept to end a server's loop. If the pages name "a", "b" and then
    // "a" again, the third page ends the read with `repeated` instead of asking for "a" once more.
    QSet<QString> seen;
    std::optional<QString> cursor;
    while (true) {
        // Each request starts from the caller's parameters, so it holds one cursor at most and the
        // first has none added.
        QJsonObject pageParams = params;
        if (cursor) {
            pageParams.insert(QStringLiteral("cursor"), *cursor);
        }
        const Result<QJsonObject> page = co_await call(task, method, pageParams);
        if (task.stale()) {
            co_return stopped();
        }
        // All or nothing: a failure on a later page drops the pages gathered so far, so a caller
        // never takes a partial list for the whole.
        if (!page) {
            co_return page.failure();
        }
        // Appended before the cursor is examined, since the last page has rows but no next cursor.
        all.append(CodexPages::data(*page));
        const std::optional<QString> next = CodexPages::nextCursor(*page);
        if (!next) {
            co_return all;
        }
        if (seen.contains(*next)) {
            co_return HerdrProtocol::failure(repeated);
        }
        seen.insert(*next);
        cursor = next;
    }
}
