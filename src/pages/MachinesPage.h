#pragma once

#include "BuildConfig.h"
#include "actions/SavedMachines.h"
#include "model/HerdrMachine.h"
#include "pages/MachineRow.h"
#include "pages/PageKit.h"
#include "ui/LineField.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class CircleIconButton;
class QAbstractButton;
class PanelBloom;
class SheetLayer;
class PanelTitle;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;
class SkelbruneModel;

// The agents panel's page of the SSH machines saved in Herdr: this computer and every saved machine
// with its state and agent count. Adding and reconnecting run Herdr's command line in a terminal window
// (through the model's launch script); pausing, resuming and removing are the hub's saved-machine
// changes, reported in the page's one notice line. Keeps no data of its own: rows follow the hub through
// the model. Escape closes it; every show asks the hub to poll the machines quickly.
class MachinesPage final : public QWidget {
    Q_OBJECT
public:
    enum class MachineState { paused, online, offline };

    // `feedbackURL` empty: "I want this" is not offered.
    MachinesPage(SkelbruneModel& model, double width, std::function<void()> close,
                 QString feedbackURL = QString::fromUtf8(BuildConfig::feedbackURL), QWidget* parent = nullptr);
    ~MachinesPage() override;

    // ---- Rules ----

    // Whether `address` may be added: trimmed of spaces and tabs (not line breaks), then usable as a saved
    // machine's target (SavedMachineList::usableTarget).
    [[nodiscard]] static bool validAddress(const QString& address);
    // "Agents run on this computer", or "This computer + N over SSH".
    [[nodiscard]] static QString subtitle(int savedMachines);
    [[nodiscard]] static MachineState state(const HerdrMachine& machine, const QSet<QString>& connected);
    // Herdr's words after the program for adding `address` named `label` (a blank label adds none; one
    // beginning with "-" is glued to its option).
    [[nodiscard]] static QStringList addCommand(const QString& address, const QString& label);
    // Whether the machine's id can go on a command line without being read as an option.
    [[nodiscard]] static bool safeID(const HerdrMachine& machine);

    // ---- Actions ----

    // Adds the machine of the form in a terminal window, then closes and empties the form.
    void add();
    // Runs Herdr with `command` in a terminal window and shows `notice`, or why no terminal opened.
    void terminal(const QStringList& command, const QString& notice);
    // Asks the hub's saved machines for change `what` to `machine`; shows `done` when it succeeds, else
    // why it failed. Without Herdr nothing is asked and the notice says so at once.
    void change(SavedMachines::Change what, const HerdrMachine& machine, const QString& done);
    void startAgent(const HerdrMachine& machine);
    void reconnect(const HerdrMachine& machine);
    void pauseOrResume(const HerdrMachine& machine);
    // Asks before removing `machine`; the dialog's "Remove" removes it, anything else only dismisses.
    void askToRemove(const HerdrMachine& machine);
    void confirmRemoval();
    void dismissRemoval();
    enum class Motion { instant, animated };
    // Opens or closes the add form; the "plus" button animates it, "Cancel" and `add` do not.
    void setAdding(bool adding, Motion motion = Motion::instant);

    // ---- What the page shows ----

    [[nodiscard]] bool adding() const { return m_adding; }
    [[nodiscard]] const std::optional<QString>& notice() const { return m_notice; }
    [[nodiscard]] const std::optional<HerdrMachine>& removing() const { return m_removing; }
    [[nodiscard]] PanelTitle* title() const { return m_title; }
    // The rows, "This computer" first.
    [[nodiscard]] QList<MachineRowData> rows() const;
    // The actions menu of the saved machine `id`; null when it has no row.
    [[nodiscard]] QMenu* menu(const QString& id) const;
    [[nodiscard]] CircleIconButton* addButton() const { return m_addButton; }
    [[nodiscard]] CircleIconButton* closeButton() const { return m_closeButton; }
    [[nodiscard]] QLineEdit* addressField() const { return &m_address->edit(); }
    [[nodiscard]] QLineEdit* labelField() const { return &m_label->edit(); }
    [[nodiscard]] QPushButton* setUpButton() const { return m_setUp; }
    [[nodiscard]] QPushButton* cancelAddButton() const { return m_cancelAdd; }
    [[nodiscard]] QLabel* listErrorLabel() const { return m_listError; }
    [[nodiscard]] QWidget* addForm() const { return m_form; }
    [[nodiscard]] double addFormOpacity() const { return m_formMotion->opacity(); }
    // The removal dialog while it is presented; null otherwise.
    [[nodiscard]] QWidget* removalDialog() const { return m_dialog; }
    [[nodiscard]] QPushButton* feedbackButton() const { return m_feedback; }
    void setExplaining(bool explaining);
    [[nodiscard]] bool explaining() const { return m_explaining; }

signals:
    // A change asked for by `change` has ended and its notice is shown.
    void commandFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct SavedRow {
        HerdrMachine machine;
        MachineRow* row;
        QMenu* menu;
    };

    static QCoro::Task<> awaitChange(QPointer<MachinesPage> self, QCoro::Task<Status> pending, QString done);
    QWidget* makeHeader();
    QWidget* makeAddForm();
    QWidget* makeNotice();
    QWidget* makePhoneCard();
    QWidget* makeExplanation();
    void refresh();
    void rebuildRows();
    [[nodiscard]] MachineRowData localRow() const;
    [[nodiscard]] MachineRowData savedRow(const HerdrMachine& machine) const;
    QMenu* makeMenu(const HerdrMachine& machine);
    void updateMenu(QMenu& menu, const HerdrMachine& machine) const;
    void setNotice(const QString& notice);
    void refreshForm();

    SkelbruneModel& m_model;
    std::function<void()> m_close;
    QString m_feedbackURL;
    QString m_hostName;
    bool m_adding = false;
    std::optional<QString> m_notice;
    std::optional<HerdrMachine> m_removing;
    bool m_explaining = false;

    PanelBloom* m_bloom = nullptr;
    PanelTitle* m_title = nullptr;
    CircleIconButton* m_addButton = nullptr;
    CircleIconButton* m_closeButton = nullptr;
    QWidget* m_form = nullptr;
    PageKit::FadeSlide* m_formMotion = nullptr;
    LineField* m_address = nullptr;
    LineField* m_label = nullptr;
    QPushButton* m_setUp = nullptr;
    QPushButton* m_cancelAdd = nullptr;
    QWidget* m_noticeRow = nullptr;
    QLabel* m_noticeText = nullptr;
    QLabel* m_listError = nullptr;
    QVBoxLayout* m_list = nullptr;
    MachineRow* m_local = nullptr;
    std::vector<SavedRow> m_saved;
    QAbstractButton* m_disclosure = nullptr;
    QWidget* m_explanation = nullptr;
    QPushButton* m_feedback = nullptr;
    SheetLayer* m_sheets = nullptr;
    QWidget* m_dialog = nullptr;
};
