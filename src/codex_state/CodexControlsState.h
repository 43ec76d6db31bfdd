#pragma once

#include "platform/Result.h"
#include "platform/TaskHandle.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CodexFilesState;
class CodexHistoryState;
class CodexModelState;
class CodexQueueState;
class CodexSessionsState;
class CodexTabState;
class CodexTasksState;
class HerdrClient;
class HubTask;
class PreferencesStore;

// The Codex controls panel's state for one conversation: the current tab, the notice, the busy flag, and the
// one-action runner `perform` that every tab's actions go through, so that at most one runs at a time. Each
// tab's lists and texts, its loader and its actions are in its own state object, owned here. The panel's
// widgets read it and call it; it starts no process itself and talks to the app server only through
// CodexDailyAPI. Main thread only.
//
// Every action runs as a HubTask owned by this state, under one handle cancelled only when the hub goes: after
// each await an action goes on only while that task is not stale. Closing the panel does not cancel a running
// action: the panel hands the state to `release`, and the state deletes itself (and its tabs' states) once no
// action runs, so no action resumes into a deleted object.
class CodexControlsState final : public QObject {
    Q_OBJECT
public:
    // The tab names, in the tab bar's order.
    [[nodiscard]] static const QStringList& tabNames();
    // "--preview-codex-daily": sample data in place of the app server.
    [[nodiscard]] static bool isPreview(const QStringList& arguments);

    // One action of the runner: a coroutine given the runner's task and one text argument (an id, or nothing).
    using Action = std::function<QCoro::Task<Status>(HubTask, QString)>;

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

    // ---- Inputs ----
    [[nodiscard]] const QString& thread() const { return m_thread; }
    [[nodiscard]] const QString& project() const { return m_project; }
    [[nodiscard]] bool preview() const { return m_preview; }
    // The tabs the bar offers: all six, or "Sessions" alone without a conversation.
    [[nodiscard]] QStringList offeredTabs() const;
    // The hub; none once it has gone.
    [[nodiscard]] HerdrClient* hub() const;
    [[nodiscard]] PreferencesStore& preferences() const { return *m_preferences; }
    // The app server's control socket, asked anew at every call.
    [[nodiscard]] QString socket() const { return m_socket(); }

    // ---- The tabs' states ----
    [[nodiscard]] CodexQueueState& queueTab() const { return *m_queue; }
    [[nodiscard]] CodexFilesState& filesTab() const { return *m_files; }
    [[nodiscard]] CodexModelState& modelTab() const { return *m_model; }
    [[nodiscard]] CodexSessionsState& sessionsTab() const { return *m_sessions; }
    [[nodiscard]] CodexHistoryState& historyTab() const { return *m_history; }
    [[nodiscard]] CodexTasksState& tasksTab() const { return *m_tasks; }

    // ---- The panel's own state ----
    [[nodiscard]] const QString& tab() const { return m_tab; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& notice() const { return m_notice; }

    // A different tab clears the notice and refreshes.
    void setTab(const QString& tab);
    void setNotice(const std::optional<QString>& notice);

    // ---- Operations ----
    // The panel was shown: preview data and tab, or the shared draft and files, then `refresh`.
    void shown();
    // Runs `action` unless one runs already (then drops it): busy and no notice meanwhile; a failure
    // becomes the notice, saying that a refused request was refused and that any other result is
    // uncertain. `finished` fires when an accepted action has ended. An action the hub's end made stale
    // only ends the busy state.
    void perform(Action action, QString argument = {});
    // Reloads what the current tab shows; nothing in preview.
    void refresh();

signals:
    // Any view state changed, the panel's own or a tab's.
    void changed();
    void busyChanged(bool busy);
    void finished();
    // A resumed conversation is selected: the panel should close.
    void closeRequested();

private:
    // The state of tab `name`; none for a name the panel does not know.
    [[nodiscard]] CodexTabState* tabState(const QString& name) const;
    QCoro::Task<Status> refreshTab(HubTask task, QString tab);
    static QCoro::Task<> run(HubTask task, Action action, QString argument);
    void setBusy(bool busy);

    QPointer<HerdrClient> m_client;
    // The handle of every action; cancelled when the hub goes, which ends the app-server calls under way and
    // makes the actions stale.
    platform::TaskHandle m_actions;
    QString m_thread;
    QString m_project;
    QStringList m_arguments;
    std::function<QString()> m_socket;
    PreferencesStore* m_preferences;
    bool m_preview = false;
    bool m_released = false;

    QString m_tab;
    bool m_busy = false;
    std::optional<QString> m_notice;

    std::unique_ptr<CodexQueueState> m_queue;
    std::unique_ptr<CodexFilesState> m_files;
    std::unique_ptr<CodexModelState> m_model;
    std::unique_ptr<CodexSessionsState> m_sessions;
    std::unique_ptr<CodexHistoryState> m_history;
    std::unique_ptr<CodexTasksState> m_tasks;
};
