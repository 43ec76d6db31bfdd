#include "codex_state/CodexControlsState.h"

#include "bridges/CodexDailyAPI.h"
#include "bridges/CodexLocalServer.h"
#include "bridges/CodexRequestControllerInterface.h"
#include "codex_state/CodexPages.h"
#include "codex_state/CodexProjectFile.h"
#include "hub/HerdrClient.h"
#include "model/HerdrProtocol.h"
#include "platform/Background.h"
#include "preferences/PreferencesStore.h"
#include "preferences/SkelbrunePreferences.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QUuid>
#include <QSet>

#include <algorithm>

namespace {

const QString previewArgument = QStringLiteral("--preview-codex-daily");
const QString tabArgument = QStringLiteral("--daily-tab");
const QString retryAdvice = QStringLiteral(" Refresh before retrying an action whose result is uncertain.");
constexpr int allPagesLimit = 100;
constexpr int pageLimit = 30;

QString filesKey(const QString& thread)
{
    return QStringLiteral("skelbrune.files.") + thread;
}

using CodexPages::nextCursor;

QString text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

} // namespace

const QStringList& CodexControlsState::tabNames()
{
    static const QStringList names{QStringLiteral("Queue"),    QStringLiteral("Files"),   QStringLiteral("Model"),
                                   QStringLiteral("Sessions"), QStringLiteral("History"), QStringLiteral("Tasks")};
    return names;
}

bool CodexControlsState::isPreview(const QStringList& arguments)
{
    return arguments.contains(previewArgument);
}

CodexControlsState::CodexControlsState(HerdrClient& client, QString thread, QString project, QString tab)
    : CodexControlsState(client, std::move(thread), std::move(project), std::move(tab), Services())
{
}

CodexControlsState::CodexControlsState(HerdrClient& client, QString thread, QString project, QString tab,
                                       Services services)
    : m_client(&client),
      m_thread(std::move(thread)),
      m_project(std::move(project)),
      m_arguments(services.arguments.isEmpty() ? QCoreApplication::arguments() : std::move(services.arguments)),
      m_socket(services.socket ? std::move(services.socket) : std::function<QString()>(&CodexLocalServer::socketPath)),
      m_preferences(services.preferences ? services.preferences : &SkelbrunePreferences::shared()),
      m_chooser(std::move(services.chooser)),
      m_preview(isPreview(m_arguments)),
      m_tab(std::move(tab))
{
}

CodexControlsState::~CodexControlsState() = default;

void CodexControlsState::release()
{
    m_released = true;
    if (!m_busy) {
        delete this;
    }
}

QStringList CodexControlsState::offeredTabs() const
{
    return m_thread.isEmpty() ? QStringList{QStringLiteral("Sessions")} : tabNames();
}

QJsonObject CodexControlsState::selectedModel() const
{
    for (const QJsonObject& entry : m_models) {
        const QJsonValue name = entry.value(QLatin1String("model"));
        if (name.isString() && name.toString() == m_model) {
            return entry;
        }
    }
    return {};
}

QStringList CodexControlsState::efforts() const
{
    QStringList efforts;
    for (const QJsonValue& entry : selectedModel().value(QLatin1String("supportedReasoningEfforts")).toArray()) {
        const QJsonValue effort = entry.toObject().value(QLatin1String("reasoningEffort"));
        if (effort.isString()) {
            efforts.append(effort.toString());
        }
    }
    return efforts;
}

std::optional<QString> CodexControlsState::draftID() const
{
    if (!m_client) {
        return std::nullopt;
    }
    for (const HerdrAgent& agent : m_client->codexAgents()) {
        if (agent.paneID == m_thread) {
            return agent.id();
        }
    }
    return std::nullopt;
}

// ---- Setters ----

#define CODEX_CONTROLS_SETTER(name, member, type)   \
    void CodexControlsState::name(const type& value) \
    {                                                \
        if (member == value) {                       \
            return;                                  \
        }                                            \
        member = value;                              \
        emit changed();                              \
    }

