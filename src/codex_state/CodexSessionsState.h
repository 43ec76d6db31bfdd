#pragma once

#include "codex_state/CodexTabState.h"

#include <optional>

// The Sessions tab's state: the saved conversations page by page, the search, the archived switch, and the
// rename and archive requests.
class CodexSessionsState final : public CodexTabState {
    Q_OBJECT
public:
    using Action = QCoro::Task<Status> (CodexSessionsState::*)(HubTask, QString);

    using CodexTabState::CodexTabState;

    [[nodiscard]] const QList<QJsonObject>& sessions() const { return m_sessions; }
    [[nodiscard]] const std::optional<QString>& sessionsCursor() const { return m_sessionsCursor; }
    [[nodiscard]] const QString& search() const { return m_search; }
    [[nodiscard]] bool archived() const { return m_archived; }
    [[nodiscard]] const std::optional<QString>& renameID() const { return m_renameID; }
    [[nodiscard]] const QString& newName() const { return m_newName; }
    [[nodiscard]] const std::optional<QString>& archiveID() const { return m_archiveID; }

    void setSearch(const QString& search);
    void setArchived(bool archived);
    void setArchiveID(const std::optional<QString>& id);
    void setRenameID(const std::optional<QString>& id);
    void setNewName(const QString& name);

    void perform(Action action, QString argument = {});

    // A saved conversation's id ("" without one) and title (name, else preview, else id).
    [[nodiscard]] static QString sessionID(const QJsonObject& entry);
    [[nodiscard]] static QString sessionTitle(const QJsonObject& entry);
    // Opens the rename field on `entry`, holding its name.
    void startRename(const QJsonObject& entry);
    // The archived switch: the other list, loaded at once (not in preview).
    void switchArchived(bool archived);
    // "Archive" in the confirmation: archives `archiveID` (clearing it at once) and reloads the list.
    void confirmArchive();

    // The first page.
    QCoro::Task<Status> load(HubTask task) override;
    void fillPreview() override;
    // The first page, or the next one appended.
    QCoro::Task<Status> loadSessions(HubTask task, bool more);
    QCoro::Task<Status> moreSessions(HubTask task, QString = {});
    // Resumes conversation `id` and has the hub list the live Codex agents again (HerdrClient::relistCodexLive);
    // selects the resumed one and asks to close, or says it waits for discovery.
    QCoro::Task<Status> resume(HubTask task, QString id);
    QCoro::Task<Status> restore(HubTask task, QString id);
    // Names conversation `id` `newName` as typed; drops the user's own title of its live agent.
    QCoro::Task<Status> saveName(HubTask task, QString id);

signals:
    // A resumed conversation is selected: the panel should close.
    void closeRequested();

private:
    QCoro::Task<Status> archive(HubTask task, QString id);

    QList<QJsonObject> m_sessions;
    std::optional<QString> m_sessionsCursor;
    QString m_search;
    bool m_archived = false;
    std::optional<QString> m_renameID;
    QString m_newName;
    std::optional<QString> m_archiveID;
};
