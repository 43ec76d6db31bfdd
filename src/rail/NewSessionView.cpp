/*
 * Shows a sheet that starts a new agent session or resumes a conversation, on this computer or on
 * a saved machine. Edits land in a few members and the form's fields; inputs() gathers them into
 * one snapshot, the static rules judge it, and refresh() redraws the sheet from the same state.
 * start() marks the sheet as starting and hands the snapshot to the coroutine run(), which creates
 * the agent, then dismisses the sheet or reports through finish(). The coroutines hold guarded
 * pointers, because the sheet can be gone before they resume.
 */
#include "rail/NewSessionView.h"

#include "BuildConfig.h"
#include "hub/HerdrClient.h"
#include "model/HerdrProtocol.h"
#include "model/HerdrProvider.h"
#include "platform/ApplicationSupport.h"
#include "platform/OutsideText.h"
#include "platform/UrlOpener.h"
#include "services/SkelbruneModel.h"
#include "ui/AgentProviderIcon.h"
#include "ui/CardBox.h"
#include "ui/CheckBoxStyle.h"
#include "ui/DarkPicker.h"
#include "ui/DialogFileChooser.h"
#include "ui/GlassSurface.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/OpenLink.h"
#include "ui/OverlayTextButton.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTextButton.h"
#include "ui/PanelTheme.h"
#include "ui/PanelTitle.h"
#include "ui/RailTheme.h"
#include "ui/SheetWindow.h"
#include "ui/TextLabel.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Creates `path` and any missing parents; 0, or the errno of the step that failed (QDir::mkpath keeps
// the reason to itself, and the user is shown it).
int makeFolders(const QString& path)
{
    // Cleaning removes doubled and trailing slashes and resolves "..", so each slash found below
    // ends one real folder name.
    const QString clean = QDir::cleanPath(path);
    // An absolute path starts after its root slash; otherwise the first step would be an empty
    // name, which mkdir refuses.
    qsizetype from = clean.startsWith(QLatin1Char('/')) ? 1 : 0;
    // For "/a/b" (size 4) the first pass finds the slash at 2 and makes "/a"; the second starts at
    // 3, finds none, takes 4 as the end and makes "/a/b"; then `from` is 5 and the loop stops. An
    // empty path gets one pass, whose mkdir fails and whose error is returned.
    while (from <= clean.size()) {
        qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        if (slash < 0) {
            slash = clean.size();
        }
        const QByteArray step = QFile::encodeName(clean.left(slash));
        if (::mkdir(step.constData(), 0777) != 0) {
            // Copied at once, since a later call may overwrite errno.
            const int error = errno;
            struct stat info {};
            // An existing entry is the usual case for the parents, so it is not a failure in
            // itself. It may still be a plain file, which the stat below tells apart; stat follows
            // links, so a link to a folder counts as a folder.
            if (error != EEXIST) {
                return error;
            }
            if (::stat(step.constData(), &info) != 0) {
                return errno;
            }
            if (!S_ISDIR(info.st_mode)) {
                return ENOTDIR;
            }
        }
        from = slash + 1;
    }
    return 0;
}

// One grouped section of the form: a faint rounded fill behind its rows.
class Section final : public CardBox {
public:
    // Creating the form layout with the section as its parent installs it as the section's layout
    // and gives the section ownership. refresh() relies on this when it finds the project rows
    // through the parent widget's layout().
    explicit Section(QWidget* parent) : CardBox(Theme::newSession.section, parent), m_rows(new QFormLayout(this))
    {
        const int padding = int(Theme::newSession.section.padding);
        m_rows->setContentsMargins(padding, padding, padding, padding);
        m_rows->setHorizontalSpacing(int(Theme::newSession.rowSpacing));
        m_rows->setVerticalSpacing(int(Theme::newSession.rowSpacing));
        m_rows->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    [[nodiscard]] QFormLayout& rows() const { return *m_rows; }

private:
    QFormLayout* m_rows;
};

const QString thisComputer = QStringLiteral("This computer");

} // namespace

// ---- The rules ----

