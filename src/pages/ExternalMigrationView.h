#pragma once

#include "model/HerdrAgent.h"
#include "ui/LineField.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class HerdrClient;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class FileChooser;
}

// The sheet that moves the conversation of an agent in an outside terminal into a new Herdr pane. The
// user stops the agent there, confirms the exact conversation and the project folder, and the hub
// resumes that conversation in Herdr; Skelbrune never stops the outside agent itself. A failure shows as
// one orange sentence; success selects the new agent and closes the sheet. Main thread.
class ExternalMigrationView final : public QWidget {
    Q_OBJECT
public:
    ExternalMigrationView(HerdrClient& client, HerdrAgent source, std::function<void()> close, QWidget* parent = nullptr);

    // The chooser behind both pickers; the app's dialog until one is set.
    void setChooser(std::shared_ptr<platform::FileChooser> chooser);

    // Whether the resume button may be pressed now.
    [[nodiscard]] bool canResume() const;
    // Starts the move when it may; the move runs to its end even if the sheet goes.
    void resume();
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }

    [[nodiscard]] QLineEdit* conversationField() const { return &m_conversation->edit(); }
    [[nodiscard]] QLineEdit* projectField() const { return &m_project->edit(); }
    [[nodiscard]] QCheckBox* stoppedToggle() const { return m_stopped; }
    [[nodiscard]] QPushButton* transcriptButton() const { return m_chooseTranscript; }
    [[nodiscard]] QPushButton* projectButton() const { return m_chooseProject; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] QPushButton* resumeButton() const { return m_resume; }
    [[nodiscard]] QLabel* errorLabel() const { return m_errorLabel; }

signals:
    // A move has ended, either way.
    void moveFinished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<> move(QPointer<ExternalMigrationView> self, QPointer<HerdrClient> client, HerdrAgent source,
                              QString conversation, QString project, std::function<void()> close);
    QCoro::Task<> chooseTranscript();
    QCoro::Task<> chooseProject();
    void setError(const std::optional<QString>& error);
    void fitHeight();
    void refresh();

    HerdrClient& m_client;
    HerdrAgent m_source;
    std::function<void()> m_close;
    std::shared_ptr<platform::FileChooser> m_chooser;
    bool m_busy = false;
    std::optional<QString> m_error;
    LineField* m_conversation;
    QPushButton* m_chooseTranscript;
    LineField* m_project;
    QPushButton* m_chooseProject;
    QCheckBox* m_stopped;
    QLabel* m_errorLabel;
    QPushButton* m_cancel;
    QPushButton* m_resume;
};