CODEX_CONTROLS_SETTER(setModel, m_model, QString)
CODEX_CONTROLS_SETTER(setEffort, m_effort, QString)
CODEX_CONTROLS_SETTER(setSearch, m_search, QString)
CODEX_CONTROLS_SETTER(setArchiveID, m_archiveID, std::optional<QString>)
CODEX_CONTROLS_SETTER(setEditing, m_editing, std::optional<QString>)
CODEX_CONTROLS_SETTER(setQueueText, m_queueText, QString)
CODEX_CONTROLS_SETTER(setQueuedAttachments, m_queuedAttachments, QList<QJsonObject>)
CODEX_CONTROLS_SETTER(setRenameID, m_renameID, std::optional<QString>)
CODEX_CONTROLS_SETTER(setNewName, m_newName, QString)
CODEX_CONTROLS_SETTER(setPrompt, m_prompt, QString)
CODEX_CONTROLS_SETTER(setFilePreview, m_filePreview, QString)
CODEX_CONTROLS_SETTER(setNotice, m_notice, std::optional<QString>)

#undef CODEX_CONTROLS_SETTER

void CodexControlsState::setArchived(bool archived)
{
    if (m_archived != archived) {
        m_archived = archived;
        emit changed();
    }
}

void CodexControlsState::setTab(const QString& tab)
{
    if (m_tab == tab) {
        return;
    }
    m_tab = tab;
    setNotice(std::nullopt);
    emit changed();
    refresh();
}

void CodexControlsState::setFileText(const QString& text)
{
    if (m_fileText == text) {
        return;
    }
    m_fileText = text;
    emit changed();
    if (m_preview || !m_client) {
        return;
    }
    if (const auto id = draftID()) {
        m_client->draftStore()->setDraft(*id, text);
    }
}

void CodexControlsState::setFiles(const QStringList& paths)
{
    if (m_files == paths) {
        return;
    }
    m_files = paths;
    emit changed();
    if (!m_preview) {
        m_preferences->setValue(filesKey(m_thread), QVariant(paths));
    }
}

void CodexControlsState::setBusy(bool busy)
{
    if (m_busy != busy) {
        m_busy = busy;
        emit busyChanged(busy);
        emit changed();
    }
}

// ---- Showing, the runner, refreshing ----

void CodexControlsState::shown()
{
    if (m_preview) {
        fillPreview();
        const qsizetype flag = m_arguments.indexOf(tabArgument);
        if (flag >= 0 && flag + 1 < m_arguments.size()) {
            setTab(m_arguments.at(flag + 1));
        }
        return;
    }
    if (const auto id = draftID(); id && m_client) {
        m_fileText = m_client->draftStore()->draft(*id);
    }
    m_files = m_preferences->value(filesKey(m_thread)).toStringList();
    emit changed();
    refresh();
}

void CodexControlsState::fillPreview()
{
    m_activeTurn = QStringLiteral("preview-turn");
    m_queue = {
        QJsonObject{{QStringLiteral("id"), QStringLiteral("preview-1")},
                    {QStringLiteral("input"), CodexDailyAPI::input(QStringLiteral("Check the project’s tests and explain any failures."))}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("preview-2")},
                    {QStringLiteral("input"), CodexDailyAPI::input(QStringLiteral("Then prepare the release notes."))}},
    };
    m_models = {QJsonObject{
        {QStringLiteral("model"), QStringLiteral("gpt-6")},
        {QStringLiteral("defaultReasoningEffort"), QStringLiteral("medium")},
        {QStringLiteral("supportedReasoningEfforts"),
         QJsonArray{QJsonObject{{QStringLiteral("reasoningEffort"), QStringLiteral("medium")}},
                    QJsonObject{{QStringLiteral("reasoningEffort"), QStringLiteral("high")}}}},
    }};
    m_model = QStringLiteral("gpt-6");
    m_effort = QStringLiteral("medium");
    m_sessions = {QJsonObject{{QStringLiteral("id"), QStringLiteral("preview")},
                              {QStringLiteral("name"), QStringLiteral("Review project changes")},
                              {QStringLiteral("cwd"), QStringLiteral("/tmp/project")},
                              {QStringLiteral("status"), QJsonObject{{QStringLiteral("type"), QStringLiteral("idle")}}}}};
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

