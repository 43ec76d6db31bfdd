#include "pages/NotesPage.h"

#include "hub/DraftStore.h"
#include "hub/HerdrClient.h"
#include "model/Counted.h"
#include "pages/PageKit.h"
#include "pages/PagesTheme.h"
#include "platform/OutsideText.h"
#include "services/SkelbruneModel.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/CircleIconButton.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelBloom.h"
#include "ui/PanelTitle.h"
#include "ui/TextLabel.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {


// The plain editor without a background of its own; its lines start 5 points in, as the placeholder does.
class NoteEditor final : public QPlainTextEdit {
public:
    NoteEditor()
    {
        setFrameShape(QFrame::NoFrame);
        setFont(OverlayStyle::body());
        setPlaceholderText(QStringLiteral("Plans, prompts, things to tell an agent\u2026"));
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
        viewport()->setAutoFillBackground(false);
        document()->setDocumentMargin(0);
        const int lineInset = int(PagesTheme::notes.placeholderInsetX - PagesTheme::notes.editorInset);
        setViewportMargins(lineInset, 0, lineInset, 0);
        QPalette shades = palette();
        shades.setColor(QPalette::Text, PagesTheme::page.text.color());
        shades.setColor(QPalette::PlaceholderText, PagesTheme::page.tertiary.color());
        setPalette(shades);
    }
};

} // namespace

