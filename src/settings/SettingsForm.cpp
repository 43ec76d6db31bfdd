#include "settings/SettingsForm.h"

#include "settings/SettingsTheme.h"
#include "ui/CardBox.h"
#include "ui/OverlayStyle.h"
#include "ui/SettingsSwitch.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const auto& look = SettingsTheme::form;

// The box of rows: a rounded fill with a hairline between every two visible rows.
class RowBox final : public CardBox {
public:
    RowBox() : CardBox(look.box) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        CardBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        bool first = true;
        for (QObject* child : children()) {
            auto* row = qobject_cast<QWidget*>(child);
            if (!row || row->isHidden() || row->property("note").toBool()) {
                continue;
            }
            if (!first) {
                painter.fillRect(QRectF(look.row.paddingX, row->y(), width() - 2 * look.row.paddingX, 1),
                                 look.divider.color());
            }
            first = false;
        }
    }
};

QWidget* rowWith(QWidget* leading, QWidget* trailing)
{
    auto* row = new QWidget;
    row->setMinimumHeight(int(look.row.height));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(int(look.row.paddingX), int(look.row.paddingY), int(look.row.paddingX), int(look.row.paddingY));
    layout->addWidget(leading);
    layout->addStretch(1);
    if (trailing) {
        layout->addWidget(trailing);
    }
    return row;
}

} // namespace

SettingsSection::SettingsSection(const QString& header, QWidget* parent)
    : QWidget(parent), m_box(new RowBox), m_rows(new QVBoxLayout(m_box)), m_footer(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!header.isEmpty()) {
        auto* title = TextLabel::plain(header, OverlayStyle::system(look.headerSize, QFont::DemiBold), look.text.color());
        title->setContentsMargins(int(look.row.paddingX), 0, 0, int(look.headerBottom));
        layout->addWidget(title);
    }
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    layout->addWidget(m_box);
    m_footer->setContentsMargins(int(look.row.paddingX), int(look.footerTop), int(look.row.paddingX), 0);
    m_footer->setSpacing(int(look.footerSpacing));
    layout->addLayout(m_footer);
}

SettingsSwitch* SettingsSection::addSwitch(const QString& title)
{
    auto* toggle = new SettingsSwitch;
    toggle->setAccessibleName(title);
    m_rows->addWidget(rowWith(TextLabel::plain(title, OverlayStyle::system(look.rowSize), look.text.color()), toggle));
    return toggle;
}

QLabel* SettingsSection::addValueRow(const QString& title, const QString& value)
{
    auto* valueLabel = TextLabel::plain(value, OverlayStyle::system(look.rowSize), look.secondary.color());
    m_rows->addWidget(rowWith(TextLabel::plain(title, OverlayStyle::system(look.rowSize), look.text.color()), valueLabel));
    return valueLabel;
}

QPushButton* SettingsSection::addButtonRow(const QString& text)
{
    auto* button = SettingsForm::button(text);
    m_rows->addWidget(rowWith(button, nullptr));
    return button;
}

void SettingsSection::addRow(QWidget* row) { m_rows->addWidget(row); }

QLabel* SettingsSection::addNote()
{
    auto* note = TextLabel::plain({}, OverlayStyle::system(look.captionSize), look.orange.color());
    note->setWordWrap(true);
    note->setProperty("note", true);
    note->setContentsMargins(int(look.row.paddingX), 0, int(look.row.paddingX), int(look.row.paddingY));
    note->hide();
    m_rows->addWidget(note);
    return note;
}

QLabel* SettingsSection::addFooter(const QString& text, bool orange)
{
    auto* footer = TextLabel::plain(text, OverlayStyle::system(look.captionSize), (orange ? look.orange : look.secondary).color());
    footer->setWordWrap(true);
    m_footer->addWidget(footer);
    return footer;
}

void SettingsSection::setNote(QLabel& note, const QString& text)
{
    note.setText(text);
    note.setVisible(!text.isEmpty());
}

SettingsForm::SettingsForm(QWidget* parent) : QWidget(parent), m_sections(new QVBoxLayout(this))
{
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(int(look.sectionSpacing));
    m_sections->addStretch(1);
}

SettingsSection* SettingsForm::addSection(const QString& header)
{
    auto* section = new SettingsSection(header);
    m_sections->insertWidget(m_sections->count() - 1, section);
    return section;
}

QPushButton* SettingsForm::button(const QString& text, bool prominent)
{
    auto* button = new QPushButton(text);
    button->setFont(OverlayStyle::system(look.rowSize));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 5px;"
                                         " padding: 4px 10px; } QPushButton:hover { background: %3; }"
                                         " QPushButton:disabled { color: %4; }")
                              .arg(look.text.color().name(QColor::HexArgb),
                                   (prominent ? Theme::palette.accent : look.box.fill.opacity(3)).color().name(QColor::HexArgb),
                                   (prominent ? Theme::palette.accent.opacity(0.85) : look.box.fill.opacity(4)).color().name(QColor::HexArgb),
                                   look.secondary.color().name(QColor::HexArgb)));
    return button;
}
