/*
 * Keeps the list of saved conversations in step with the server and carries out what the user asks
 * of one of them. Setters and switches change fields on the spot, while server work goes through
 * `perform` into the panel's one runner. Archiving, restoring and renaming each send one call and
 * then reload through `loadSessions`, which replaces the list with its first page; resuming ends
 * at the hub instead. After every await the stale check comes before the result is looked at, so a
 * stale task changes no field.
 */
#include "codex_state/CodexSessionsState.h"

#include "codex_state/CodexPages.h"
#include "hub/HerdrClient.h"
#include "hub/HubTask.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/PreferencesStore.h"

#include <algorithm>

void CodexSessionsState::setSearch(const QString& search)
{
    assign(m_search, search);
}

void CodexSessionsState::setArchived(bool archived)
{
    assign(m_archived, archived);
}

void CodexSessionsState::setArchiveID(const std::optional<QString>& id)
{
    assign(m_archiveID, id);
}

void CodexSessionsState::setRenameID(const std::optional<QString>& id)
{
    assign(m_renameID, id);
}

void CodexSessionsState::setNewName(const QString& name)
{
    assign(m_newName, name);
}

void CodexSessionsState::perform(Action action, QString argument)
{
    // The lambda is no coroutine itself: it only starts the member coroutine, which keeps `this`,
    // the task and the argument in its own frame. Nothing needs the lambda's captures once that
    // call has returned.
    run([this, action](HubTask task, QString value) { return (this->*action)(std::move(task), std::move(value)); },
        std::move(argument));
}

void CodexSessionsState::fillPreview()
{
    m_sessions = {QJsonObject{{QStringLiteral("id"), QStringLiteral("preview")},
                              {QStringLiteral("name"), QStringLiteral("Review project changes")},
                              {QStringLiteral("cwd"), QStringLiteral("/tmp/project")},
                              {QStringLiteral("status"), QJsonObject{{QStringLiteral("type"), QStringLiteral("idle")}}}}};
    emit changed();
}

void CodexSessionsState::startRename(const QJsonObject& entry)
{
    // A missing or non-text name opens an empty field; the preview that `sessionTitle` would fall
    // back on is not offered as a name.
    const QJsonValue name = entry.value(QLatin1String("name"));
    // Both fields are set directly rather than through their setters, so that listeners get one
    // `changed` with the id and the text already matching.
    m_renameID = sessionID(entry);
    m_newName = name.isString() ? name.toString() : QString();
    emit changed();
}

void CodexSessionsState::switchArchived(bool archived)
{
    setArchived(archived);
    if (!preview()) {
        refresh();
    }
}

void CodexSessionsState::confirmArchive()
{
    // Copied first, because the next line clears the field that the action's argument comes from.
    const std::optional<QString> id = m_archiveID;
    setArchiveID(std::nullopt);
    if (id) {
        perform(&CodexSessionsState::archive, *id);
    }
}

QCoro::Task<Status> CodexSessionsState::archive(HubTask task, QString id)
{
    const QJsonObject params{{QStringLiteral("threadId"), id}};
    const Result<QJsonObject> archived = co_await call(task, QStringLiteral("thread/archive"), params);
    if (task.stale()) {
        co_return stopped();
    }
    if (!archived) {
        co_return archived.failure();
    }
    // Takes a copy of the task, which is still needed for the stale check below. If this reload
    // fails, the conversation is archived all the same, but the failure is returned in place of
    // the notice.
    const Status reloaded = co_await loadSessions(task, false);
    if (task.stale()) {
        co_return stopped();
    }
    if (!reloaded) {
        co_return reloaded;
    }
    setNotice(QStringLiteral("Conversation archived. Saved history remains available."));
    co_return Done{};
}

QCoro::Task<Status> CodexSessionsState::load(HubTask task)
{
    co_return co_await loadSessions(std::move(task), false);
}