void CodexControlsState::perform(Action action, QString argument)
{
    if (m_busy) {
        return;
    }
    setBusy(true);
    setNotice(std::nullopt);
    run(this, action, std::move(argument));
}

QCoro::Task<> CodexControlsState::run(QPointer<CodexControlsState> self, Action action, QString argument)
{
    const Status status = co_await ((*self).*action)(argument);
    if (!self) {
        co_return;
    }
    if (!status) {
        self->setNotice(status.error() + retryAdvice);
    }
    self->setBusy(false);
    emit self->finished();
    if (self && self->m_released) {
        delete self.data();
    }
}

void CodexControlsState::refresh()
{
    if (m_preview) {
        return;
    }
    perform(&CodexControlsState::refreshTab, m_tab);
}

QCoro::Task<Status> CodexControlsState::refreshTab(QString tab)
{
    // Named before returning: a value awaited inside co_return was miscompiled here before.
    Status status = Done{};
    if (tab == QLatin1String("Queue")) {
        status = co_await loadQueue();
    } else if (tab == QLatin1String("Model")) {
        status = co_await loadModels();
    } else if (tab == QLatin1String("Sessions")) {
        status = co_await loadSessions(false);
    } else if (tab == QLatin1String("History")) {
        status = co_await loadHistory(false);
    } else if (tab == QLatin1String("Tasks")) {
        status = co_await loadTasks();
    }
    co_return status;
}

void CodexControlsState::confirmArchive()
{
    const std::optional<QString> id = m_archiveID;
    setArchiveID(std::nullopt);
    if (id) {
        perform(&CodexControlsState::archive, *id);
    }
}

QCoro::Task<Status> CodexControlsState::archive(QString id)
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

// ---- Loaders ----

QCoro::Task<Result<QJsonObject>> CodexControlsState::call(QString method, QJsonObject params)
{
    const QString socket = m_socket();
    Result<QJsonObject> result = co_await CodexDailyAPI::call(method, params, socket);
    co_return result;
}