NotesPage::NotesPage(SkelbruneModel& model, double width, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_model(model), m_close(std::move(close))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    const auto [surface, content, column] = PageKit::shell(*this);

    // The stored note is shown as it is; only the user's edits schedule saves, and a note an earlier run
    // could not store, which is to be stored now.
    m_editor = new NoteEditor;
    m_editor->setPlainText(m_file.read());
    const bool outOfReach = !m_file.readUnsaved() && m_file.outOfReach();
    m_unsaved = m_file.readUnsaved() || outOfReach;
    if (outOfReach) {
        // What is typed over notes the page cannot show would replace them: nothing is typed, nor invited.
        m_editor->setReadOnly(true);
        m_editor->setPlaceholderText({});
    }

    auto* header = new QHBoxLayout;
    const int inset = int(PagesTheme::page.headerInset);
    header->setContentsMargins(inset, 0, inset, 0);
    // Titled with the note's state as it opens: a subtitle of another state would roll over to this one.
    m_title = new PanelTitle(QStringLiteral("Notes"), titleLine());
    m_title->wrapSubtitle();
    header->addWidget(m_title, 1, Qt::AlignTop);
    m_title->addTrailing(new CircleIconButton(QStringLiteral("xmark"), QStringLiteral("Close notes"), [this] { m_close(); }));
    column->addLayout(header);

    auto* box = PageKit::roundedBox();
    auto* boxLayout = new QVBoxLayout(box);
    const int editorInset = int(PagesTheme::notes.editorInset);
    boxLayout->setContentsMargins(editorInset, editorInset, editorInset, editorInset);
    boxLayout->addWidget(m_editor);
    column->addWidget(box, 1);

    // While the note cannot be written, the page says so, and why.
    m_notice = TextLabel::plain({}, OverlayStyle::caption(), PagesTheme::page.orange.color(),
                                TextLabel::Lines::wrapped);
    m_notice->setObjectName(QStringLiteral("notesNotice"));
    m_notice->hide();
    column->addWidget(m_notice);
    // Where notes the page did not show went: the file, changed since a note kept apart was typed.
    m_asideLine = TextLabel::plain({}, OverlayStyle::caption(), PagesTheme::page.secondary.color(),
                                   TextLabel::Lines::wrapped);
    m_asideLine->setObjectName(QStringLiteral("notesSetAside"));
    m_asideLine->hide();
    column->addWidget(m_asideLine);
    // The file removed by another program while the page is open, and put back.
    m_removedLine = TextLabel::plain({}, OverlayStyle::caption(), PagesTheme::page.secondary.color(),
                                     TextLabel::Lines::wrapped);
    m_removedLine->setObjectName(QStringLiteral("notesRemoved"));
    m_removedLine->hide();
    column->addWidget(m_removedLine);
    // The file changed by another program into one too large to lay out at once: shown when asked.
    m_reloadLine = new QWidget;
    m_reloadLine->setObjectName(QStringLiteral("notesReload"));
    auto* reloadRow = new QHBoxLayout(m_reloadLine);
    reloadRow->setContentsMargins(0, 0, 0, 0);
    reloadRow->setSpacing(int(PagesTheme::notes.footerSpacing));
    m_reloadText = TextLabel::plain({}, OverlayStyle::caption(), PagesTheme::page.secondary.color(),
                                    TextLabel::Lines::wrapped);
    m_reload = PageKit::button(QStringLiteral("Reload"), OverlayStyle::metadata());
    reloadRow->addWidget(m_reloadText, 1);
    reloadRow->addWidget(m_reload, 0, Qt::AlignVCenter);
    m_reloadLine->hide();
    column->addWidget(m_reloadLine);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(int(PagesTheme::notes.footerSpacing));
    m_copy = PageKit::button(QStringLiteral("Copy"), OverlayStyle::metadata());
    m_send = PageKit::button({}, OverlayStyle::metadata(), true);
    m_send->setToolTip(QStringLiteral("Adds the note to this agent's message box. Nothing is sent until you press send there."));
    footer->addWidget(m_copy);
    footer->addStretch(1);
    footer->addWidget(m_send);
    column->addLayout(footer);
    surface->setContent(content);

    connect(m_editor, &QPlainTextEdit::textChanged, this, &NotesPage::edited);
    if (m_file.readUnsaved()) {
        save();
    } else if (outOfReach) {
        TextLabel::setSentence(*m_notice, {}, OutsideText::block,
                               QStringLiteral("The note can't be read just now, so it can't be changed. Its file is "
                                              "left as it is; open Notes again once it can be read."));
        m_notice->show();
    }
    showSetAside(m_model.noteSetAside());
    m_file.watch([this](const NoteFile::Change& change) { return changedOutside(change); });
    connect(m_reload, &QPushButton::clicked, this, &NotesPage::reloadOutside);
    connect(m_copy, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(text()); });
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (const std::optional<HerdrAgent> agent = target()) {
            send(*agent);
        }
    });
    m_bloom = new PanelBloom(*surface, m_model.isPanelVisible());
    connect(&m_model, &SkelbruneModel::isPanelVisibleChanged, this, [this] { m_bloom->setShown(m_model.isPanelVisible()); });
    connect(&m_model, &SkelbruneModel::agentsChanged, this, &NotesPage::refresh);
    connect(&m_model.herdr(), &HerdrClient::selectedIDChanged, this, &NotesPage::refresh);
    // Quitting (SIGTERM included) ends through the application's quit; the note must not wait for a timer.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &NotesPage::flush);
    // The given width is the pane's, as on every other tab; the surface's margin lies outside it.
    AgentOverlaySurface::sizePage(*this, width, PagesTheme::notes.height);
    refresh();
}

NotesPage::~NotesPage() { flush(); }

QString NotesPage::text() const { return m_editor->toPlainText(); }

int NotesPage::wordCount(const QString& text)
{
    int words = 0;
    bool inWord = false;
    for (const char32_t scalar : text.toUcs4()) {
        const bool space = QChar::isSpace(scalar);
        if (!space && !inWord) {
            ++words;
        }
        inWord = !space;
    }
    return words;
}

QString NotesPage::subtitle(const QString& text, Kept kept)
{
    if (kept == Kept::saved && text.isEmpty()) {
        return QStringLiteral("Saved on this computer as you type");
    }
    const QString words = Counted::phrase(wordCount(text), QStringLiteral("word"), QStringLiteral("words"));
    switch (kept) {
    case Kept::saved: return words + QStringLiteral(" \u00B7 saved");
    case Kept::notSavedYet: return words + QStringLiteral(" \u00B7 not saved yet");
    case Kept::notSaved: break;
    }
    return words + QStringLiteral(" \u00B7 not saved");
}

