/*
 * Lays out the form, decides when a move may start, and runs it as a coroutine that can outlive
 * the widget. Edits and the checkbox lead to refresh, which derives the buttons' state from m_busy
 * and canResume. Pressing resume marks the sheet busy and hands copies of the input to move, which
 * waits for the client and then either selects the new agent and closes the sheet or shows the
 * error. The two pickers are coroutines as well and do nothing but fill in a field.
 */
#include "pages/ExternalMigrationView.h"

#include "hub/HerdrClient.h"
#include "model/ConversationReference.h"
#include "pages/PageKit.h"
#include "pages/PagesTheme.h"
#include "ui/CheckBoxStyle.h"
#include "ui/DialogFileChooser.h"
#include "ui/GlassSurface.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {


// The box is made without a parent; the column adopts it when it is added.
QCheckBox* toggle(const QString& text)
{
    auto* box = new QCheckBox(text);
    CheckBoxStyle::apply(*box);
    box->setFont(OverlayStyle::body());
    QPalette shades = box->palette();
    shades.setColor(QPalette::WindowText, PagesTheme::page.text.color());
    box->setPalette(shades);
    return box;
}

} // namespace

ExternalMigrationView::ExternalMigrationView(HerdrClient& client, HerdrAgent source, std::function<void()> close,
                                             QWidget* parent)
    : QWidget(parent), m_client(client), m_source(std::move(source)), m_close(std::move(close)),
      m_conversation(new LineField(PagesTheme::field, OverlayStyle::body(), QStringLiteral("Exact conversation UUID"))),
      m_chooseTranscript(PageKit::button(QStringLiteral("Choose exact transcript\u2026"), OverlayStyle::body())),
      m_project(new LineField(PagesTheme::field, OverlayStyle::body(), QStringLiteral("Project folder"))),
      m_chooseProject(PageKit::button(QStringLiteral("Choose project\u2026"), OverlayStyle::body())),
      m_stopped(toggle(QStringLiteral("I stopped the original agent"))),
      m_errorLabel(TextLabel::plain({}, OverlayStyle::metadata(), PagesTheme::page.orange.color(), TextLabel::Lines::wrapped)),
      m_cancel(PageKit::button(QStringLiteral("Cancel"), OverlayStyle::body())),
      m_resume(PageKit::button(QStringLiteral("Resume in Herdr"), OverlayStyle::body(), true))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(int(PagesTheme::migration.width));
    auto* column = new QVBoxLayout(this);
    const int padding = int(PagesTheme::migration.padding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(int(PagesTheme::migration.spacing));
    column->addWidget(TextLabel::plain(QStringLiteral("Connect through Herdr"), OverlayStyle::title(), PagesTheme::page.text.color()));
    column->addWidget(TextLabel::plain(QStringLiteral("Finish or stop the agent in its original terminal, then resume its "
                                                    "exact conversation here. Skelbrune never closes or restarts the "
                                                    "original terminal."),
                                     OverlayStyle::body(), PagesTheme::page.text.color(), TextLabel::Lines::wrapped));
    column->addWidget(m_conversation);
    column->addWidget(m_chooseTranscript, 0, Qt::AlignLeft);
    column->addWidget(m_project);
    column->addWidget(m_chooseProject, 0, Qt::AlignLeft);
    column->addWidget(m_stopped);
    // Hidden until there is an error, so it takes no height when the sheet is first measured.
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_resume);
    column->addLayout(buttons);

    // Prefilled each time the sheet is made: the agent's own or linked conversation, and its folder.
    m_conversation->setText(HerdrClient::migrationReference(m_source).value_or(QString()));
    // An absolute path is taken over, anything else is dropped: "/home/me/app" fills the field,
    // while "app" leaves it empty for the user to choose.
    m_project->setText(m_source.context.startsWith(QLatin1Char('/')) ? m_source.context : QString());

    // Return belongs to the fields: neither button is a default button, even inside a dialog.
    for (QPushButton* button : {m_chooseTranscript, m_chooseProject, m_cancel, m_resume}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(m_conversation, &LineField::textChanged, this, &ExternalMigrationView::refresh);
    connect(m_project, &LineField::textChanged, this, &ExternalMigrationView::refresh);
    connect(m_stopped, &QCheckBox::toggled, this, &ExternalMigrationView::refresh);
    connect(m_chooseTranscript, &QPushButton::clicked, this, [this] { (void)chooseTranscript(); });
    connect(m_chooseProject, &QPushButton::clicked, this, [this] { (void)chooseProject(); });
    // The callback is called without a test for empty, here and in move, so the caller must pass a
    // real one.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_close(); });
    connect(m_resume, &QPushButton::clicked, this, &ExternalMigrationView::resume);
    // The fields were filled before their signals were connected, so the buttons get their first
    // state here.
    refresh();
    fitHeight();
}