QCoro::Task<Result<QList<QJsonObject>>> CodexControlsState::allPages(QString method, QJsonObject params,
                                                                      QString repeated)
{
    QList<QJsonObject> all;
    QSet<QString> seen;
    std::optional<QString> cursor;
    while (true) {
        QJsonObject pageParams = params;
        if (cursor) {
            pageParams.insert(QStringLiteral("cursor"), *cursor);
        }
        const Result<QJsonObject> page = co_await call(method, pageParams);
        if (!page) {
            co_return page.failure();
        }
        all.append(CodexPages::data(*page));
        const std::optional<QString> next = nextCursor(*page);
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

QCoro::Task<Status> CodexControlsState::loadQueue(QString)
{
    const QJsonObject params{{QStringLiteral("threadId"), m_thread}, {QStringLiteral("limit"), allPagesLimit}};
    const Result<QList<QJsonObject>> queue =
        co_await allPages(QStringLiteral("thread/queue/list"), params, QStringLiteral("Repeated queue page."));
    if (!queue) {
        co_return queue.failure();
    }
    m_queue = *queue;
    emit changed();
    const QJsonObject turnParams{{QStringLiteral("threadId"), m_thread},
                                 {QStringLiteral("limit"), 1},
                                 {QStringLiteral("sortDirection"), QStringLiteral("desc")},
                                 {QStringLiteral("itemsView"), QStringLiteral("summary")}};
    const Result<QJsonObject> turns = co_await call(QStringLiteral("thread/turns/list"), turnParams);
    if (!turns) {
        co_return turns.failure();
    }
    const QList<QJsonObject> newest = CodexPages::data(*turns);
    const QJsonObject turn = newest.isEmpty() ? QJsonObject() : newest.first();
    const QJsonValue id = turn.value(QLatin1String("id"));
    const bool running = turn.value(QLatin1String("status")) == QJsonValue(QStringLiteral("inProgress")) && id.isString();
    m_activeTurn = running ? std::optional<QString>(id.toString()) : std::nullopt;
    emit changed();
    co_return Done{};
}

QCoro::Task<Status> CodexControlsState::loadModels(QString)
{
    const QJsonObject params{{QStringLiteral("limit"), allPagesLimit}};
    const Result<QList<QJsonObject>> models =
        co_await allPages(QStringLiteral("model/list"), params, QStringLiteral("Repeated model page."));
    if (!models) {
        co_return models.failure();
    }
    m_models = *models;
    if (m_model.isEmpty() && !m_models.isEmpty()) {
        const auto marked = std::find_if(m_models.cbegin(), m_models.cend(), [](const QJsonObject& entry) {
            return entry.value(QLatin1String("isDefault")) == QJsonValue(true);
        });
        m_model = text(marked != m_models.cend() ? *marked : m_models.first(), "model");
    }
    m_effort = text(selectedModel(), "defaultReasoningEffort");
    emit changed();
    co_return Done{};
}

QCoro::Task<Status> CodexControlsState::loadSessions(bool more)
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
    m_sessionsCursor = nextCursor(*page);
    emit changed();
    co_return Done{};
}

QCoro::Task<Status> CodexControlsState::moreSessions(QString)
{
    const Status status = co_await loadSessions(true);
    co_return status;
}

QCoro::Task<Status> CodexControlsState::moreHistory(QString)
{
    const Status status = co_await loadHistory(true);
    co_return status;
}

QCoro::Task<Status> CodexControlsState::loadHistory(bool more)
{
    QJsonObject params{{QStringLiteral("threadId"), m_thread},
                       {QStringLiteral("limit"), pageLimit},
                       {QStringLiteral("sortDirection"), QStringLiteral("desc")}};
    if (more && m_historyCursor) {
        params.insert(QStringLiteral("cursor"), *m_historyCursor);
    }
    const Result<QJsonObject> page = co_await call(QStringLiteral("thread/items/list"), params);
    if (!page) {
        co_return page.failure();
    }
    if (more) {
        m_entries.append(CodexPages::data(*page));
    } else {
        m_entries = CodexPages::data(*page);
    }
    m_historyCursor = nextCursor(*page);
    emit changed();
    co_return Done{};
}

QCoro::Task<Status> CodexControlsState::loadTasks(QString)
{
    const QJsonObject params{{QStringLiteral("threadId"), m_thread}, {QStringLiteral("limit"), allPagesLimit}};
    const Result<QList<QJsonObject>> tasks = co_await allPages(QStringLiteral("thread/backgroundTerminals/list"), params,
                                                              QStringLiteral("Repeated background task page."));
    if (!tasks) {
        co_return tasks.failure();
    }
    m_backgroundTasks = *tasks;
    emit changed();
    co_return Done{};
}

// ---- Queue ----

QString CodexControlsState::queueID(const QJsonObject& item)
{
    const QJsonValue id = item.value(QLatin1String("id"));
    return id.isString() ? id.toString() : QString();
}

bool CodexControlsState::canMoveUp(int row) const
{
    if (row < 1 || row >= m_queue.size()) {
        return false;
    }
    return std::all_of(m_queue.begin(), m_queue.end(),
                       [](const QJsonObject& item) { return item.value(QLatin1String("id")).isString(); });
}

void CodexControlsState::edit(const QJsonObject& item)
{
    QStringList texts;
    QList<QJsonObject> kept;
    for (const QJsonValue& value : item.value(QLatin1String("input")).toArray()) {
        const QJsonObject part = value.toObject();
        const QJsonValue text = part.value(QLatin1String("text"));
        if (text.isString()) {
            texts.append(text.toString());
        }
        if (part.value(QLatin1String("type")) != QJsonValue(QStringLiteral("text"))) {
            kept.append(part);
        }
    }
    m_editing = queueID(item);
    m_queueText = texts.join(QLatin1Char('\n'));
    m_queuedAttachments = kept;
    emit changed();
}

QCoro::Task<Status> CodexControlsState::interrupt(QString)
{
    const QJsonObject params{{QStringLiteral("threadId"), m_thread},
                             {QStringLiteral("turnId"), m_activeTurn.value_or(QString())}};
    const Result<QJsonObject> sent = co_await call(QStringLiteral("turn/interrupt"), params);
    if (!sent) {
        co_return sent.failure();
    }
    const Status reloaded = co_await loadQueue();
    if (!reloaded) {
        co_return reloaded;
    }
    setNotice(QStringLiteral("Stop requested."));
    co_return Done{};
}

QCoro::Task<Status> CodexControlsState::moveUp(QString row)
{
    const int index = row.toInt();
    // The order is read now; rows without a text id leave it unchanged and send nothing.
    if (!canMoveUp(index)) {
        co_return Done{};
    }
    QJsonArray ids;
    for (const QJsonObject& item : std::as_const(m_queue)) {
        ids.append(queueID(item));
    }
    const QJsonValue moved = ids.at(index);
    ids.replace(index, ids.at(index - 1));
    ids.replace(index - 1, moved);
    const QJsonObject params{{QStringLiteral("threadId"), m_thread}, {QStringLiteral("queuedSubmissionIds"), ids}};
    const Result<QJsonObject> sent = co_await call(QStringLiteral("thread/queue/reorder"), params);
    if (!sent) {
        co_return sent.failure();
    }
    const Status reloaded = co_await loadQueue();
    co_return reloaded;
}

QCoro::Task<Status> CodexControlsState::queueItemCall(QString method, QString id)
{
    const QJsonObject params{{QStringLiteral("threadId"), m_thread}, {QStringLiteral("queuedSubmissionId"), id}};
    const Result<QJsonObject> sent = co_await call(method, params);
    if (!sent) {
        co_return sent.failure();
    }
    const Status reloaded = co_await loadQueue();
    co_return reloaded;
}

QCoro::Task<Status> CodexControlsState::startQueued(QString id)
{
    const Status status = co_await queueItemCall(QStringLiteral("thread/queue/start"), id);
    co_return status;
}

QCoro::Task<Status> CodexControlsState::removeQueued(QString id)
{
    const Status status = co_await queueItemCall(QStringLiteral("thread/queue/delete"), id);
    co_return status;
}

QCoro::Task<Status> CodexControlsState::saveQueued(QString id)
{
    QJsonArray input = CodexDailyAPI::input(m_queueText);
    for (const QJsonObject& part : std::as_const(m_queuedAttachments)) {
        input.append(part);
    }
    const QJsonObject params{{QStringLiteral("threadId"), m_thread},
                             {QStringLiteral("queuedSubmissionId"), id},
                             {QStringLiteral("input"), input}};
    const Result<QJsonObject> sent = co_await call(QStringLiteral("thread/queue/update"), params);
    if (!sent) {
        co_return sent.failure();
    }
    m_editing.reset();
    emit changed();
    const Status reloaded = co_await loadQueue();
    co_return reloaded;
}

QCoro::Task<Status> CodexControlsState::steer(QString)
{
    const QJsonObject params{{QStringLiteral("threadId"), m_thread},
                             {QStringLiteral("expectedTurnId"), m_activeTurn.value_or(QString())},
                             {QStringLiteral("input"), CodexDailyAPI::input(m_prompt)}};
    const Result<QJsonObject> sent = co_await call(QStringLiteral("turn/steer"), params);
    if (!sent) {
        co_return sent.failure();
    }
    m_prompt.clear();
    setNotice(QStringLiteral("Instruction sent to the current response."));
    co_return Done{};
}

// ---- Files ----

bool CodexControlsState::isImage(const QString& path)
{
    static const QStringList images{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                    QStringLiteral("webp"), QStringLiteral("gif")};
    return images.contains(QFileInfo(path).suffix().toLower());
}

void CodexControlsState::addFiles(const QStringList& paths)
{
    QStringList files = m_files;
    for (const QString& path : paths) {
        if (!files.contains(path)) {
            files.append(path);
        }
    }
    setFiles(files);
}

void CodexControlsState::removeFile(const QString& path)
{
    QStringList files = m_files;
    files.removeAll(path);
    setFiles(files);
}

QCoro::Task<Status> CodexControlsState::queueFiles(QString)
{
    QJsonArray input = CodexDailyAPI::input(m_fileText);
    for (const QString& path : std::as_const(m_files)) {
        if (!QFileInfo(path).isReadable()) {
            co_return HerdrProtocol::failure(QStringLiteral("File is no longer readable: ") + path);
        }
        if (isImage(path)) {
            input.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("localImage")}, {QStringLiteral("path"), path}});
        } else {
            input.append(CodexDailyAPI::input(QStringLiteral("Selected local file: ") + path).first());
        }
    }
    const QJsonObject params{{QStringLiteral("threadId"), m_thread},
                             {QStringLiteral("input"), input},
                             {QStringLiteral("clientUserMessageId"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}};
    const Result<QJsonObject> sent = co_await call(QStringLiteral("thread/queue/add"), params);
    if (!sent) {
        co_return sent.failure();
    }
    setFiles({});
    setFileText(QString());
    setNotice(QStringLiteral("Message with files queued."));
    co_return Done{};
}