QString NotesPage::titleLine() const
{
    // A note the page could not read is not saved, and that is why.
    if (m_editor->isReadOnly()) {
        return QStringLiteral("Notes.md could not be read, so nothing here is saved.");
    }
    // Another program's file stands where the note was saved: the next save writes the note back.
    const bool displaced = m_removedNoticed || (m_reloadLine && !m_reloadLine->isHidden());
    return subtitle(text(), m_unsaved ? Kept::notSaved : displaced ? Kept::notSavedYet : Kept::saved);
}

std::optional<HerdrAgent> NotesPage::target() const
{
    const HerdrClient& hub = m_model.herdr();
    if (const std::optional<QString>& selected = hub.selectedID()) {
        const QList<HerdrAgent> all = hub.inventory().all;
        for (const HerdrAgent& agent : all) {
            if (agent.id() == *selected) {
                return agent;
            }
        }
    }
    const QList<RailEntry> rail = m_model.railAgents();
    if (!rail.isEmpty()) {
        return rail.first().agent;
    }
    return std::nullopt;
}

void NotesPage::edited()
{
    if (m_showing) {
        return;
    }
    // The save keeps the other program's file beside the note, so there is nothing left to reload.
    withdrawReload();
    save();
    refresh();
}

bool NotesPage::changedOutside(const NoteFile::Change& change)
{
    // Typing not saved yet, or a note the file does not hold: the save compares, and keeps both.
    if (m_saveTicket || m_unsaved || m_editor->isReadOnly()) {
        return false;
    }
    switch (change.outside) {
    case NoteFile::Outside::unchanged:  // back as it was
        if (std::exchange(m_removedNoticed, false)) {
            m_removedLine->hide();
        }
        withdrawReload();
        break;
    case NoteFile::Outside::removed:
        m_removedNoticed = true;
        withdrawReload();
        TextLabel::setSentence(*m_removedLine, {}, OutsideText::block,
                               QStringLiteral("Notes.md was removed by another program. This note stays here and "
                                              "is saved to it again as you type."));
        m_removedLine->show();
        break;
    case NoteFile::Outside::changed:
        m_removedNoticed = false;
        m_removedLine->hide();
        if (change.text) {
            withdrawReload();
            showNote(*change.text);
        } else {
            offerReload(change.bytes);
        }
        break;
    }
    m_title->setSubtitle(titleLine());
    return change.text.has_value();
}

void NotesPage::offerReload(qint64 bytes)
{
    // The app's own words and a size.
    TextLabel::setSentence(*m_reloadText, {}, OutsideText::block,
                           QStringLiteral("Notes.md was changed by another program. It is %1, so it is shown only "
                                          "when you ask.")
                               .arg(QLocale::c()
                                        .formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat)
                                        .replace(QLatin1Char(' '), QChar(0x00A0))));  // "15 MB" on one line
    m_reloadLine->show();
}

void NotesPage::withdrawReload()
{
    m_reloadLine->hide();
}

void NotesPage::reloadOutside()
{
    if (const std::optional<QString> note = m_file.reload()) {
        withdrawReload();
        showNote(*note);
        m_title->setSubtitle(titleLine());
    }
}

// The file's text in place of the page's, the caret and the scroll kept where they were as far as it goes.
void NotesPage::showNote(const QString& note)
{
    if (note == text()) {
        return;
    }
    const int at = m_editor->textCursor().position();
    const int scrolled = m_editor->verticalScrollBar()->value();
    m_showing = true;
    m_editor->setPlainText(note);
    m_showing = false;
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(std::min(at, m_editor->document()->characterCount() - 1));
    m_editor->setTextCursor(cursor);
    m_editor->verticalScrollBar()->setValue(scrolled);
    refresh();
}

void NotesPage::save()
{
    m_sentTo.reset();
    if (m_saveTicket) {
        platform::Clock::shared().cancel(*m_saveTicket);
    }
    m_saveTicket = platform::Clock::shared().schedule(PagesTheme::notes.saveDelay, this, [this] {
        m_saveTicket.reset();
        write();
    });
}

