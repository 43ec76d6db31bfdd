#pragma once

#include "model/HerdrMachine.h"
#include "ui/DarkPicker.h"
#include "ui/LineField.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AgentProviderIcon;
class OverlayTextButton;
class PanelTitle;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class SkelbruneModel;
namespace platform {
class FileChooser;
}

// The sheet that starts a new agent: the program, where it runs (this computer or a saved machine), its
// project folder, an optional task name and, for programs that can, a conversation to resume. The start
// hands everything to the hub's createAgent; on success the sheet closes and the new agent opens. A
// start runs on after the sheet is gone, touching only the model's callbacks then. Built anew for every
// presentation; `dismiss` ends the presentation.
class NewSessionView final : public QWidget {
    Q_OBJECT
public:
    // What the start rules read.
    struct Inputs {
        QString providerID;
        QString machineID;                   // empty: this computer
        std::optional<HerdrMachine> machine; // the enabled machine with that id
        QString remoteFolder;
        std::optional<QString> project;      // nothing: the scratch folder
        bool resume = false;
        QString resumeID;
        bool previousStopped = false;
        bool starting = false;
    };
    // Whether the resume choice can be started.
    [[nodiscard]] static bool validResume(const Inputs& inputs);
    // Whether the start button is disabled.
    [[nodiscard]] static bool startDisabled(const Inputs& inputs);

    NewSessionView(SkelbruneModel& model, std::function<void()> dismiss, QWidget* parent = nullptr);

    // The chooser of the project folder: the app's dialog over this sheet unless tests hand in their own.
    void setChooser(std::shared_ptr<platform::FileChooser> chooser) { m_chooser = std::move(chooser); }

    [[nodiscard]] Inputs inputs() const;
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool starting() const { return m_starting; }
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString statusLine() const;
    [[nodiscard]] QString startTitle() const;
    [[nodiscard]] bool showsResumeSection() const;

    // The controls, for tests and for focus.
    [[nodiscard]] QLineEdit* taskField() const { return &m_task->edit(); }
    [[nodiscard]] QComboBox* agentPicker() const { return &m_agent->box(); }
    [[nodiscard]] QComboBox* machinePicker() const { return &m_machine->box(); }
    [[nodiscard]] QLineEdit* remoteFolderField() const { return &m_remote->edit(); }
    [[nodiscard]] QCheckBox* resumeToggle() const { return m_resume; }
    [[nodiscard]] QLineEdit* resumeField() const { return &m_resumeID->edit(); }
    [[nodiscard]] QCheckBox* stoppedToggle() const { return m_stopped; }
    [[nodiscard]] OverlayTextButton* chooseButton() const { return m_choose; }
    [[nodiscard]] OverlayTextButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] OverlayTextButton* startButton() const { return m_start; }
    [[nodiscard]] QLabel* errorLabel() const { return m_errorLabel; }
    [[nodiscard]] QLabel* folderLabel() const { return m_folderName; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] std::optional<HerdrMachine> enabledMachine(const QString& id) const;
    void buildForm(QWidget& form);
    void fillMachines();
    void providerChosen();
    static QCoro::Task<> chooseFolder(QPointer<NewSessionView> self);
    void cancel();
    void start();
    void finish(const std::optional<QString>& error);
    void refresh();
    static QCoro::Task<> run(QPointer<NewSessionView> self, QPointer<SkelbruneModel> model, Inputs inputs, QString title);

    SkelbruneModel& m_model;
    std::function<void()> m_dismiss;
    std::shared_ptr<platform::FileChooser> m_chooser;

    QString m_providerID = QStringLiteral("codex");
    QString m_machineID;
    bool m_presetApplied = false;
    std::optional<QString> m_project;
    std::optional<QString> m_error;
    bool m_starting = false;

    QHBoxLayout* m_header = nullptr;
    AgentProviderIcon* m_icon = nullptr;
    PanelTitle* m_title = nullptr;
    LineField* m_task = nullptr;
    DarkPicker* m_agent = nullptr;
    DarkPicker* m_machine = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_localRow = nullptr;
    QLabel* m_folderName = nullptr;
    OverlayTextButton* m_choose = nullptr;
    QWidget* m_remoteRow = nullptr;
    LineField* m_remote = nullptr;
    QWidget* m_resumeSection = nullptr;
    QCheckBox* m_resume = nullptr;
    QWidget* m_resumeRows = nullptr;
    LineField* m_resumeID = nullptr;
    QCheckBox* m_stopped = nullptr;
    QLabel* m_resumeFooter = nullptr;
    QLabel* m_errorLabel = nullptr;
    OverlayTextButton* m_cancel = nullptr;
    OverlayTextButton* m_start = nullptr;
};
