#pragma once

#include "model/HerdrAgent.h"
#include "model/SshSystem.h"
#include "platform/Result.h"
#include "ui/LineField.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class HerdrClient;
class OverlayTextButton;
class QLabel;
class QLineEdit;

namespace platform {
class FileChooser;
}

// The sheet that gives an agent on a saved SSH machine a file: a path that already exists there, or a
// local file uploaded to that path. Either way one line with the remote path is added to the agent's
// draft. Main thread; the upload is the hub's (uploadFile) and survives the sheet: when the sheet has
// gone by its end, the path still goes to the agent's draft and the agent's status line tells.
class RemoteAgentFiles final : public QWidget {
    Q_OBJECT
public:
    // Asks the user to confirm an upload with `title` and `message`; calls `upload` only on "Upload".
    using Confirm = std::function<void(const QString& title, const QString& message, std::function<void()> upload)>;

    struct Services {
        // The file chooser; the app's dialog when null.
        std::shared_ptr<platform::FileChooser> chooser;
        // The confirmation; a window-modal message box when empty.
        Confirm confirm;
        SshSystem system;
    };

    RemoteAgentFiles(HerdrClient& client, HerdrAgent agent, std::function<void()> close, Services services = {},
                     QWidget* parent = nullptr);

    // Whether the primary button may be pressed for `destination`: an absolute remote path with no
    // control character.
    [[nodiscard]] static bool acceptable(const QString& destination);
    // The line "Add path to draft" appends: a line break, "Selected remote file: " and the path as typed.
    [[nodiscard]] static QString draftLine(const QString& destination);

    [[nodiscard]] OverlayTextButton* chooseButton() const { return m_choose; }
    [[nodiscard]] OverlayTextButton* existingButton() const { return m_existing; }
    [[nodiscard]] QLineEdit* destinationField() const { return &m_destination->edit(); }
    [[nodiscard]] OverlayTextButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] OverlayTextButton* primaryButton() const { return m_primary; }
    [[nodiscard]] QLabel* errorLabel() const { return m_error; }
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& source() const { return m_source; }

signals:
    // An upload ended (done or failed); for whoever waits on it.
    void uploadFinished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> chooseSource();
    QCoro::Task<> upload();
    void primaryPressed();
    void appendPath(const QString& destination);
    static void appendPath(HerdrClient& client, const HerdrAgent& agent, const QString& destination);
    // The end of an upload whose sheet has gone.
    static void finishedUnseen(HerdrClient& client, const HerdrAgent& agent, const QString& destination,
                               const Status& done);
    void setBusy(bool busy);
    void setError(const QString& error);
    void refresh();
    void fitAgain();

    HerdrClient& m_client;
    HerdrAgent m_agent;
    std::function<void()> m_close;
    Services m_services;
    std::optional<QString> m_source;
    bool m_busy = false;
    OverlayTextButton* m_choose;
    OverlayTextButton* m_existing;
    LineField* m_destination;
    QLabel* m_error;
    QWidget* m_spinner;
    OverlayTextButton* m_cancel;
    OverlayTextButton* m_primary;
};