bool NewSessionView::validResume(const Inputs& in)
{
    // The other resume fields may hold leftovers while resuming is off, so they are not looked at.
    if (!in.resume) {
        return true;
    }
    if (!in.previousStopped) {
        return false;
    }
    // The ID is trimmed here and again in run(), so what is checked is what is sent.
    return HerdrProtocol::resumeArguments(in.providerID, in.resumeID.trimmed()).ok();
}

// True when the start button must be off. start() asks the same question again before acting, so a
// new rule belongs here rather than in the widgets.
bool NewSessionView::startDisabled(const Inputs& in)
{
    if (in.starting) {
        return true;
    }
    const std::optional<HerdrProvider> entry = HerdrProvider::find(in.providerID);
    if (!entry || !entry->launchable) {
        return true;
    }
    if (!validResume(in)) {
        return true;
    }
    // An empty machine ID means this computer. A fresh session may go without a folder, since
    // run() falls back to a scratch folder; a resumed conversation needs one that was chosen.
    if (in.machineID.isEmpty()) {
        return in.resume && !in.project;
    }
    // On a machine, both a match among the enabled machines and an accepted folder path are
    // needed. If the chosen machine is disabled while the sheet is open, `machine` becomes empty
    // and the button goes off.
    return !in.machine || !HerdrMachine::absoluteRemotePath(in.remoteFolder);
}

// ---- The view ----

