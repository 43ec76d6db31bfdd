/*
 * Holds a message being composed and the files picked for it, sends both to the app server as one
 * queued message, and loads project files for preview. Edits go through setters that also write
 * outward: the text to the hub's draft store, the paths to the preferences. takeShared is the
 * opposite direction and fills the fields from those two places. Queueing runs through the
 * controls' one-action runner, while preview reads run beside it under their own handle.
 */
#include "codex_state/CodexFilesState.h"

#include "bridges/CodexDailyAPI.h"
#include "codex_state/CodexProjectFile.h"
#include "hub/HerdrClient.h"
#include "hub/HubTask.h"
#include "model/HerdrProtocol.h"
#include "platform/Background.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/PreferencesStore.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QUuid>

CodexFilesState::CodexFilesState(CodexControlsState& controls, Chooser chooser)
    : CodexTabState(controls), m_chooser(std::move(chooser))
{
}

void CodexFilesState::perform(Action action, QString argument)
{
    run([this, action](HubTask task, QString value) { return (this->*action)(std::move(task), std::move(value)); },
        std::move(argument));
}

// Drafts are keyed by the agent's own id, not by the conversation, so the first agent whose pane
// is this thread supplies the key.
std::optional<QString> CodexFilesState::draftID() const
{
    const HerdrClient* hub = client();
    if (!hub) {
        return std::nullopt;
    }
    for (const HerdrAgent& agent : hub->codexAgents()) {
        if (agent.paneID == thread()) {
            return agent.id();
        }
    }
    return std::nullopt;
}

void CodexFilesState::setFileText(const QString& text)
{
    if (!assign(m_fileText, text)) {
        return;
    }
    HerdrClient* hub = client();
    if (preview() || !hub) {
        return;
    }
    // Without a live agent there is no key to store under, and the text stays in this object
    // alone.
    if (const auto id = draftID()) {
        hub->draftStore()->setDraft(*id, text);
    }
}

void CodexFilesState::setFiles(const QStringList& paths)
{
    if (!assign(m_files, paths)) {
        return;
    }
    if (!preview()) {
        preferences().setValue(PreferenceKeys::pickedFiles.key(thread()), QVariant(paths));
    }
}

void CodexFilesState::setFilePreview(const QString& text)
{
    assign(m_filePreview, text);
}

void CodexFilesState::takeShared()
{
    // The fields are assigned directly because the setters would write the values straight back.
    // With no live agent the text keeps its earlier value, while the files are replaced in either
    // case; a key never stored gives an empty list.
    HerdrClient* hub = client();
    if (const auto id = draftID(); id && hub) {
        m_fileText = hub->draftStore()->draft(*id);
    }
    m_files = preferences().value(PreferenceKeys::pickedFiles.key(thread())).toStringList();
    emit changed();
}

bool CodexFilesState::isImage(const QString& path)
{
    // The suffix is what follows the last dot, so "shot.final.PNG" is tested as "png"; a name
    // without a dot has an empty suffix and is no image.
    static const QStringList images{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                    QStringLiteral("webp"), QStringLiteral("gif")};
    return images.contains(QFileInfo(path).suffix().toLower());
}

void CodexFilesState::addFiles(const QStringList& paths)
{
    // Works on a copy so that setFiles can still tell old from new and store the change. Checking
    // against the growing copy also drops repeats within the pick: [a, b] plus [b, c, c] gives [a,
    // b, c].
    QStringList files = m_files;
    for (const QString& path : paths) {
        if (!files.contains(path)) {
            files.append(path);
        }
    }
    setFiles(files);
}

void CodexFilesState::removeFile(const QString& path)
{
    QStringList files = m_files;
    files.removeAll(path);
    setFiles(files);
}

QCoro::Task<Status> CodexFilesState::queueFiles(HubTask task, QString)
{
    QJsonArray input = CodexDailyAPI::input(m_fileText);
    for (const QString& path : std::as_const(m_files)) {
        // Checked before anything is sent, so one unreadable file stops the whole message and
        // leaves text and picks as they were.
        if (!QFileInfo(path).isReadable()) {
            co_return HerdrProtocol::failure(QStringLiteral("File is no longer readable: ") + path);
        }
        if (isImage(path)) {
            input.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("localImage")}, {QStringLiteral("path"), path}});
        } else {
            // input() returns an array; its first element is taken because appending the array
            // itself would nest it inside the message.
            input.append(CodexDailyAPI::input(QStringLiteral("Selected local file: ") + path).first());
        }
    }
    const QJsonObject params{{QStringLiteral("threadId"), thread()},
                             {QStringLiteral("input"), input},
                             {QStringLiteral("clientUserMessageId"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}};
    const Result<QJsonObject> sent = co_await call(task, QStringLiteral("thread/queue/add"), params);
    if (task.stale()) {
        co_return stopped();
    }
    if (!sent) {
        co_return sent.failure();
    }
    // Emptied through the setters, so the stored paths and the shared draft are cleared along with
    // the fields.
    setFiles({});
    setFileText(QString());
    setNotice(QStringLiteral("Message with files queued."));
    co_return Done{};
}

void CodexFilesState::readProjectFile(const QString& path)
{
    // A later pick wins over an earlier, slower read.
    m_reading.cancel();
    m_reading = platform::TaskHandle();
    readInto(HubTask(*this, m_reading), path);
}

// The path is taken by value because the coroutine outlives the caller's reference. Being static,
// it reaches the state through the task, and does so only after the stale check.
QCoro::Task<> CodexFilesState::readInto(HubTask task, QString path)
{
    const Result<QString> text = co_await platform::inBackground(&CodexProjectFile::read, path);
    if (task.stale()) {
        co_return;
    }
    auto& self = task.owner<CodexFilesState>();
    if (text) {
        self.setFilePreview(*text);
    } else {
        // A failed read leaves the previous preview text in place.
        self.setNotice(text.error());
    }
}
