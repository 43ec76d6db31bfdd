/*
 * Shows earlier conversations as a searchable list that is driven by keyboard or mouse. The
 * arrival of the listing and each change of the search text both lead to rebuildList, which makes
 * all rows anew from shown(). m_highlighted is an index into that same filtered order, and m_rows
 * follows it, so keys, rows and entries stay matched only while all three use shown(). Enter or a
 * click ends in choose. Showing the card moves the keyboard focus to the search field, and hiding
 * or destroying it hands the focus back.
 */
#include "commands/ResumePicker.h"

#include "commands/CardHeader.h"
#include "commands/CardKeys.h"
#include "commands/CardRow.h"
#include "commands/CommandCard.h"
#include "commands/CommandCardsTheme.h"
#include "commands/RelativeDate.h"
#include "platform/Clock.h"
#include "platform/OutsideText.h"
#include "slash_commands/CardReading.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/SpinnerView.h"
#include "ui/TextLabel.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The small spinning indicator while the list loads, in the middle of a row of the list's width.
QWidget* loading(QWidget* parent)
{
    auto* spinner = new SpinnerView(Theme::resumePicker.spinnerSide, Theme::resumePicker.secondary.color(), parent);
    // The padding counts above and below: a padding of 12 and a side of 16 make a row 40 high.
    spinner->setFixedHeight(int(Theme::resumePicker.notePadding * 2 + Theme::resumePicker.spinnerSide));
    return spinner;
}

} // namespace

ResumePicker::ResumePicker(std::unique_ptr<CardReading> reading, QString project, std::optional<QString> current,
                           std::function<void(const QString&)> send, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_project(std::move(project)), m_send(std::move(send)), m_close(std::move(close))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Theme::resumePicker.spacing));
    // The last part that is not empty, so "/home/me/app/" still gives "app".
    const QString folder = m_project.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    column->addWidget(new CardHeader(QStringLiteral("Resume"), TextLabel::outsideLine(folder), [this] { m_close(); }, content));

    m_search = new LineField(Theme::resumePicker.field, OverlayStyle::body(), QStringLiteral("Search conversations"),
                             content);
    connect(m_search, &LineField::textChanged, this, [this] {
        // The old index would point at some other entry of the new result. Reset before the
        // rebuild, which reads it to mark the selected row.
        m_highlighted = 0;
        rebuildList();
    });
    column->addWidget(m_search);

    m_scroll = new QScrollArea(content);
    // A fixed height keeps the card from changing size as the search narrows the list.
    m_scroll->setFixedHeight(int(Theme::resumePicker.listHeight));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CommandCard(content, this));
    new CardKeys(*this, [this](KeyDownMonitor::Key key) { return handleKey(key); });
    // No list has arrived yet, so this first build shows the spinner.
    rebuildList();

    // The card owns its reading, so a list that arrives after the card is gone is dropped.
    CardReading* listing = reading.release();
    listing->setParent(this);
    // Connected before the listing starts, so that its result cannot be missed.
    connect(listing, &CardReading::resumeListed, this, &ResumePicker::showLoaded);
    listing->listResumable(m_project, std::move(current));
}

ResumePicker::~ResumePicker()
{
    // Needed beside hideEvent: once QWidget's own destructor hides the card, this class's override
    // is no longer reached. The child widgets still exist at this point.
    giveBackKeyboard();
}

void ResumePicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWidget* focus = QApplication::focusWidget();
    // Only a widget outside the card is remembered; otherwise the card could later hand the focus
    // back to its own field.
    if (focus && focus != m_search && !isAncestorOf(focus)) {
        m_keyboardBefore = focus;
    }
    m_search->setFocus(Qt::OtherFocusReason);
}

void ResumePicker::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    giveBackKeyboard();
}

void ResumePicker::giveBackKeyboard()
{
    QWidget* focus = QApplication::focusWidget();
    // Focus that has meanwhile moved to a widget outside the card stays there. The pointer turns
    // null if the remembered widget was deleted.
    if (m_keyboardBefore && m_keyboardBefore->isVisible() && (!focus || focus == m_search || isAncestorOf(focus))) {
        m_keyboardBefore->setFocus(Qt::OtherFocusReason);
    }
}