void ExternalMigrationView::setChooser(std::shared_ptr<platform::FileChooser> chooser) { m_chooser = std::move(chooser); }

bool ExternalMigrationView::canResume() const
{
    // The conversation is judged after trimming, just as resume sends it, so stray spaces around a
    // pasted UUID do no harm. The folder is taken literally: its first character must be the
    // slash.
    return !m_busy && m_stopped->isChecked() && ConversationReference::isUUID(m_conversation->text().trimmed()) &&
           m_project->text().startsWith(QLatin1Char('/'));
}

void ExternalMigrationView::resume()
{
    if (!canResume()) {
        return;
    }
    // Set before the move starts, since a QCoro task runs at once up to its first wait. From here
    // canResume is false, so a second press does nothing.
    m_busy = true;
    setError(std::nullopt);
    refresh();
    // This is the class's own static coroutine, which hides QWidget::move. The texts are read now,
    // so later edits to the fields do not reach the running move.
    move(this, &m_client, m_source, m_conversation->text().trimmed(), m_project->text(), m_close);
}

// Static, with its parameters held by value, because the sheet may be destroyed during the wait
// and its members with it. Both objects come as QPointers so their end can be noticed.
QCoro::Task<> ExternalMigrationView::move(QPointer<ExternalMigrationView> self, QPointer<HerdrClient> client,
                                          HerdrAgent source, QString conversation, QString project,
                                          std::function<void()> close)
{
    const Result<HerdrAgent> moved = co_await client->migrate(source, conversation, project);
    if (!client) {
        co_return;
    }
    if (moved) {
        // The new agent is selected even when the sheet has gone; closing makes sense only while
        // it is still there.
        client->select(*moved, true);
        if (self) {
            close();
        }
    }
    // Tested again after close(), which may have destroyed the sheet.
    if (!self) {
        co_return;
    }
    // Busy is cleared before refresh so the buttons come back, and the signal goes last so that
    // listeners see the final error and state.
    self->m_busy = false;
    if (!moved) {
        self->setError(moved.error());
    }
    self->refresh();
    emit self->moveFinished();
}

QCoro::Task<> ExternalMigrationView::chooseTranscript()
{
    if (!m_chooser) {
        m_chooser = std::make_shared<DialogFileChooser>(*window());  // the sheet's window, in front of it
    }
    // A local share keeps the chooser alive through the wait, even if setChooser replaces it or
    // the sheet is destroyed.
    const std::shared_ptr<platform::FileChooser> chooser = m_chooser;
    QPointer<ExternalMigrationView> self(this);
    const platform::FileChooser::Request request;  // trap 1
    const std::optional<QString> chosen = co_await chooser->chooseFile(request);
    // Either the sheet went away during the wait or nothing was chosen; the field keeps its text.
    if (!self || !chosen) {
        co_return;
    }
    // A file that names no conversation is passed over without a word.
    if (const std::optional<QString> id = ConversationReference::id(*chosen)) {
        self->m_conversation->setText(*id);
    }
}

QCoro::Task<> ExternalMigrationView::chooseProject()
{
    if (!m_chooser) {
        m_chooser = std::make_shared<DialogFileChooser>(*window());  // the sheet's window, in front of it
    }
    const std::shared_ptr<platform::FileChooser> chooser = m_chooser;
    QPointer<ExternalMigrationView> self(this);
    platform::FileChooser::Request request;
    // The one difference in the request from the transcript picker: a folder is wanted, not a
    // file.
    request.pick = platform::FileChooser::Pick::folder;
    const std::optional<QString> chosen = co_await chooser->chooseFile(request);
    if (!self || !chosen) {
        co_return;
    }
    self->m_project->setText(*chosen);
}

// Keeps the stored error, the label and the sheet's height in step. Passing nullopt empties and
// hides the label, and the sheet shrinks back.
void ExternalMigrationView::setError(const std::optional<QString>& error)
{
    m_error = error;
    TextLabel::setSentence(*m_errorLabel, error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
    fitHeight();
}

// Wrapped lines need the height their width gives them.
void ExternalMigrationView::fitHeight()
{
    // Brings the layout up to date with a label just shown, hidden or reworded before its height
    // is asked for.
    layout()->activate();
    setFixedHeight(layout()->totalHeightForWidth(width()));
}

// Cancel is blocked during a move as well. Call this after any change to m_busy, because nothing
// else updates the buttons for it.
void ExternalMigrationView::refresh()
{
    m_cancel->setEnabled(!m_busy);
    m_resume->setText(m_busy ? QStringLiteral("Connecting\u2026") : QStringLiteral("Resume in Herdr"));
    m_resume->setEnabled(canResume());
}

void ExternalMigrationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    GlassSurface::paint(painter, QRectF(rect()), PagesTheme::migration.radius, GlassSurface::over(*this));
}