void CodexControlsState::readProjectFile(const QString& path)
{
    readInto(this, ++m_readGeneration, path);
}

QCoro::Task<> CodexControlsState::readInto(QPointer<CodexControlsState> self, quint64 generation, QString path)
{
    const Result<QString> text = co_await platform::inBackground(&CodexProjectFile::read, path);
    // A later pick wins over an earlier, slower read.
    if (!self || self->m_readGeneration != generation) {
        co_return;
    }
    if (text) {
        self->setFilePreview(*text);
    } else {
        self->setNotice(text.error());
    }
}

// ---- Model ----

QStringList CodexControlsState::modelIDs() const
{
    QStringList ids;
    for (const QJsonObject& entry : m_models) {
        const QJsonValue id = entry.value(QLatin1String("model"));
        if (id.isString()) {
            ids.append(id.toString());
        }
    }
    return ids;
}

void CodexControlsState::pickModel(const QString& model)
{
    setModel(model);
    const QJsonValue effort = selectedModel().value(QLatin1String("defaultReasoningEffort"));
    setEffort(effort.isString() ? effort.toString() : QString());
}

QCoro::Task<Status> CodexControlsState::applyModel(QString)
{
    if (m_model.isEmpty() || !efforts().contains(m_effort)) {
        co_return HerdrProtocol::failure(QStringLiteral("Choose a supported model and effort."));
    }
    const QJsonObject params{{QStringLiteral("threadId"), m_thread},
                             {QStringLiteral("model"), m_model},
                             {QStringLiteral("effort"), m_effort}};
    const Result<QJsonObject> sent = co_await call(QStringLiteral("thread/settings/update"), params);
    if (!sent) {
        co_return sent.failure();
    }
    setNotice(QStringLiteral("Model and effort updated for this conversation."));
    co_return Done{};
}

