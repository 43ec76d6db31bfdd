#include "codex_state/CodexSessionsState.h"

#include "bridges/CodexRequestControllerInterface.h"
#include "codex_state/CodexPages.h"
#include "hub/HerdrClient.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/PreferencesStore.h"

#include <QSet>

#include <algorithm>

#define CODEX_SESSIONS_SETTER(name, member, type)    \
    void CodexSessionsState::name(const type& value) \
    {                                                \
        if (member == value) {                       \
            return;                                  \
        }                                            \
        member = value;                              \
        emit changed();                              \
    }

CODEX_SESSIONS_SETTER(setSearch, m_search, QString)
CODEX_SESSIONS_SETTER(setArchiveID, m_archiveID, std::optional<QString>)
CODEX_SESSIONS_SETTER(setRenameID, m_renameID, std::optional<QString>)
CODEX_SESSIONS_SETTER(setNewName, m_newName, QString)

#undef CODEX_SESSIONS_SETTER

void CodexSessionsState::setArchived(bool archived)
{
    if (m_archived != archived) {
        m_archived = archived;
        emit changed();
    }
}

void CodexSessionsState::perform(Action action, QString argument)
{
    run([this, action](QString value) { return (this->*action)(std::move(value)); }, std::move(argument));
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
    const QJsonValue name = entry.value(QLatin1String("name"));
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
    const std::optional<QString> id = m_archiveID;
    setArchiveID(std::nullopt);
    if (id) {
        perform(&CodexSessionsState::archive, *id);
    }
}

QCoro::Task<Status> CodexSessionsState::archive(QString id)
{
    const QJsonObject params{{QStringLiteral("threadId"), id}};
    const Result<QJsonObject> archived = co_await call(QStringLiteral("thread/archive"), params);
    if (!archived) {
        co_return archived.failure();
    }
    const Status reloaded = co_await loadSessions(false);
    if (!reloaded) {
        co_return reloaded;
    }
    setNotice(QStringLiteral("Conversation archived. Saved history remains available."));
    co_return Done{};
}

QCoro::Task<Status> CodexSessionsState::load()
{
    const Status status = co_await loadSessions(false);
    co_return status;
}

QCoro::Task<Status> CodexSessionsState::loadSessions(bool more)
{
    QJsonObject params{{QStringLiteral("limit"), pageLimit},
                       {QStringLiteral("archived"), m_archived},
                       {QStringLiteral("useStateDbOnly"), true}};
    if (!m_search.isEmpty()) {
        params.insert(QStringLiteral("searchTerm"), m_search);
    }
    if (more && m_sessionsCursor) {
        params.insert(QStringLiteral("cursor"), *m_sessionsCursor);
    }
    const Result<QJsonObject> page = co_await call(QStringLiteral("thread/list"), params);
    if (!page) {
        co_return page.failure();
    }
    if (more) {
        m_sessions.append(CodexPages::data(*page));
    } else {
        m_sessions = CodexPages::data(*page);
    }
    m_sessionsCursor = CodexPages::nextCursor(*page);
    emit changed();
    co_return Done{};
}

QCoro::Task<Status> CodexSessionsState::moreSessions(QString)
{
    const Status status = co_await loadSessions(true);
    co_return status;
}

QCoro::Task<Status> CodexSessionsState::resume(QString id)
{
    const QJsonObject params{{QStringLiteral("threadId"), id}, {QStringLiteral("excludeTurns"), true}};
    const Result<QJsonObject> resumed = co_await call(QStringLiteral("thread/resume"), params);
    if (!resumed) {
        co_return resumed.failure();
    }
    if (!client()) {
        co_return Done{};
    }
    const HerdrClient::AgentListing listing = client()->listCodexLive();
    const Result<QList<HerdrAgent>> live = co_await listing();
    if (!live) {
        co_return live.failure();
    }
    HerdrClient* hub = client();
    if (!hub) {
        co_return Done{};
    }
    const QList<HerdrAgent> agents = *live;
    hub->setCodexAgents(agents);
    hub->invalidateInventory();
    QSet<QString> panes;
    for (const HerdrAgent& agent : agents) {
        panes.insert(agent.paneID);
    }
    hub->codexRequests().watch(panes);
    const auto found = std::find_if(agents.begin(), agents.end(), [&](const HerdrAgent& agent) { return agent.paneID == id; });
    if (found == agents.end()) {
        setNotice(QStringLiteral("Conversation resumed; waiting for discovery."));
        co_return Done{};
    }
    hub->select(*found, true);
    emit closeRequested();
    co_return Done{};
}

QCoro::Task<Status> CodexSessionsState::restore(QString id)
{
    const QJsonObject params{{QStringLiteral("threadId"), id}};
    const Result<QJsonObject> sent = co_await call(QStringLiteral("thread/unarchive"), params);
    if (!sent) {
        co_return sent.failure();
    }
    const Status reloaded = co_await loadSessions(false);
    co_return reloaded;
}

QCoro::Task<Status> CodexSessionsState::saveName(QString id)
{
    const QJsonObject params{{QStringLiteral("threadId"), id}, {QStringLiteral("name"), m_newName}};
    const Result<QJsonObject> sent = co_await call(QStringLiteral("thread/name/set"), params);
    if (!sent) {
        co_return sent.failure();
    }
    if (HerdrClient* hub = client()) {
        for (const HerdrAgent& agent : hub->codexAgents()) {
            if (agent.paneID == id) {
                preferences().remove(PreferenceKeys::agentTitle.key(agent.id()));
                // The rows carry their titles: the hub hands them out again with Codex's name.
                hub->invalidateInventory();
                break;
            }
        }
    }
    setRenameID(std::nullopt);
    const Status reloaded = co_await loadSessions(false);
    co_return reloaded;
}
