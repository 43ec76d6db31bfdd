#pragma once

#include "codex_state/CodexTabState.h"
#include "platform/TaskHandle.h"

#include <QStringList>

#include <optional>

// The Files tab's state: the message text (shared with the conversation's draft), the picked files (kept in
// the preferences per conversation) and the preview of a project file.
class CodexFilesState final : public CodexTabState {
    Q_OBJECT
public:
    using Action = QCoro::Task<Status> (CodexFilesState::*)(HubTask, QString);
    // Asks for files (several, or one) starting in `folder`; `done` gets the chosen paths, none when
    // cancelled.
    using Chooser = std::function<void(const QString& folder, bool several, std::function<void(QStringList)> done)>;

    CodexFilesState(CodexControlsState& controls, Chooser chooser);

    [[nodiscard]] const QString& fileText() const { return m_fileText; }
    [[nodiscard]] const QStringList& files() const { return m_files; }
    [[nodiscard]] const QString& filePreview() const { return m_filePreview; }
    // The live agent of this conversation, whose draft is shared; none when it is not live.
    [[nodiscard]] std::optional<QString> draftID() const;
    // The injected file chooser; empty when the panel's own dialog is used.
    [[nodiscard]] const Chooser& chooser() const { return m_chooser; }

    // Writes the conversation's draft too (not in preview, and only while the conversation is live).
    void setFileText(const QString& text);
    // Stores the paths under "skelbrune.files.<thread>" too (not in preview); an empty list as one.
    void setFiles(const QStringList& paths);
    void setFilePreview(const QString& text);
    // The panel was shown: takes the conversation's draft and its stored files, writing neither back.
    void takeShared();

    void perform(Action action, QString argument = {});

    // "png", "jpg", "jpeg", "webp" or "gif", in any case.
    [[nodiscard]] static bool isImage(const QString& path);
    // Appends the paths not yet picked, in order.
    void addFiles(const QStringList& paths);
    void removeFile(const QString& path);
    // Queues the draft with the picked files as one message; empties both after success.
    QCoro::Task<Status> queueFiles(HubTask task, QString = {});
    // Reads `path` off the main thread into the preview; a failure becomes the notice as it is.
    void readProjectFile(const QString& path);

private:
    static QCoro::Task<> readInto(HubTask task, QString path);

    Chooser m_chooser;
    // The read in flight; a later pick cancels it.
    platform::TaskHandle m_reading;
    QString m_fileText;
    QStringList m_files;
    QString m_filePreview;
};
