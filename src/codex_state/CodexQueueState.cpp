/*
 * Shows and changes the messages queued for a conversation, and stops or steers the response under
 * way. Loading fetches the queue first and then the newest turn, whose id is kept while it is in
 * progress and names the target for stopping and steering. Changes to queued items are not applied
 * to the local list: each is sent to the server, and an accepted one is followed by a fresh load.
 * Editing copies an item into separate fields, which saving puts together again.
 */
#include "codex_state/CodexQueueState.h"

#include "bridges/CodexDailyAPI.h"
#include "codex_state/CodexPages.h"
#include "hub/HubTask.h"

#include <QJsonArray>

#include <algorithm>

void CodexQueueState::setEditing(const std::optional<QString>& id)
{
    assign(m_editing, id);
}

void CodexQueueState::setQueueText(const QString& text)
{
    assign(m_queueText, text);
}

void CodexQueueState::setQueuedAttachments(const QList<QJsonObject>& items)
{
    assign(m_queuedAttachments, items);
}

void CodexQueueState::setPrompt(const QString& prompt)
{
    assign(m_prompt, prompt);
}

void CodexQueueState::perform(Action action, QString argument)
{
    run([this, action](HubTask task, QString value) { return (this->*action)(std::move(task), std::move(value)); },
        std::move(argument));
}

void CodexQueueState::fillPreview()
{
    m_activeTurn = QStringLiteral("preview-turn");
    setQueue({
        QJsonObject{{QStringLiteral("id"), QStringLiteral("preview-1")},
                    {QStringLiteral("input"), CodexDailyAPI::input(QStringLiteral("Check the project’s tests and explain any failures."))}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("preview-2")},
                    {QStringLiteral("input"), CodexDailyAPI::input(QStringLiteral("Then prepare the release notes."))}},
    });
    emit changed();
}

QCoro::Task<Status> CodexQueueState::load(HubTask task)
{
    const QJsonObject params{{QStringLiteral("threadId"), thread()}, {QStringLiteral("limit"), allPagesLimit}};
    const Result<QList<QJsonObject>> queue =
        co_await allPages(task, QStringLiteral("thread/queue/list"), params, QStringLiteral("Repeated queue page."));
    if (task.stale()) {
        co_return stopped();
    }
    if (!queue) {
        co_return queue.failure();
    }
    // Published before the second request, so if reading the turns fails, the new queue is already
    // shown and the active turn keeps its earlier value.
    setQueue(*queue);
    emit changed();
    // Descending order with a limit of one asks for the newest turn alone.
    const QJsonObject turnParams{{QStringLiteral("threadId"), thread()},
                                 {QStringLiteral("limit"), 1},
                                 {QStringLiteral("sortDirection"), QStringLiteral("desc")},
                                 {QStringLiteral("itemsView"), QStringLiteral("summary")}};
    const Result<QJsonObject> turns = co_await call(task, QStringLiteral("thread/turns/list"), turnParams);
    if (task.stale()) {
        co_return stopped();
    }
    if (!turns) {
        co_return turns.failure();
    }
    const QList<QJsonObject> newest = CodexPages::data(*turns);
    const QJsonObject turn = newest.isEmpty() ? QJsonObject() : newest.first();
    const QJsonValue id = turn.value(QLatin1String("id"));
    // An empty page gives an empty object, which fails both tests. A turn "t7" with status
    // "inProgress" becomes the active turn; with any other status, or an id that is not text, the
    // active turn is cleared.
    const bool running = turn.value(QLatin1String("status")) == QJsonValue(QStringLiteral("inProgress")) && id.isString();
    m_activeTurn = running ? std::optional<QString>(id.toString()) : std::nullopt;
    emit changed();
    co_return Done{};
}

// The queue and its id flag must change together, because canMoveUp trusts the flag. An empty
// queue sets it to true, but the row check still refuses every row.
void CodexQueueState::setQueue(QList<QJsonObject> queue)
{
    m_queue = std::move(queue);
    m_allHaveIds = std::all_of(m_queue.begin(), m_queue.end(),
                               [](const QJsonObject& item) { return item.value(QLatin1String("id")).isString(); });
}

// Row 0 has nothing above it. One item without a text id blocks all rows, since a reorder sends
// the ids of the whole queue.
bool CodexQueueState::canMoveUp(int row) const { return row >= 1 && row < m_queue.size() && m_allHaveIds; }

