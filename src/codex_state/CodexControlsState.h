#pragma once

#include "platform/Result.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class HerdrClient;
class PreferencesStore;

// What the Codex controls panel shows and does for one conversation: every list, selection and text of
// its tabs, the one-action runner `perform`, the loaders behind the tabs, and the sharing of the draft
// and the picked files. The panel's widgets read it and call it; it starts no process itself and talks
// to the app server only through CodexDailyAPI. Main thread only.
//
// Closing the panel does not cancel a running action: the panel hands the state to `release`, and the
// state deletes itself once no action runs, so no action resumes into a deleted object.
class CodexControlsState final : public QObject {
    Q_OBJECT
public:
    // The tab names, in the tab bar's order.
    [[nodiscard]] static const QStringList& tabNames();
    // "--preview-codex-daily": sample data in place of the app server.
    [[nodiscard]] static bool isPreview(const QStringList& arguments);

    // One action of the runner: a coroutine member given one text argument (an id, or nothing).
    using Action = QCoro::Task<Status> (CodexControlsState::*)(QString);

    struct Services {
        // The launch arguments; empty: QCoreApplication::arguments().
        QStringList arguments;
        // The control socket, asked at every call; empty: CodexLocalServer::socketPath.
        std::function<QString()> socket;
        // The preferences holding the picked files; nothing: SkelbrunePreferences::shared().
        PreferencesStore* preferences = nullptr;
        // Asks for files (several, or one) starting in `folder`; `done` gets the chosen paths, none when
        // cancelled. Nothing: the panel's own file dialog.
        std::function<void(const QString& folder, bool several, std::function<void(QStringList)> done)> chooser;
    };

    CodexControlsState(HerdrClient& client, QString thread, QString project, QString tab);
    CodexControlsState(HerdrClient& client, QString thread, QString project, QString tab, Services services);
    ~CodexControlsState() override;

    // Deletes the state now, or when the running action has ended.
    void release();

    // ---- Inputs and derived values ----
    [[nodiscard]] const QString& thread() const { return m_thread; }
    [[nodiscard]] const QString& project() const { return m_project; }
    [[nodiscard]] bool preview() const { return m_preview; }
    // The tabs the bar offers: all six, or "Sessions" alone without a conversation.
    [[nodiscard]] QStringList offeredTabs() const;
    // The first model whose "model" is `model`; empty when none.
    [[nodiscard]] QJsonObject selectedModel() const;
    // The selected model's reasoning efforts, in order.
    [[nodiscard]] QStringList efforts() const;
    // The live agent of this conversation, whose draft is shared; none when it is not live.
    [[nodiscard]] std::optional<QString> draftID() const;