QCoro::Task<Status> CodexSessionsState::loadSessions(HubTask task, bool more)
{
    // The switch and the search text are read when the load runs, so a change made by a setter
    // alone shows only after the next load.
    QJsonObject params{{QStringLiteral("limit"), pageLimit},
                       {QStringLiteral("archived"), m_archived},
                       {QStringLiteral("useStateDbOnly"), true}};
    if (!m_search.isEmpty()) {
        params.insert(QStringLiteral("searchTerm"), m_search);
    }
    // A first-page load leaves the stored cursor out, so it starts from the top even after several
    // pages have been read.
    if (more && m_sessionsCursor) {
        params.insert(QStringLiteral("cursor"), *m_sessionsCursor);
    }
    const Result<QJsonObject> page = co_await call(task, QStringLiteral("thread/list"), params);
    if (task.stale()) {
        co_return stopped();
    }
    // Up to here the list and the cursor are untouched: a failed load leaves the old rows in view.
    if (!page) {
        co_return page.failure();
    }
    // With 30 rows held and 12 on the next page, `more` gives 42 rows; otherwise those 12 would
    // replace the 30.
    if (more) {
        m_sessions.append(CodexPages::data(*page));
    } else {
        m_sessions = CodexPages::data(*page);
    }
    // Replaced in both cases, and before `changed`, so that listeners see the rows together with
    // the cursor that follows them. A last page leaves it empty.
    m_sessionsCursor = CodexPages::nextCursor(*page);
    emit changed();
    co_return Done{};
}

QCoro::Task<Status> CodexSessionsState::moreSessions(HubTask task, QString)
{
    co_return co_await loadSessions(std::move(task), true);
}

QCoro::Task<Status> CodexSessionsState::resume(HubTask task, QString id)
{
    const QJsonObject params{{QStringLiteral("threadId"), id}, {QStringLiteral("excludeTurns"), true}};
    const Result<QJsonObject> resumed = co_await call(task, QStringLiteral("thread/resume"), params);
    if (task.stale()) {
        co_return stopped();
    }
    if (!resumed) {
        co_return resumed.failure();
    }
    // While the task is not stale the hub is there: only its end cancels the task.
    const Result<QList<HerdrAgent>> live = co_await client()->relistCodexLive();
    if (task.stale()) {
        co_return stopped();
    }
    if (!live) {
        co_return live.failure();
    }
    const QList<HerdrAgent>& agents = *live;
    // A live agent is recognised by its `paneID` being the conversation's id. `found` points into
    // `live`, which stays in this coroutine's frame until the end.
    const auto found = std::find_if(agents.begin(), agents.end(), [&](const HerdrAgent& agent) { return agent.paneID == id; });
    // Not being listed yet is no failure: the server has already resumed the conversation, so the
    // panel stays open with a notice.
    if (found == agents.end()) {
        setNotice(QStringLiteral("Conversation resumed; waiting for discovery."));
        co_return Done{};
    }
    client()->select(*found, true);
    emit closeRequested();
    co_return Done{};
}

QCoro::Task<Status> CodexSessionsState::restore(HubTask task, QString id)
{
    const QJsonObject params{{QStringLiteral("threadId"), id}};
    const Result<QJsonObject> sent = co_await call(task, QStringLiteral("thread/unarchive"), params);
    if (task.stale()) {
        co_return stopped();
    }
    if (!sent) {
        co_return sent.failure();
    }
    co_return co_await loadSessions(std::move(task), false);
}

QCoro::Task<Status> CodexSessionsState::saveName(HubTask task, QString id)
{
    // The name is copied into the parameters before the await, so typing during the call does not
    // alter what is sent.
    const QJsonObject params{{QStringLiteral("threadId"), id}, {QStringLiteral("name"), m_newName}};
    const Result<QJsonObject> sent = co_await call(task, QStringLiteral("thread/name/set"), params);
    if (task.stale()) {
        co_return stopped();
    }
    if (!sent) {
        co_return sent.failure();
    }
    HerdrClient& hub = *client();
    // Only a live agent can have a title to drop; for a conversation that is not running the loop
    // finds nothing and the rename goes on.
    for (const HerdrAgent& agent : hub.codexAgents()) {
        if (agent.paneID == id) {
            preferences().remove(PreferenceKeys::agentTitle.key(agent.id()));
            // The rows carry their titles: the hub hands them out again with Codex's name.
            hub.invalidateInventory();
            break;
        }
    }
    // Reached only once the server has taken the name; a refused one leaves the rename field open
    // with its text.
    setRenameID(std::nullopt);
    co_return co_await loadSessions(std::move(task), false);
}
