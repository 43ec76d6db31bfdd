/*
 * Lets the user either name a remote path or pick a local file to upload there, and both ways end
 * in appendPath, which writes one line to the agent's draft. m_source decides between the two:
 * refresh reads it, m_busy and the path field to set the buttons, so it must run after a change to
 * them. primaryPressed appends at once without a source; with one it asks for confirmation, then
 * runs upload. chooseSource and upload suspend, and the sheet may be gone when they resume, so
 * both check a QPointer before touching members.
 */
#include "pages/RemoteAgentFiles.h"

#include "hub/DraftStore.h"
#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"
#include "model/HerdrMachine.h"
#include "pages/PagesTheme.h"
#include "platform/OutsideText.h"
#include "ui/DialogFileChooser.h"
#include "ui/GlassSurface.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/OverlayTextButton.h"
#include "ui/RailTheme.h"
#include "ui/SpinnerView.h"
#include "ui/TextLabel.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {


// Ends in a space because the error text is joined straight on, both in the sheet's error label
// and in the agent's status line.
const QString failurePrefix = QStringLiteral("Upload was not confirmed. Check the destination before retrying. ");
const QString uploadedSentence = QStringLiteral("The upload finished; its remote path was added to the draft.");

QString machineLabel(const HerdrAgent& agent)
{
    return agent.machine ? agent.machine->label : QStringLiteral("remote machine");
}

// open() shows the box and returns at once, and the box deletes itself on closing. The upload
// hangs on the Upload button's own click, so Cancel or closing the box runs nothing.
void confirmWithMessageBox(QWidget* parent, const QString& title, const QString& message, std::function<void()> upload)
{
    auto* box = new QMessageBox(QMessageBox::Question, title, message, QMessageBox::Cancel, parent);
    // Without this Qt guesses the format, and a message that looks like markup would be rendered
    // as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(QStringLiteral("Upload"), QMessageBox::AcceptRole);
    QObject::connect(confirm, &QPushButton::clicked, box, [upload = std::move(upload)] { upload(); });
    box->open();
}

} // namespace

