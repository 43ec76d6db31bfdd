/*
 * Lays out a card's top line: a column of one or two text lines that takes the free width, and the
 * close button at its right. The labels and the button are children of the header and go with it.
 */
#include "commands/CardHeader.h"

#include "commands/CommandTheme.h"
#include "ui/CircleIconButton.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* line(const QString& text, const QFont& font, const Theme::Rgba& color, QWidget* parent)
{
    QLabel* label = TextLabel::plain(text, font, color.color(), TextLabel::Lines::one, parent);
    // One line that gives way to the close button rather than widening the card.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setMinimumWidth(0);
    return label;
}

} // namespace

CardHeader::CardHeader(const QString& title, const std::optional<QString>& subtitle, std::function<void()> close,
                       QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    // Layout margins are whole pixels, so any fraction of the theme's value is cut off.
    const int side = int(Theme::commandPieces.headerSide);
    row->setContentsMargins(side, 0, side, int(Theme::commandPieces.headerBottom));
    auto* column = new QVBoxLayout;
    column->setSpacing(int(Theme::commandPieces.headerLineSpacing));
    column->setContentsMargins(0, 0, 0, 0);
    m_title = line(title, OverlayStyle::title(), Theme::commandPieces.headerTitle, this);
    column->addWidget(m_title);
    // Without a subtitle no label is made and `m_subtitle` stays null, so the column is one line
    // high. A subtitle that is present but empty still gets its label.
    if (subtitle) {
        m_subtitle = line(*subtitle, OverlayStyle::caption(), Theme::commandPieces.headerSubtitle, this);
        column->addWidget(m_subtitle);
    }
    // The stretch of 1 gives all spare width to the texts; the button, with 0, keeps its own
    // width.
    row->addLayout(column, 1);
    m_close = new CircleIconButton(QStringLiteral("xmark"), QStringLiteral("Close"), std::move(close), this);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
}