void CodexQueueState::edit(const QJsonObject& item)
{
    // Splits the item into editable text and parts carried along unchanged. The input text "Fix",
    // an image, text "Now" becomes "Fix" and "Now" on two lines, with the image part kept;
    // saveQueued later sends the text first and the kept parts after it.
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

QCoro::Task<Status> CodexQueueState::interrupt(HubTask task, QString)
{
    const QJsonObject params{{QStringLiteral("threadId"), thread()},
                             {QStringLiteral("turnId"), m_activeTurn.value_or(QString())}};
    const Result<QJsonObject> sent = co_await call(task, QStringLiteral("turn/interrupt"), params);
    if (task.stale()) {
        co_return stopped();
    }
    if (!sent) {
        co_return sent.failure();
    }
    // The task is passed as a copy here because it is checked again after the reload, which can
    // suspend as well.
    const Status reloaded = co_await load(task);
    if (task.stale()) {
        co_return stopped();
    }
    if (!reloaded) {
        co_return reloaded;
    }
    // Set last, so a reload that fails reports its own failure instead, although the stop request
    // was accepted.
    setNotice(QStringLiteral("Stop requested."));
    co_return Done{};
}

QCoro::Task<Status> CodexQueueState::moveUp(HubTask task, QString row)
{
    // Text that is not a number converts to 0, a row that cannot move up.
    const int index = row.toInt();
    // The order is read now; rows without a text id leave it unchanged and send nothing.
    if (!canMoveUp(index)) {
        co_return Done{};
    }
    QJsonArray ids;
    for (const QJsonObject& item : std::as_const(m_queue)) {
        ids.append(queueID(item));
    }
    // Swaps the row with the one above. For [a, b, c] and row 2, c is saved, the list becomes [a,
    // b, b] and then [a, c, b]; without the saved value c would be lost. The local queue stays as
    // it is until the reload.
    const QJsonValue moved = ids.at(index);
    ids.replace(index, ids.at(index - 1));
    ids.replace(index - 1, moved);
    const QJsonObject params{{QStringLiteral("threadId"), thread()}, {QStringLiteral("queuedSubmissionIds"), ids}};
    const Result<QJsonObject> sent = co_await call(task, QStringLiteral("thread/queue/reorder"), params);
    if (task.stale()) {
        co_return stopped();
    }
    if (!sent) {
        co_return sent.failure();
    }
    co_return co_await load(std::move(task));
}

// Shared by the actions that need nothing but an item's id; they differ in the method name. A
// refused call returns before the reload and leaves the list as shown.
QCoro::Task<Status> CodexQueueState::queueItemCall(HubTask task, QString method, QString id)
{
    const QJsonObject params{{QStringLiteral("threadId"), thread()}, {QStringLiteral("queuedSubmissionId"), id}};
    const Result<QJsonObject> sent = co_await call(task, method, params);
    if (task.stale()) {
        co_return stopped();
    }
    if (!sent) {
        co_return sent.failure();
    }
    co_return co_await load(std::move(task));
}

QCoro::Task<Status> CodexQueueState::startQueued(HubTask task, QString id)
{
    co_return co_await queueItemCall(std::move(task), QStringLiteral("thread/queue/start"), std::move(id));
}

QCoro::Task<Status> CodexQueueState::removeQueued(HubTask task, QString id)
{
    co_return co_await queueItemCall(std::move(task), QStringLiteral("thread/queue/delete"), std::move(id));
}

QCoro::Task<Status> CodexQueueState::saveQueued(HubTask task, QString id)
{
    // The edited text and the kept parts are read before the request goes out, so the message
    // holds what they were at that moment.
    QJsonArray input = CodexDailyAPI::input(m_queueText);
    for (const QJsonObject& part : std::as_const(m_queuedAttachments)) {
        input.append(part);
    }
    const QJsonObject params{{QStringLiteral("threadId"), thread()},
                             {QStringLiteral("queuedSubmissionId"), id},
                             {QStringLiteral("input"), input}};
    const Result<QJsonObject> sent = co_await call(task, QStringLiteral("thread/queue/update"), params);
    if (task.stale()) {
        co_return stopped();
    }
    if (!sent) {
        co_return sent.failure();
    }
    // Editing ends once the update is accepted and before the reload, so a failed reload does not
    // leave the item open. A refused update returns earlier, with the editor and its text still
    // there for another try. The text and kept parts remain until edit() overwrites them.
    m_editing.reset();
    emit changed();
    co_return co_await load(std::move(task));
}

QCoro::Task<Status> CodexQueueState::steer(HubTask task, QString)
{
    // The turn id comes from the last load, so it names the response that was running then.
    const QJsonObject params{{QStringLiteral("threadId"), thread()},
                             {QStringLiteral("expectedTurnId"), m_activeTurn.value_or(QString())},
                             {QStringLiteral("input"), CodexDailyAPI::input(m_prompt)}};
    const Result<QJsonObject> sent = co_await call(task, QStringLiteral("turn/steer"), params);
    if (task.stale()) {
        co_return stopped();
    }
    if (!sent) {
        co_return sent.failure();
    }
    // Cleared only after the server accepted the instruction; on failure the typed text remains.
    // No reload follows, unlike after a stop request.
    m_prompt.clear();
    setNotice(QStringLiteral("Instruction sent to the current response."));
    co_return Done{};
}