// ---- Sessions ----

void CodexControlsState::startRename(const QJsonObject& entry)
{
    const QJsonValue name = entry.value(QLatin1String("name"));
    m_renameID = sessionID(entry);
    m_newName = name.isString() ? name.toString() : QString();
    emit changed();
}

void CodexControlsState::switchArchived(bool archived)
{
    setArchived(archived);
    if (!m_preview) {
        refresh();
    }
}

QCoro::Task<Status> CodexControlsState::resume(QString id)
{
    const QJsonObject params{{QStringLiteral("threadId"), id}, {QStringLiteral("excludeTurns"), true}};
    const Result<QJsonObject> resumed = co_await call(QStringLiteral("thread/resume"), params);
    if (!resumed) {
        co_return resumed.failure();
    }
    if (!m_client) {
        co_return Done{};
    }
    const HerdrClient::AgentListing listing = m_client->listCodexLive();
    const Result<QList<HerdrAgent>> live = co_await listing();
    if (!live) {
        co_return live.failure();
    }
    if (!m_client) {
        co_return Done{};
    }
    const QList<HerdrAgent> agents = *live;
    m_client->setCodexAgents(agents);
    m_client->invalidateInventory();
    QSet<QString> panes;
    for (const HerdrAgent& agent : agents) {
        panes.insert(agent.paneID);
    }
    m_client->codexRequests().watch(panes);
    const auto found = std::find_if(agents.begin(), agents.end(), [&](const HerdrAgent& agent) { return agent.paneID == id; });
    if (found == agents.end()) {
        setNotice(QStringLiteral("Conversation resumed; waiting for discovery."));
        co_return Done{};
    }
    m_client->select(*found, true);
    emit closeRequested();
    co_return Done{};
}