void NotesPage::flush()
{
    if (!m_saveTicket && !m_writeFailed) {
        return;
    }
    if (m_saveTicket) {
        platform::Clock::shared().cancel(*m_saveTicket);
        m_saveTicket.reset();
    }
    write();
    if (m_writeFailed) {
        keepUnsaved();
    }
}

// A failed write while typing leaves the text in the page (and a last copy beside the session's files)
// and a notice on it; the next edit or the final flush tries again.
void NotesPage::write()
{
    const Status written = m_file.write(text());
    m_writeFailed = !written;
    QString reason = m_writeFailed ? written.error() : QString();
    if (!reason.isEmpty()) {
        reason[0] = reason[0].toLower();
    }
    // The app's own words and the system's reason: nothing from outside.
    TextLabel::setSentence(*m_notice, {}, OutsideText::block,
                           m_writeFailed ? QStringLiteral("The note can't be saved: ") + reason : QString());
    m_notice->setVisible(m_writeFailed);
    m_unsaved = m_writeFailed;
    if (!m_writeFailed) {
        // The file holds the note again, whatever another program had done to it.
        const bool removedNoticed = std::exchange(m_removedNoticed, false);
        withdrawReload();
        if (m_file.wroteBack()) {
            TextLabel::setSentence(*m_removedLine, {}, OutsideText::block,
                                   QStringLiteral("Notes.md had been removed by another program, so this note was "
                                                  "saved to it again."));
            m_removedLine->show();
        } else if (removedNoticed) {
            m_removedLine->hide();  // it came back meanwhile, and was kept beside
        }
    }
    m_title->setSubtitle(titleLine());
    showSetAside(m_file.setAsideChanged());
}

void NotesPage::showSetAside(const QString& path)
{
    if (path.isEmpty()) {
        return;
    }
    // The app's own words and a name it chose in its own folder.
    TextLabel::setSentence(*m_asideLine, {}, OutsideText::block,
                           QStringLiteral("Notes.md had changed since this note was typed, so it was kept as \u201C")
                               + QFileInfo(path).fileName() + QStringLiteral("\u201D beside it."));
    m_asideLine->show();
}

// No later edit will come: the text goes to a file of its own, and the log says where, or that it is lost.
void NotesPage::keepUnsaved()
{
    if (const std::optional<QString> kept = m_file.keepUnsaved(text())) {
        m_writeFailed = false;
        qWarning("The note could not be saved to %s; it was kept in %s.", qUtf8Printable(m_file.path()),
                 qUtf8Printable(*kept));
        return;
    }
    qWarning("The note could not be saved to %s, nor kept in another file.", qUtf8Printable(m_file.path()));
}

void NotesPage::send(const HerdrAgent& agent)
{
    DraftStore& store = *m_model.herdr().draftStore();
    const QString current = store.draft(agent.id());
    store.setDraft(agent.id(), current.isEmpty() ? text() : current + QStringLiteral("\n\n") + text());
    m_sentTo = agent.id();
    refresh();
    if (m_model.onOpenLiveAgent) {
        m_model.onOpenLiveAgent(agent);
    }
}

void NotesPage::refresh()
{
    const QString note = text();
    m_title->setSubtitle(titleLine());
    m_copy->setEnabled(!note.isEmpty());
    const std::optional<HerdrAgent> agent = target();
    m_send->setVisible(agent.has_value());
    if (!agent) {
        return;
    }
    // "Sent to" only for the agent that got the note: the target moves on when that agent ends.
    const QString lead = m_sentTo == agent->id() ? QStringLiteral("Sent to ") : QStringLiteral("Send to ");
    // One line: a long title is cut so the button keeps to the footer.
    const QFontMetricsF metrics(m_send->font());
    const double room = width() / 2.0;
    m_send->setText(lead + OutsideText::ampersandsShown(
                               metrics.elidedText(TextLabel::outsideLine(agent->displayTitle()), Qt::ElideRight, room)));
    m_send->setEnabled(!note.trimmed().isEmpty());
}

void NotesPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NotesPage::closeEvent(QCloseEvent* event)
{
    flush();
    QWidget::closeEvent(event);
}