// The child widgets are made without a parent; adding them to the layouts installed on this sheet
// gives them one, and with it an owner. The client is kept by reference, so it must outlive the
// sheet's use of it.
RemoteAgentFiles::RemoteAgentFiles(HerdrClient& client, HerdrAgent agent, std::function<void()> close,
                                   Services services, QWidget* parent)
    : QWidget(parent), m_client(client), m_agent(std::move(agent)), m_close(std::move(close)),
      m_services(std::move(services)),
      m_choose(new OverlayTextButton(QStringLiteral("Choose local file to upload…"), [this] { (void)chooseSource(); })),
      m_existing(new OverlayTextButton(QStringLiteral("Use an existing remote file instead"), [this] {
          m_source.reset();
          refresh();
      })),
      m_destination(new LineField(PagesTheme::field, OverlayStyle::body(),
                                  QStringLiteral("Absolute file path on the remote machine"))),
      m_error(TextLabel::plain({}, OverlayStyle::system(Theme::typography.caption.pixelSize),
                               PagesTheme::page.orange.color())),
      m_spinner(new SpinnerView(PagesTheme::remoteFiles.spinnerSide, Theme::palette.secondary.color())),
      m_cancel(new OverlayTextButton(QStringLiteral("Cancel"), [this] { m_close(); })),
      m_primary(new OverlayTextButton(QStringLiteral("Add path to draft"), [this] { primaryPressed(); }))
{
    // The sheet fills no background of its own; paintEvent draws the glass surface with its
    // rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(int(PagesTheme::remoteFiles.width));
    auto* column = new QVBoxLayout(this);
    const int padding = int(PagesTheme::remoteFiles.padding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(int(PagesTheme::remoteFiles.spacing));

    column->addWidget(TextLabel::plain(QStringLiteral("Files on ") + OutsideText::line(machineLabel(m_agent)),
                                       OverlayStyle::title(), PagesTheme::page.text.color()));
    column->addWidget(
        TextLabel::plain(QStringLiteral("Reference an existing remote file, or upload a local file and add its "
                                        "remote path to your draft."),
                         OverlayStyle::body(), PagesTheme::page.text.color(), TextLabel::Lines::wrapped));
    // The window's other sheets' buttons, Tab reaching them as it reaches the field. The two file buttons
    // share a row, so the sheet stays within the compact window once a file is chosen.
    for (OverlayTextButton* button : {m_choose, m_existing, m_cancel, m_primary}) {
        button->setFocusPolicy(Qt::TabFocus);
    }
    auto* files = new QHBoxLayout;
    files->setSpacing(int(PagesTheme::remoteFiles.buttonSpacing));
    files->addWidget(m_choose);
    files->addWidget(m_existing);
    files->addStretch(1);
    column->addLayout(files);
    column->addWidget(m_destination);
    m_error->setFont(OverlayStyle::caption());
    m_error->setWordWrap(true);
    TextLabel::makeSelectable(*m_error);
    m_error->hide();
    column->addWidget(m_error);
    m_spinner->setFixedSize(int(PagesTheme::remoteFiles.spinnerSide), int(PagesTheme::remoteFiles.spinnerSide));
    column->addWidget(m_spinner);
    m_spinner->hide();
    auto* row = new QHBoxLayout;
    row->addWidget(m_cancel);
    row->addStretch(1);
    row->addWidget(m_primary);
    column->addLayout(row);

    connect(m_destination, &LineField::textChanged, this, &RemoteAgentFiles::refresh);
    // Runs once the layout is complete: with no source yet it hides the "existing file" button,
    // and the empty field sets whether the primary button starts enabled.
    refresh();
}

bool RemoteAgentFiles::acceptable(const QString& destination) { return HerdrMachine::absoluteRemotePath(destination); }

QString RemoteAgentFiles::draftLine(const QString& destination)
{
    return QStringLiteral("\nSelected remote file: ") + destination;
}

void RemoteAgentFiles::refresh()
{
    if (m_source) {
        // The chosen file's name, shortened in its middle to what the row leaves beside the other button.
        const int padding = int(PagesTheme::remoteFiles.padding);
        // What is left for the name: the sheet's width less both side paddings, the other button,
        // the gap between them and this button's own text padding left and right.
        const double room = PagesTheme::remoteFiles.width - 2 * padding - m_existing->sizeHint().width()
                            - PagesTheme::remoteFiles.buttonSpacing - 2 * Theme::railButtons.text.paddingX;
        const QString name = OutsideText::line(QFileInfo(*m_source).fileName());
        m_choose->setTitle(QFontMetricsF(OverlayStyle::label()).elidedText(name, Qt::ElideMiddle, std::floor(room)));
    } else {
        m_choose->setTitle(QStringLiteral("Choose local file to upload…"));
    }
    m_existing->setVisible(m_source.has_value());
    m_primary->setTitle(m_source ? QStringLiteral("Upload and add to draft…") : QStringLiteral("Add path to draft"));
    m_primary->setEnabled(!m_busy && acceptable(m_destination->text()));
    // The highlight follows the enabled state, so the button stands out just while it can be
    // pressed.
    m_primary->setSelected(m_primary->isEnabled());
    m_cancel->setEnabled(!m_busy);
    fitAgain();
}

// Whoever holds the sheet (a sheet layer, a sheet's window) sizes it anew by its height at its width; a sheet
// standing alone sizes itself.
void RemoteAgentFiles::fitAgain()
{
    if (isWindow()) {
        adjustSize();
    } else {
        updateGeometry();
    }
}

QCoro::Task<> RemoteAgentFiles::chooseSource()
{
    if (!m_services.chooser) {
        m_services.chooser = std::make_shared<DialogFileChooser>(*window());  // the sheet's window, in front of it
    }
    // The chooser outlives the sheet if the sheet closes while it is open.
    const std::shared_ptr<platform::FileChooser> chooser = m_services.chooser;
    QPointer<RemoteAgentFiles> self(this);
    // A named local lives in the coroutine's frame across the wait, so a reference the chooser may
    // hold to it stays valid.
    const platform::FileChooser::Request request;  // trap 1
    const std::optional<QString> chosen = co_await chooser->chooseFile(request);
    // The sheet may have closed meanwhile, or the user cancelled; a cancelled choice leaves the
    // earlier source and path as they were.
    if (!self || !chosen) {
        co_return;
    }
    self->m_source = *chosen;
    const QString context = self->m_agent.context;
    // Only an absolute context is used as the target directory. With "/srv/app" or "/srv/app/" and
    // a chosen "/home/me/a.txt" the field becomes "/srv/app/a.txt"; with another context the typed
    // path stays.
    if (context.startsWith(QLatin1Char('/'))) {
        const QString name = QFileInfo(*chosen).fileName();
        self->m_destination->setText(context.endsWith(QLatin1Char('/')) ? context + name : context + QLatin1Char('/') + name);
    }
    // Needed even when the field was not changed, since the titles and the second button depend on
    // m_source.
    self->refresh();
}

void RemoteAgentFiles::primaryPressed()
{
    // The enabled state carries refresh's checks, no upload running and an acceptable path, so
    // testing it here keeps out a second upload however the press arrives.
    if (!m_primary->isEnabled()) {
        return;
    }
    if (!m_source) {
        appendPath(m_destination->text());
        // Comes last, since the owner may take the sheet away in this call.
        m_close();
        return;
    }
    const QString title = QStringLiteral("Upload to ") + machineLabel(m_agent) + QStringLiteral(": ")
                          + m_destination->text() + QLatin1Char('?');
    const QString message = QStringLiteral("An existing file at this exact path will be replaced.");
    // The confirmation may be answered after the sheet has gone; the start function then does
    // nothing.
    QPointer<RemoteAgentFiles> self(this);
    auto start = [self] {
        if (self) {
            (void)self->upload();
        }
    };
    if (m_services.confirm) {
        // The title holds the machine's label and the typed path, so it goes through
        // OutsideText::line; the message is fixed text.
        m_services.confirm(OutsideText::line(title), message, start);
    } else {
        confirmWithMessageBox(this, OutsideText::line(title), message, start);
    }
}

void RemoteAgentFiles::appendPath(const QString& destination) { appendPath(m_client, m_agent, destination); }

// To the draft of the agent the sheet was opened for: the store keys it, as the composer reads it.
void RemoteAgentFiles::appendPath(HerdrClient& client, const HerdrAgent& agent, const QString& destination)
{
    client.draftStore()->append(agent, draftLine(destination));
}

void RemoteAgentFiles::finishedUnseen(HerdrClient& client, const HerdrAgent& agent, const QString& destination,
                                      const Status& done)
{
    // The error is read only on failure. Both outcomes set the status line, as no sheet is left to
    // show them.
    if (done) {
        appendPath(client, agent, destination);
        client.sends().setStatus(agent.id(), uploadedSentence);
    } else {
        client.sends().setStatus(agent.id(), failurePrefix + done.error());
    }
}

QCoro::Task<> RemoteAgentFiles::upload()
{
    // Nothing starts without a source, a machine and a resolved executable: the sheet does not
    // turn busy and uploadFinished is not emitted.
    if (!m_source || !m_agent.machine || !m_client.resolveExecutable()) {
        co_return;
    }
    setBusy(true);
    setError({});
    QPointer<RemoteAgentFiles> self(this);
    // The client can go during the transfer too, so it is watched separately from the sheet. The
    // agent and destination are copied because the members cannot be read once the sheet is gone.
    QPointer<HerdrClient> client(&m_client);
    const HerdrAgent agent = m_agent;
    const QString destination = m_destination->text();
    const Status done = co_await m_client.uploadFile(m_agent, *m_source, destination, m_services.system);
    if (!self) {
        // The sheet went while the file travelled (Escape, another selection): the agent's draft still
        // gets the path, and its status line says how the upload ended.
        if (client) {
            finishedUnseen(*client, agent, destination, done);
        }
        co_return;
    }
    if (done) {
        // The path the file went to, even if the field was edited while it travelled.
        self->appendPath(destination);
        // Busy ends before the signal, so a listener finds isBusy() false; closing comes after
        // both because it may end the sheet.
        self->setBusy(false);
        emit self->uploadFinished();
        self->m_close();
        co_return;
    }
    // After a failure the sheet stays open with its source and path, ready for another try.
    self->setError(failurePrefix + done.error());
    self->setBusy(false);
    emit self->uploadFinished();
}

void RemoteAgentFiles::setBusy(bool busy)
{
    // Set before refresh, which reads it to disable the primary and Cancel buttons during an
    // upload.
    m_busy = busy;
    m_spinner->setVisible(busy);
    refresh();
}

void RemoteAgentFiles::setError(const QString& error)
{
    // An empty sentence clears and hides the label. Either way the sheet's height can change, so
    // it is fitted again.
    TextLabel::setSentence(*m_error, error);
    m_error->setVisible(!error.isEmpty());
    fitAgain();
}

void RemoteAgentFiles::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    GlassSurface::paint(painter, QRectF(rect()), PagesTheme::remoteFiles.radius, GlassSurface::over(*this));
}