// Empty both before the list arrives and when nothing matches; rebuildList tells the two apart by
// m_conversations. The loaded order is kept.
QList<ResumePicker::Entry> ResumePicker::shown() const
{
    if (!m_conversations) {
        return {};
    }
    const QString search = m_search->text();
    if (search.isEmpty()) {
        return *m_conversations;
    }
    QList<Entry> kept;
    for (const Entry& entry : *m_conversations) {
        if (entry.title.contains(search, Qt::CaseInsensitive)) {
            kept.append(entry);
        }
    }
    return kept;
}

void ResumePicker::showLoaded(const QList<Entry>& entries)
{
    m_conversations = entries;
    rebuildList();
    emit loaded();
}

void ResumePicker::rebuildList()
{
    auto* list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // These point into the list that setWidget deletes below, so they must not outlive this
    // rebuild.
    m_rows.clear();
    const QList<Entry> entries = shown();
    if (!m_conversations) {
        rows->addWidget(loading(list));
    } else if (entries.isEmpty()) {
        QLabel* note = TextLabel::paragraph(QStringLiteral("No earlier conversations here."), OverlayStyle::metadata(),
                                            Theme::resumePicker.secondary.color(), TextLabel::Lines::wrapped,
                                            TextLabel::Select::no, list);
        // The whole width, its words centred in it: a wrapped label aligned in the column would get the
        // width of its size hint and the height of one line at the full width. The space around it is
        // the column's, since a label's own margins give way to its frame.
        note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        rows->addSpacing(int(Theme::resumePicker.notePadding));
        rows->addWidget(note);
        rows->addSpacing(int(Theme::resumePicker.notePadding));
    }
    // Taken once, so that all rows are measured against the same moment.
    const QDateTime now = platform::now();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        QLabel* date = TextLabel::paragraph(RelativeDate::text(entry.date, now), OverlayStyle::caption(),
                                            Theme::resumePicker.secondary.color(), TextLabel::Lines::one);
        auto* row =
            new CardRow(TextLabel::outsideLine(entry.title), std::nullopt, std::nullopt, i == m_highlighted, date, list);
        // The entry is captured by value, since `entries` ends with this call while the row lives
        // on.
        connect(row, &QAbstractButton::clicked, this, [this, entry] { choose(entry); });
        rows->addWidget(row);
        m_rows.append(row);
    }
    // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
    rows->addStretch(1);
    m_scroll->setWidget(list);  // deletes the previous list
    list->setAutoFillBackground(false);  // setWidget turns it on; the card's glass shows through
}

void ResumePicker::highlight(int index)
{
    if (index == m_highlighted) {
        return;
    }
    m_highlighted = index;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // The cast holds because rebuildList appends nothing but CardRow to m_rows.
        static_cast<CardRow*>(m_rows[i])->setSelected(i == index);
    }
    if (index >= 0 && index < m_rows.size()) {
        // Margins of 0 scroll just far enough to bring the row into view.
        m_scroll->ensureWidgetVisible(m_rows[index], 0, 0);
    }
}

void ResumePicker::choose(const Entry& entry)
{
    // Sent before closing, so that nothing of the card is needed after m_close.
    m_send(QStringLiteral("/resume ") + entry.id);
    m_close();
}

bool ResumePicker::handleKey(KeyDownMonitor::Key pressed)
{
    using Key = KeyDownMonitor::Key;
    const QList<Entry> entries = shown();
    switch (pressed) {
    case Key::up:
        highlight(std::max(m_highlighted - 1, 0));
        return true;
    case Key::down:
        // An empty or unloaded list has a last index of -1, raised to 0 here. The highlight
        // therefore waits at 0 and fits the first row once entries arrive.
        highlight(std::min(m_highlighted + 1, std::max(int(entries.size()) - 1, 0)));
        return true;
    case Key::tab:
        return false;
    case Key::escape:
        m_close();
        return true;
    case Key::enter:
        // Without a row to choose, Enter is still taken and does nothing.
        if (m_highlighted >= 0 && m_highlighted < entries.size()) {
            choose(entries[m_highlighted]);
        }
        return true;
    }
    return false;
}