    // ---- View state ----
    [[nodiscard]] const QString& tab() const { return m_tab; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& notice() const { return m_notice; }
    [[nodiscard]] const QList<QJsonObject>& queue() const { return m_queue; }
    [[nodiscard]] const std::optional<QString>& editing() const { return m_editing; }
    [[nodiscard]] const QString& queueText() const { return m_queueText; }
    [[nodiscard]] const QList<QJsonObject>& queuedAttachments() const { return m_queuedAttachments; }
    [[nodiscard]] const std::optional<QString>& activeTurn() const { return m_activeTurn; }
    [[nodiscard]] const QList<QJsonObject>& models() const { return m_models; }
    [[nodiscard]] const QString& model() const { return m_model; }
    [[nodiscard]] const QString& effort() const { return m_effort; }
    [[nodiscard]] const QList<QJsonObject>& sessions() const { return m_sessions; }
    [[nodiscard]] const std::optional<QString>& sessionsCursor() const { return m_sessionsCursor; }
    [[nodiscard]] const QString& search() const { return m_search; }
    [[nodiscard]] bool archived() const { return m_archived; }
    [[nodiscard]] const std::optional<QString>& renameID() const { return m_renameID; }
    [[nodiscard]] const QString& newName() const { return m_newName; }
    [[nodiscard]] const std::optional<QString>& archiveID() const { return m_archiveID; }
    [[nodiscard]] const QList<QJsonObject>& entries() const { return m_entries; }
    [[nodiscard]] const std::optional<QString>& historyCursor() const { return m_historyCursor; }
    [[nodiscard]] const QString& fileText() const { return m_fileText; }
    [[nodiscard]] const QStringList& files() const { return m_files; }
    [[nodiscard]] const QString& prompt() const { return m_prompt; }
    [[nodiscard]] const QList<QJsonObject>& backgroundTasks() const { return m_backgroundTasks; }
    [[nodiscard]] const QString& filePreview() const { return m_filePreview; }

    // A different tab clears the notice and refreshes.
    void setTab(const QString& tab);
    // Writes the conversation's draft too (not in preview, and only while the conversation is live).
    void setFileText(const QString& text);
    // Stores the paths under "skelbrune.files.<thread>" too (not in preview); an empty list as one.
    void setFiles(const QStringList& paths);
    void setModel(const QString& model);
    void setEffort(const QString& effort);
    void setSearch(const QString& search);
    void setArchived(bool archived);
    void setArchiveID(const std::optional<QString>& id);
    void setEditing(const std::optional<QString>& id);
    void setQueueText(const QString& text);
    void setQueuedAttachments(const QList<QJsonObject>& items);
    void setRenameID(const std::optional<QString>& id);
    void setNewName(const QString& name);
    void setPrompt(const QString& prompt);
    void setFilePreview(const QString& text);
    void setNotice(const std::optional<QString>& notice);

    // ---- Operations ----
    // The panel was shown: preview data and tab, or the shared draft and files, then `refresh`.
    void shown();
    // Runs `action` unless one runs already (then drops it): busy and no notice meanwhile; a failure
    // becomes the notice with the retry advice. `finished` fires when an accepted action has ended.
    void perform(Action action, QString argument = {});
    // Reloads what the current tab shows; nothing in preview.
    void refresh();
    // "Archive" in the confirmation: archives `archiveID` (clearing it at once) and reloads the list.
    void confirmArchive();

    // ---- Loaders, run inside an action ----
    QCoro::Task<Status> loadQueue(QString = {});
    QCoro::Task<Status> loadModels(QString = {});
    QCoro::Task<Status> loadSessions(bool more);
    QCoro::Task<Status> loadHistory(bool more);
    QCoro::Task<Status> loadTasks(QString = {});
    // The next pages, as runner actions.
    QCoro::Task<Status> moreSessions(QString = {});
    QCoro::Task<Status> moreHistory(QString = {});

    // ---- Queue ----
    // A queued item's id: its "id" when a text, else empty.
    [[nodiscard]] static QString queueID(const QJsonObject& item);
    // The row's text: each input part's "text", else its "path", one per line.
    [[nodiscard]] static QString queueRowText(const QJsonObject& item);
    // "Move up" on row `row`: not the first row, and only while every item has a text id (otherwise the
    // id list would not line up with the rows).
    [[nodiscard]] bool canMoveUp(int row) const;
    // Opens the edit area on `item`: its id, its text parts joined, its other parts kept.
    void edit(const QJsonObject& item);
    // Runner actions; each reloads the queue after success (the steer does not).
    QCoro::Task<Status> interrupt(QString = {});
    QCoro::Task<Status> moveUp(QString row);
    QCoro::Task<Status> startQueued(QString id);
    QCoro::Task<Status> removeQueued(QString id);
    QCoro::Task<Status> saveQueued(QString id);
    QCoro::Task<Status> steer(QString = {});

    // ---- Files ----
    // The injected file chooser; empty when the panel's own dialog is used.
    [[nodiscard]] const decltype(Services::chooser)& chooser() const { return m_chooser; }
    // "png", "jpg", "jpeg", "webp" or "gif", in any case.
    [[nodiscard]] static bool isImage(const QString& path);
    // Appends the paths not yet picked, in order.
    void addFiles(const QStringList& paths);
    void removeFile(const QString& path);
    // Queues the draft with the picked files as one message; empties both after success.
    QCoro::Task<Status> queueFiles(QString = {});
    // Reads `path` off the main thread into the preview; a failure becomes the notice as it is.
    void readProjectFile(const QString& path);

    // ---- Model ----
    // The ids offered by the model picker: each catalogue entry's "model" text, in order.
    [[nodiscard]] QStringList modelIDs() const;
    // Selects `model` and its default effort (empty when it has none).
    void pickModel(const QString& model);
    // Applies the selected model and effort to this conversation.
    QCoro::Task<Status> applyModel(QString = {});

    // ---- Sessions ----
    // A saved conversation's id ("" without one) and title (name, else preview, else id).
    [[nodiscard]] static QString sessionID(const QJsonObject& entry);
    [[nodiscard]] static QString sessionTitle(const QJsonObject& entry);
    // Opens the rename field on `entry`, holding its name.
    void startRename(const QJsonObject& entry);
    // The archived switch: the other list, loaded at once (not in preview).
    void switchArchived(bool archived);
    // Resumes conversation `id`, republishes the live Codex agents and watches them; selects the resumed
    // one and asks to close, or says it waits for discovery.
    QCoro::Task<Status> resume(QString id);
    QCoro::Task<Status> restore(QString id);
    // Names conversation `id` `newName` as typed; drops the user's own title of its live agent.
    QCoro::Task<Status> saveName(QString id);

    // ---- Tasks ----
    // Stops the background command of row `row` (its "processId" must be a text), then reloads.
    QCoro::Task<Status> stopTask(QString row);

signals:
    // Any view state changed.
    void changed();
    void busyChanged(bool busy);
    void finished();
    // A resumed conversation is selected: the panel should close.
    void closeRequested();

private:
    QCoro::Task<Status> refreshTab(QString tab);
    QCoro::Task<Status> archive(QString id);
    // Sends a queue method for one queued item, then reloads the queue.
    QCoro::Task<Status> queueItemCall(QString method, QString id);
    static QCoro::Task<> readInto(QPointer<CodexControlsState> self, quint64 generation, QString path);
    static QCoro::Task<> run(QPointer<CodexControlsState> self, Action action, QString argument);
    // Every page of `method` until "nextCursor" is no text; fails on a cursor seen before.
    QCoro::Task<Result<QList<QJsonObject>>> allPages(QString method, QJsonObject params, QString repeated);
    QCoro::Task<Result<QJsonObject>> call(QString method, QJsonObject params);
    void fillPreview();
    void setBusy(bool busy);

    QPointer<HerdrClient> m_client;
    QString m_thread;
    QString m_project;
    QStringList m_arguments;
    std::function<QString()> m_socket;
    PreferencesStore* m_preferences;
    decltype(Services::chooser) m_chooser;
    quint64 m_readGeneration = 0;
    bool m_preview = false;
    bool m_released = false;

    QString m_tab;
    bool m_busy = false;
    std::optional<QString> m_notice;
    QList<QJsonObject> m_queue;
    std::optional<QString> m_editing;
    QString m_queueText;
    QList<QJsonObject> m_queuedAttachments;
    std::optional<QString> m_activeTurn;
    QList<QJsonObject> m_models;
    QString m_model;
    QString m_effort;
    QList<QJsonObject> m_sessions;
    std::optional<QString> m_sessionsCursor;
    QString m_search;
    bool m_archived = false;
    std::optional<QString> m_renameID;
    QString m_newName;
    std::optional<QString> m_archiveID;
    QList<QJsonObject> m_entries;
    std::optional<QString> m_historyCursor;
    QString m_fileText;
    QStringList m_files;
    QString m_prompt;
    QList<QJsonObject> m_backgroundTasks;
    QString m_filePreview;
};
