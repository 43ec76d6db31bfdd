/*
 * Draws a clickable row by hand: title, hint and detail are painted, and only the optional
 * trailing view is a child widget. `sizeHint` and `paintEvent` use the same theme measures and the
 * same `textHeight`, so a change to one must be made in the other. Clicks come from the button
 * base class.
 */
#include "commands/CardRow.h"

#include "commands/CommandTheme.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Ascent plus descent, without the font's leading; the gaps between lines come from the theme.
double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

// Draws `text` on one line from `left`, elided to end before `right`; returns where it ended.
double drawLine(QPainter& painter, const QString& text, const QFont& font, const Theme::Rgba& color, double left,
                double top, double right)
{
    const QFontMetricsF metrics(font);
    // The width is held at 0 or more, as a narrow row can put `right` before `left`.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0.0, right - left));
    painter.setFont(font);
    painter.setPen(color.color());
    // The point given to `drawText` lies on the baseline, hence the ascent added to `top`.
    painter.drawText(QPointF(left, top + metrics.ascent()), shown);
    // Measured on the elided text, so what follows it starts where the visible text ends.
    return left + metrics.horizontalAdvance(shown);
}

} // namespace

CardRow::CardRow(const QString& title, const std::optional<QString>& hint, const std::optional<QString>& detail,
                 bool selected, QWidget* trailing, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_hint(hint), m_detail(detail), m_selected(selected),
      m_trailing(trailing)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The title is painted, not held by a label, so assistive tools would otherwise find no name
    // here.
    TextLabel::setAccessibleName(*this, title);
    auto* layout = new QHBoxLayout(this);
    const int side = int(Theme::commandPieces.row.paddingX);
    layout->setContentsMargins(side, 0, side, 0);
    layout->setSpacing(int(Theme::commandPieces.rowSpacing));
    // Pushes the trailing view to the right edge; the space it leaves is where the texts are
    // painted.
    layout->addStretch(1);
    if (m_trailing) {
        // A child that ignores presses hands them on to the row, so the trailing view is part of the target.
        layout->addWidget(m_trailing, 0, Qt::AlignVCenter);
    }
}

void CardRow::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
}

QColor CardRow::fill() const
{
    return m_selected ? Theme::commandPieces.row.selected.color() : QColor(Qt::transparent);
}

double CardRow::textHeight() const
{
    // The hint adds nothing, as it shares the title's line. With a 17 high label, a spacing of 2
    // and a 14 high caption, a row with detail needs 33.
    double height = lineHeight(OverlayStyle::label());
    if (m_detail) {
        height += Theme::commandPieces.rowLineSpacing + lineHeight(OverlayStyle::caption());
    }
    return height;
}

int CardRow::trailingWidth() const { return m_trailing ? m_trailing->sizeHint().width() : 0; }

QSize CardRow::sizeHint() const
{
    // The theme's height is a minimum: with a floor of 44, texts of 33 give 44, while texts of
    // 50.2 give 51, rounded up so that nothing is cut.
    const double floor = m_detail ? Theme::commandPieces.rowDetailHeight : Theme::commandPieces.row.height;
    const QFontMetricsF title(OverlayStyle::label());
    // Hint and detail are left out of the preferred width; they are elided to whatever the row
    // gets.
    double width =
        2 * Theme::commandPieces.row.paddingX + title.horizontalAdvance(m_title) + Theme::commandPieces.rowMinimumGap;
    if (m_trailing) {
        width += Theme::commandPieces.rowSpacing + trailingWidth();
    }
    return QSize(int(std::ceil(width)), int(std::ceil(std::max(floor, textHeight()))));
}

// A width of 0 lets a layout squeeze the row below its title's width, where the title is elided;
// the height is not given up.
QSize CardRow::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void CardRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), Theme::commandPieces.row.radius, Theme::commandPieces.row.radius);
        painter.fillPath(shape, fill());
    }
    const double left = Theme::commandPieces.row.paddingX;
    // The right limit of all texts. In a row 300 wide with padding 10, a trailing view of 40,
    // spacing 8 and a gap of 6, it is 300 - 10 - 48 - 6 = 236.
    double right = width() - Theme::commandPieces.row.paddingX;
    if (m_trailing) {
        right -= trailingWidth() + Theme::commandPieces.rowSpacing;
    }
    right -= Theme::commandPieces.rowMinimumGap;
    // Centres the block of lines: 33 of text in a height of 44 starts at 5.5.
    double top = (height() - textHeight()) / 2;
    const double titleEnd =
        drawLine(painter, m_title, OverlayStyle::label(), Theme::commandPieces.rowTitle, left, top, right);
    // The hint is dropped when no room is left after the title, as when the title itself had to be
    // elided up to the limit.
    if (m_hint && titleEnd + Theme::commandPieces.rowHintSpacing < right) {
        // The hint sits on the title's baseline.
        const double drop = QFontMetricsF(OverlayStyle::label()).ascent() - QFontMetricsF(OverlayStyle::caption()).ascent();
        // With ascents of 13 for the title and 10 for the hint, `drop` is 3, and both baselines
        // lie at `top` + 13.
        drawLine(painter, *m_hint, OverlayStyle::caption(), Theme::commandPieces.rowHint,
                 titleEnd + Theme::commandPieces.rowHintSpacing, top + drop, right);
    }
    if (m_detail) {
        // Moved down only now, because the title and the hint both needed the first line's `top`.
        top += lineHeight(OverlayStyle::label()) + Theme::commandPieces.rowLineSpacing;
        drawLine(painter, *m_detail, OverlayStyle::caption(), Theme::commandPieces.rowDetail, left, top, right);
    }
}