NewSessionView::NewSessionView(SkelbruneModel& model, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_model(model), m_dismiss(std::move(dismiss)),
      m_chooser(std::make_shared<DialogFileChooser>(*this))
{
    // Leaves the corners outside the rounded shape of paintEvent() see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // A sheet over the agents panel, whose text would run through a translucent form.
    GlassSurface::standOverContent(*this);
    setFont(OverlayStyle::body());
    // As tall as designed where its window has the room, shorter on a short screen: the form gives way.
    SheetWindow::sizeSheet(*this, Theme::newSession.size.toSize());
    auto* layout = new QVBoxLayout(this);
    // Only the bottom margin is set here. The header, failure line and buttons bring their own
    // side margins, so the scroll area can span the full width.
    layout->setContentsMargins(0, 0, 0, int(Theme::newSession.margin));
    layout->setSpacing(int(Theme::newSession.spacing));

    m_header = new QHBoxLayout;
    m_header->setContentsMargins(int(Theme::newSession.margin), int(Theme::newSession.margin),
                                 int(Theme::newSession.margin), 0);
    m_header->setSpacing(int(Theme::newSession.headerSpacing));
    m_icon = new AgentProviderIcon(m_providerID, Theme::newSession.iconSize, this);
    m_title = new PanelTitle(QStringLiteral("New Session"), QString(), this);
    m_header->addWidget(m_icon);
    m_header->addWidget(m_title, 1);
    layout->addLayout(m_header);

    // A full form (resuming, or on a machine) scrolls rather than squeezing a field, and the sheet's window
    // may be shorter than the sheet. Built inside the sheet, so that what it holds is polished in the
    // sheet's font, not the desktop's. The view is no taller than the form: the failure line follows the
    // form's last part as its sections follow each other, and what the sheet has beyond goes above the
    // buttons.
    auto* form = new QWidget(this);
    buildForm(*form);
    auto* scroll = new PanelScrollArea(this);
    scroll->setContent(form);
    scroll->fitsContent();
    layout->addWidget(scroll);

    // The layout already puts its own spacing between neighbours, so only the difference is added.
    // With a section spacing of 16 and a layout spacing of 10, the extra 6 would bring the gap to
    // 16.
    const int apart = int(Theme::newSession.sectionSpacing - Theme::newSession.spacing);
    m_errorLabel = TextLabel::plain({}, OverlayStyle::metadata(), Theme::newSession.error.color(),
                                    TextLabel::Lines::wrapped, this);
    TextLabel::makeSelectable(*m_errorLabel);
    m_errorLabel->setContentsMargins(int(Theme::newSession.margin), apart, int(Theme::newSession.margin), 0);
    layout->addWidget(m_errorLabel);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(int(Theme::newSession.margin), apart, int(Theme::newSession.margin), 0);
    m_cancel = new OverlayTextButton(QStringLiteral("Cancel"), [this] { cancel(); }, this);
    m_start = new OverlayTextButton(QStringLiteral("Create session"), [this] { start(); }, this);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    layout->addLayout(buttons);

    // The preset machine is taken over once per presentation.
    if (!m_presetApplied) {
        // The preset is also cleared in the model, so that a later sheet does not open on the same
        // machine.
        m_presetApplied = true;
        if (const std::optional<QString> preset = m_model.newSessionMachineID()) {
            m_machineID = *preset;
            m_model.setNewSessionMachineID(std::nullopt);
        }
    }
    // There may be no list of saved machines; the picker then offers just this computer.
    if (SavedMachines* machines = m_model.herdr().savedMachines()) {
        // When the list changes under an open sheet, the picker is refilled first and the sheet is
        // judged again after it, so that a machine that was removed or disabled blocks starting.
        // The connection ends with the view.
        connect(machines, &SavedMachines::machinesChanged, this, [this] {
            fillMachines();
            refresh();
        });
    }
    // Both calls use widgets from buildForm() as well as the header, failure line and buttons, so
    // they come after all of them are built.
    fillMachines();
    refresh();
}

void NewSessionView::buildForm(QWidget& form)
{
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(int(Theme::newSession.margin), int(Theme::newSession.sectionSpacing),
                               int(Theme::newSession.margin), 0);
    layout->setSpacing(int(Theme::newSession.sectionSpacing));
    const auto footer = [](QWidget* parent) {
        return TextLabel::plain({}, OverlayStyle::caption(), Theme::newSession.footer.color(),
                                TextLabel::Lines::wrapped, parent);
    };

    auto* first = new Section(&form);
    m_task = new LineField(Theme::newSession.field, OverlayStyle::body(), QStringLiteral("Optional"), first);
    first->rows().addRow(QStringLiteral("Task name"), m_task);
    m_agent = new DarkPicker(OverlayStyle::body(), first, Theme::newSession.picker);
    for (const HerdrProvider& entry : HerdrProvider::all()) {
        // The provider's ID travels as item data, from which providerChosen() reads it back; the
        // name is for display.
        m_agent->addItem(entry.name, entry.id);
    }
    // Selected before the signal is connected: providerChosen() uses the resume widgets and,
    // through refresh(), the buttons, none of which exist yet.
    m_agent->setCurrentIndex(m_agent->findData(m_providerID));
    connect(m_agent, &DarkPicker::currentIndexChanged, this, [this] { providerChosen(); });
    first->rows().addRow(QStringLiteral("Agent"), m_agent);
    m_machine = new DarkPicker(OverlayStyle::body(), first, Theme::newSession.picker);
    connect(m_machine, &DarkPicker::activated, this, [this](int index) {
        // The item for this computer carries an empty string, so choosing it clears the machine
        // ID.
        m_machineID = m_machine->itemData(index).toString();
        refresh();
    });
    first->rows().addRow(QStringLiteral("Machine"), m_machine);
    layout->addWidget(first);
    m_status = footer(&form);
    auto* firstFooter = new QVBoxLayout;
    firstFooter->setSpacing(int(Theme::newSession.footerSpacing));
    firstFooter->addWidget(m_status);
    firstFooter->addWidget(new OpenLink(QStringLiteral("Provider setup guide"), OverlayStyle::caption(),
                                        Theme::palette.accentText.color(),
                                        QUrl(QString::fromUtf8(BuildConfig::herdrSite) + QStringLiteral("/docs/agents/")),
                                        platform::defaultUrlOpener(), &form));
    layout->addLayout(firstFooter);

    layout->addWidget(TextLabel::plain(QStringLiteral("Project"), OverlayStyle::caption(),
                                       Theme::newSession.footer.color(), TextLabel::Lines::one, &form));
    auto* project = new Section(&form);
    // The project section has two rows labelled "Folder", one for this computer and one for a
    // machine. refresh() shows the one that fits the chosen machine, and both keep their contents
    // when the choice changes.
    m_localRow = new QWidget(project);
    auto* local = new QHBoxLayout(m_localRow);
    local->setContentsMargins(0, 0, 0, 0);
    m_folderName = TextLabel::plain({}, OverlayStyle::body(), Theme::palette.secondary.color(), TextLabel::Lines::one, m_localRow);
    m_choose = new OverlayTextButton(QStringLiteral("Choose…"), [this] { chooseFolder(this); }, m_localRow);
    local->addWidget(m_folderName, 1);
    local->addWidget(m_choose);
    project->rows().addRow(QStringLiteral("Folder"), m_localRow);
    m_remoteRow = new QWidget(project);
    auto* remote = new QHBoxLayout(m_remoteRow);
    remote->setContentsMargins(0, 0, 0, 0);
    m_remote = new LineField(Theme::newSession.field, OverlayStyle::body(), QStringLiteral("Absolute path on the machine"),
                             m_remoteRow);
    remote->addWidget(m_remote);
    project->rows().addRow(QStringLiteral("Folder"), m_remoteRow);
    // Each edit of the path judges the start button again.
    connect(m_remote, &LineField::textChanged, this, [this] { refresh(); });
    layout->addWidget(project);

    m_resumeSection = new QWidget(&form);
    auto* resumeLayout = new QVBoxLayout(m_resumeSection);
    resumeLayout->setContentsMargins(0, 0, 0, 0);
    resumeLayout->setSpacing(int(Theme::newSession.footerSpacing));
    auto* resume = new Section(m_resumeSection);
    m_resume = new QCheckBox(QStringLiteral("Resume an existing conversation"), resume);
    CheckBoxStyle::apply(*m_resume);
    resume->rows().addRow(m_resume);
    // The ID field and the confirmation share one container, so refresh() shows or hides them
    // together.
    m_resumeRows = new QWidget(resume);
    auto* rows = new QFormLayout(m_resumeRows);
    rows->setContentsMargins(0, 0, 0, 0);
    m_resumeID = new LineField(Theme::newSession.field, OverlayStyle::body(), {}, m_resumeRows);
    // A whole conversation ID needs more width than is left beside the label: the field goes under it.
    auto* label = new QLabel(QStringLiteral("Conversation"), m_resumeRows);
    // Set by hand because the label stands in a row of its own; a form layout links label and
    // field by itself only when they are added as a pair.
    label->setBuddy(m_resumeID);
    rows->addRow(label);
    rows->addRow(m_resumeID);
    m_stopped = new QCheckBox(QStringLiteral("I stopped it in its previous terminal"), m_resumeRows);
    CheckBoxStyle::apply(*m_stopped);
    rows->addRow(m_stopped);
    resume->rows().addRow(m_resumeRows);
    resumeLayout->addWidget(resume);
    m_resumeFooter = footer(m_resumeSection);
    resumeLayout->addWidget(m_resumeFooter);
    layout->addWidget(m_resumeSection);
    // A short form stands at the top of its scroll view.
    layout->addStretch(1);
    // These connections come last in the form, but the handlers also need the header and buttons.
    // Nothing may toggle the boxes or edit the ID before the constructor has made those.
    connect(m_resume, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(m_stopped, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(m_resumeID, &LineField::textChanged, this, [this] { refresh(); });
}

// Returns a copy, so a snapshot taken for run() keeps its machine even if the list changes
// afterwards. An empty ID, a missing list, an unknown ID and a disabled machine all give none.
std::optional<HerdrMachine> NewSessionView::enabledMachine(const QString& id) const
{
    if (id.isEmpty() || !m_model.herdr().savedMachines()) {
        return std::nullopt;
    }
    for (const HerdrMachine& machine : m_model.herdr().savedMachines()->machines()) {
        if (machine.id == id && machine.enabled) {
            return machine;
        }
    }
    return std::nullopt;
}

// Rebuilds the picker from m_machineID, which is left as it is. If that machine is no longer
// enabled, findData gives -1 and nothing is selected, while the kept ID makes startDisabled()
// refuse until the user chooses again.
void NewSessionView::fillMachines()
{
    // Clearing, adding and selecting would otherwise send change signals as if a choice had been
    // made.
    const QSignalBlocker blocker(m_machine);
    m_machine->clear();
    m_machine->addItem(thisComputer, QString());
    if (SavedMachines* machines = m_model.herdr().savedMachines()) {
        for (const HerdrMachine& machine : machines->machines()) {
            if (machine.enabled) {
                // The label is made fit for one line of display; the ID is stored untouched, since
                // it is compared with the list later.
                m_machine->addItem(TextLabel::outsideLine(machine.label), machine.id);
            }
        }
    }
    // A preset that names no enabled machine selects nothing.
    m_machine->setCurrentIndex(m_machine->findData(m_machineID));
}

// Takes one snapshot of the form. The machine is looked up anew on each call rather than
// remembered, so that a change in the saved list takes effect at the next refresh or start.
NewSessionView::Inputs NewSessionView::inputs() const
{
    Inputs in;
    in.providerID = m_providerID;
    in.machineID = m_machineID;
    in.machine = enabledMachine(m_machineID);
    in.remoteFolder = m_remote->text();
    in.project = m_project;
    // A ticked box counts only while its section is offered for the provider.
    in.resume = m_resume->isChecked() && showsResumeSection();
    in.resumeID = m_resumeID->text();
    in.previousStopped = m_stopped->isChecked();
    in.starting = m_starting;
    return in;
}

// Resuming is offered for a known provider that has an integration; an unknown ID gives false.
bool NewSessionView::showsResumeSection() const
{
    const std::optional<HerdrProvider> entry = HerdrProvider::find(m_providerID);
    return entry && entry->integration.has_value();
}

QString NewSessionView::subtitle() const
{
    const std::optional<HerdrProvider> entry = HerdrProvider::find(m_providerID);
    const QString name = entry ? entry->name : m_providerID;
    const std::optional<HerdrMachine> machine = enabledMachine(m_machineID);
    return name
           + (machine ? QStringLiteral(" on ") + TextLabel::outsideLine(machine->label) : QStringLiteral(" on this computer"));
}

// The hint does not influence the start button: startDisabled() does not ask whether the program
// was found. For a machine, this computer's programs say nothing, so the local search is skipped.
QString NewSessionView::statusLine() const
{
    if (!m_machineID.isEmpty()) {
        return QStringLiteral("Availability and sign-in are checked on the saved machine when the session starts.");
    }
    const std::optional<HerdrProvider> entry = HerdrProvider::find(m_providerID);
    if (entry && HerdrClient::findProgram(entry->executable)) {
        return QStringLiteral("Installed. Account setup opens in the agent if needed.");
    }
    return QStringLiteral("Not found on this computer yet. Herdr checks again when the session starts.");
}

// Starting is tested first, so the button keeps "Starting…" for a resumed conversation as well.
QString NewSessionView::startTitle() const
{
    if (m_starting) {
        return QStringLiteral("Starting…");
    }
    return inputs().resume ? QStringLiteral("Resume conversation") : QStringLiteral("Create session");
}

// Switching the agent drops the resume choice, the typed ID and the last failure, since they
// belonged to the former agent. Clearing the box and the field may already refresh the sheet; the
// final refresh() covers the error and the case where neither of them changed.
void NewSessionView::providerChosen()
{
    m_providerID = m_agent->currentData().toString();
    m_resume->setChecked(false);
    m_resumeID->clear();
    m_error.reset();
    // The icon follows the program.
    auto* icon = new AgentProviderIcon(m_providerID, Theme::newSession.iconSize, this);
    // replaceWidget hands back the layout item of the old icon, which the caller must delete. The
    // old widget is not deleted with it, so it goes separately, before m_icon is overwritten.
    delete m_header->replaceWidget(m_icon, icon);
    delete m_icon;
    m_icon = icon;
    refresh();
}

// Works through `self` because the sheet may be destroyed while the chooser is open; a plain
// `this` would then dangle after the await.
QCoro::Task<> NewSessionView::chooseFolder(QPointer<NewSessionView> self)
{
    // The coroutine keeps its own share of the chooser, so the chooser outlives the view if the
    // sheet goes away during the wait.
    const std::shared_ptr<platform::FileChooser> chooser = self->m_chooser;
    platform::FileChooser::Request request;
    request.pick = platform::FileChooser::Pick::folder;
    request.listing = platform::FileChooser::Listing::usual;
    const std::optional<QString> folder = co_await chooser->chooseFile(request);
    // `self` is tested first because nothing may be stored once the view is gone. Without a chosen
    // folder, the earlier project stays.
    if (!self || !folder || folder->isEmpty()) {
        co_return;
    }
    self->m_project = *folder;
    self->refresh();
}

// Does nothing while a session is being created, so the sheet stays up to show the outcome.
void NewSessionView::cancel()
{
    if (!m_starting) {
        m_dismiss();
    }
}

void NewSessionView::start()
{
    // Taken before m_starting is set; a snapshot taken afterwards would be refused by
    // startDisabled().
    const Inputs in = inputs();
    if (startDisabled(in)) {
        return;
    }
    m_starting = true;
    m_error.reset();
    // Turns off both buttons before the work begins, so neither a second click nor Return can
    // start another session.
    refresh();
    Inputs running = in;
    running.starting = true;
    // run() gets copies of the inputs and the title, so later edits to the form don't reach it.
    // The task begins at once and runs to its first real wait inside this call, so an early
    // failure, such as a folder that can't be made, may reach finish() before start() returns.
    auto task = run(QPointer<NewSessionView>(this), QPointer<SkelbruneModel>(&m_model), running, m_task->text());
    Q_UNUSED(task) // runs on by itself, also after the sheet is gone
}

// Creates the session from the snapshot alone. After each wait or callback, `self` and `model` are
// tested again before use, because either object may have been destroyed meanwhile.
QCoro::Task<> NewSessionView::run(QPointer<NewSessionView> self, QPointer<SkelbruneModel> model, Inputs in, QString title)
{
    const bool remote = !in.machineID.isEmpty();
    if (remote && !in.machine) {
        if (self) {
            self->finish(HerdrProtocol::failure(QStringLiteral("The saved machine is no longer available.")).message);
        }
        co_return;
    }
    // Without a chosen folder, a local session runs in the scratch folder that refresh() names
    // "Quick test".
    const QString project = remote ? in.remoteFolder : in.project.value_or(platform::applicationSupportPath(QStringLiteral("QuickTest")));
    // Folders are made on this computer only; a machine's path is passed on as it was typed, and 0
    // stands for no failure.
    if (const int error = remote ? 0 : makeFolders(project); error != 0) {
        if (self) {
            self->finish(QStringLiteral("The folder “") + OutsideText::line(project) + QStringLiteral("” couldn’t be created: ")
                         + QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.'));
        }
        co_return;
    }
    if (!model) {
        co_return;
    }
    const std::optional<QString> resumeID = in.resume ? std::optional<QString>(in.resumeID.trimmed()) : std::nullopt;
    const std::optional<QString> remotePath = in.machine ? std::optional<QString>(in.remoteFolder) : std::nullopt;
    const QString provider = in.providerID;
    const std::optional<HerdrMachine> machine = in.machine;
    // A title left empty is passed on as it is. The sheet may close during this wait, and creation
    // goes on regardless.
    const Result<HerdrAgent> created = co_await model->herdr().createAgent(provider, project, title, resumeID, machine, remotePath);
    if (!created) {
        // On failure the sheet stays open with its fields as they were, so the user can correct
        // them and start again.
        if (self) {
            self->finish(created.error());
        }
        co_return;
    }
    // The sheet is dismissed before the new session is announced and opened. Dismissing may
    // destroy the view, and a callback may have other effects, which is why the pointers are
    // tested anew at every step below.
    if (self) {
        self->m_dismiss();
    }
    if (model && model->onSessionsChanged) {
        model->onSessionsChanged();
    }
    if (model && model->onOpenLiveAgent) {
        model->onOpenLiveAgent(created.value());
    }
    // If the view outlived its dismissal, this takes it out of the starting state.
    if (self) {
        self->finish(std::nullopt);
    }
}

// Ends a run in either way: the message is shown, or cleared when there is none, and the buttons
// are judged again. An exit from run() that skips this would leave a living sheet stuck on
// "Starting…".
void NewSessionView::finish(const std::optional<QString>& error)
{
    m_error = error;
    m_starting = false;
    refresh();
}

// Derives what the sheet shows from the current state, without relying on what changed. It can
// therefore be called after any change and more than once; a new member that affects the display
// should be read here.
void NewSessionView::refresh()
{
    const Inputs in = inputs();
    const bool remote = !in.machineID.isEmpty();
    m_title->setSubtitle(subtitle());
    m_status->setText(statusLine());
    m_localRow->setVisible(!remote);
    m_remoteRow->setVisible(remote);
    // Hiding a field alone would leave its "Folder" label standing; hiding the row takes the label
    // and the gap with it.
    if (auto* rows = qobject_cast<QFormLayout*>(m_localRow->parentWidget()->layout())) {
        rows->setRowVisible(m_localRow, !remote);
        rows->setRowVisible(m_remoteRow, remote);
    }
    // Shows the last part of the path, so "/home/me/app" reads "app"; the tool tip has the whole
    // path.
    m_folderName->setText(m_project ? TextLabel::outsideLine(QFileInfo(*m_project).fileName()) : QStringLiteral("Quick test"));
    // Tool tips may be read as rich text, so the path is converted first and a folder name
    // containing markup appears literally.
    m_folderName->setToolTip(m_project ? Qt::convertFromPlainText(OutsideText::line(*m_project))
                                       : QStringLiteral("A scratch folder in Application Support"));
    const bool resumable = showsResumeSection();
    m_resumeSection->setVisible(resumable);
    m_resumeRows->setVisible(m_resume->isChecked());
    m_resumeID->setPlaceholderText(m_providerID == QLatin1String("pi") || m_providerID == QLatin1String("omp")
                                       ? QStringLiteral("Session ID or path")
                                       : QStringLiteral("Conversation ID"));
    const std::optional<HerdrProvider> entry = HerdrProvider::find(m_providerID);
    // While resuming, the footer points to sessions that are already running; otherwise it carries
    // the provider's own note, or nothing for an unknown provider.
    m_resumeFooter->setText(m_resume->isChecked() ? QStringLiteral("Running sessions already in Skelbrune open from Agents.")
                                                  : (entry ? entry->note() : QString()));
    TextLabel::setSentence(*m_errorLabel, m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    m_start->setTitle(startTitle());
    // Judged from the snapshot taken at the top, so the button agrees with the fields just shown.
    m_start->setEnabled(!startDisabled(in));
    m_start->setSelected(!startDisabled(in));
    m_cancel->setEnabled(!m_starting);
}

// Gives the designed size; the actual sheet may be shorter, as set up in the constructor.
QSize NewSessionView::sizeHint() const
{
    return Theme::newSession.size.toSize();
}

void NewSessionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Fills the rounded shape alone, which leaves the corners unpainted.
    shape.addRoundedRect(QRectF(rect()), Theme::newSession.radius, Theme::newSession.radius);
    painter.fillPath(shape, GlassSurface::material(GlassSurface::over(*this)));
}

// Return starts and Escape cancels, each only while its button is enabled.
void NewSessionView::keyPressEvent(QKeyEvent* event)
{
    // Return is the main key and Enter the one on the keypad.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_start->isEnabled()) {
            start();
        }
        // The key is consumed even while the button is off, so it does not travel on to a parent
        // widget; the same holds for Escape below.
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (m_cancel->isEnabled()) {
            cancel();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}