QCoro::Task<Status> CodexControlsState::restore(QString id)
{
    const QJsonObject params{{QStringLiteral("threadId"), id}};
    const Result<QJsonObject> sent = co_await call(QStringLiteral("thread/unarchive"), params);
    if (!sent) {
        co_return sent.failure();
    }
    const Status reloaded = co_await loadSessions(false);
    co_return reloaded;
}

QCoro::Task<Status> CodexControlsState::saveName(QString id)
{
    const QJsonObject params{{QStringLiteral("threadId"), id}, {QStringLiteral("name"), m_newName}};
    const Result<QJsonObject> sent = co_await call(QStringLiteral("thread/name/set"), params);
    if (!sent) {
        co_return sent.failure();
    }
    if (m_client) {
        for (const HerdrAgent& agent : m_client->codexAgents()) {
            if (agent.paneID == id) {
                m_preferences->remove(QStringLiteral("agentTitle.") + agent.id());
                break;
            }
        }
    }
    setRenameID(std::nullopt);
    const Status reloaded = co_await loadSessions(false);
    co_return reloaded;
}

// ---- Tasks ----

QCoro::Task<Status> CodexControlsState::stopTask(QString row)
{
    const int index = row.toInt();
    const QJsonValue process =
        index >= 0 && index < m_backgroundTasks.size() ? m_backgroundTasks.at(index).value(QLatin1String("processId"))
                                                       : QJsonValue();
    if (!process.isString()) {
        co_return HerdrProtocol::failure(QStringLiteral("No process identifier was supplied."));
    }
    const QJsonObject params{{QStringLiteral("threadId"), m_thread}, {QStringLiteral("processId"), process}};
    const Result<QJsonObject> sent = co_await call(QStringLiteral("thread/backgroundTerminals/terminate"), params);
    if (!sent) {
        co_return sent.failure();
    }
    const Status reloaded = co_await loadTasks();
    if (!reloaded) {
        co_return reloaded;
    }
    setNotice(QStringLiteral("Background command stop requested."));
    co_return Done{};
}
