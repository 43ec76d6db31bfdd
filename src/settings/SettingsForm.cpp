/*
 * Assembles grouped settings forms out of plain widgets and layouts. A form stacks sections above
 * a stretch; a section holds an optional title, a box of rows and a footer column beneath it, and
 * new parts are appended in call order. Methods that create a switch, label or button return it
 * for the caller to bind or update, while the widget tree keeps ownership.
 */
#include "settings/SettingsForm.h"

#include "settings/SettingsTheme.h"
#include "ui/CardBox.h"
#include "ui/FormButton.h"
#include "ui/OverlayStyle.h"
#include "ui/SettingsSwitch.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// `trailing` may be null, as in a button row. The stretch pushes it to the far edge, and adding
// the widgets to the layout makes the row their parent.
QWidget* rowWith(QWidget* leading, QWidget* trailing)
{
    auto* row = new QWidget;
    row->setMinimumHeight(int(SettingsTheme::form.row.height));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(int(SettingsTheme::form.row.paddingX), int(SettingsTheme::form.row.paddingY),
                               int(SettingsTheme::form.row.paddingX), int(SettingsTheme::form.row.paddingY));
    layout->addWidget(leading);
    layout->addStretch(1);
    if (trailing) {
        layout->addWidget(trailing);
    }
    return row;
}

} // namespace

// m_rows is constructed on m_box, so m_box has to stay declared before it. m_footer starts without
// a parent and gets one from addLayout() at the end of the body.
SettingsSection::SettingsSection(const QString& header, QWidget* parent)
    : QWidget(parent), m_box(new CardBox(SettingsTheme::form.box)), m_rows(new QVBoxLayout(m_box)),
      m_footer(new QVBoxLayout)
{
    // A hairline between every two shown rows.
    m_box->setDividers(
        CardBox::Dividers{SettingsTheme::form.divider, SettingsTheme::form.row.paddingX, SettingsTheme::form.row.paddingX});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!header.isEmpty()) {
        auto* title = TextLabel::plain(header, OverlayStyle::system(SettingsTheme::form.headerSize, QFont::DemiBold),
                                       SettingsTheme::form.text.color());
        title->setContentsMargins(int(SettingsTheme::form.row.paddingX), 0, 0, int(SettingsTheme::form.headerBottom));
        layout->addWidget(title);
    }
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    layout->addWidget(m_box);
    m_footer->setContentsMargins(int(SettingsTheme::form.row.paddingX), int(SettingsTheme::form.footerTop),
                                 int(SettingsTheme::form.row.paddingX), 0);
    m_footer->setSpacing(int(SettingsTheme::form.footerSpacing));
    layout->addLayout(m_footer);
}

SettingsSwitch* SettingsSection::addSwitch(const QString& title)
{
    auto* toggle = new SettingsSwitch;
    // The visible title is a separate label, so the switch carries the name itself. It is returned
    // unbound, for the caller to tie to a preference or a handler.
    toggle->setAccessibleName(title);
    m_rows->addWidget(rowWith(TextLabel::plain(title, OverlayStyle::system(SettingsTheme::form.rowSize),
                                               SettingsTheme::form.text.color()),
                              toggle));
    return toggle;
}

QLabel* SettingsSection::addValueRow(const QString& title, const QString& value)
{
    auto* valueLabel = TextLabel::plain(value, OverlayStyle::system(SettingsTheme::form.rowSize),
                                        SettingsTheme::form.secondary.color());
    m_rows->addWidget(rowWith(TextLabel::plain(title, OverlayStyle::system(SettingsTheme::form.rowSize),
                                               SettingsTheme::form.text.color()),
                              valueLabel));
    return valueLabel;
}

QPushButton* SettingsSection::addButtonRow(const QString& text)
{
    auto* button = FormButton::make(text);
    m_rows->addWidget(rowWith(button, nullptr));
    return button;
}

// The row goes in as it is, without the padding and minimum height that rowWith() gives, so the
// caller sets its own.
void SettingsSection::addRow(QWidget* row) { m_rows->addWidget(row); }

QLabel* SettingsSection::addNote()
{
    auto* note =
        TextLabel::plain({}, OverlayStyle::system(SettingsTheme::form.captionSize), SettingsTheme::form.orange.color());
    note->setWordWrap(true);
    // Keeps the note joined to the row above it instead of having a line set them apart.
    CardBox::withoutDivider(*note);
    note->setContentsMargins(int(SettingsTheme::form.row.paddingX), 0, int(SettingsTheme::form.row.paddingX),
                             int(SettingsTheme::form.row.paddingY));
    // Hidden explicitly, so showing the form later doesn't reveal an empty line; setNote() brings
    // it up.
    note->hide();
    m_rows->addWidget(note);
    return note;
}

QLabel* SettingsSection::addFooter(const QString& text, bool orange)
{
    auto* footer = TextLabel::plain(text, OverlayStyle::system(SettingsTheme::form.captionSize),
                                    (orange ? SettingsTheme::form.orange : SettingsTheme::form.secondary).color());
    footer->setWordWrap(true);
    m_footer->addWidget(footer);
    return footer;
}

void SettingsSection::setNote(QLabel& note, const QString& outside, const QString& ours)
{
    TextLabel::setSentence(note, outside, OutsideText::line, ours);
    // `ours` alone is enough to show the note, so clearing it takes both empty: setNote(note, {})
    // hides it, while a lead-in with an empty error still shows.
    note.setVisible(!ours.isEmpty() || !outside.isEmpty());
}

SettingsForm::SettingsForm(QWidget* parent) : QWidget(parent), m_sections(new QVBoxLayout(this))
{
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(int(SettingsTheme::form.sectionSpacing));
    m_sections->addStretch(1);
}

SettingsSection* SettingsForm::addSection(const QString& header)
{
    auto* section = new SettingsSection(header);
    // The last item is the stretch from the constructor, so inserting before it keeps the sections
    // in call order with the spare height below. In a new form count() is 1 and the first section
    // goes to index 0; the next finds 2 and goes to index 1.
    m_sections->insertWidget(m_sections->count() - 1, section);
    return section;
}
