#include "commands/CardRow.h"

#include "commands/CommandTheme.h"
#include "ui/OverlayStyle.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const Theme::CommandPieces& look = Theme::commandPieces;

double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

// Draws `text` on one line from `left`, elided to end before `right`; returns where it ended.
double drawLine(QPainter& painter, const QString& text, const QFont& font, const Theme::Rgba& color, double left,
                double top, double right)
{
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0.0, right - left));
    painter.setFont(font);
    painter.setPen(color.color());
    painter.drawText(QPointF(left, top + metrics.ascent()), shown);
    return left + metrics.horizontalAdvance(shown);
}

} // namespace

CardRow::CardRow(const QString& title, const std::optional<QString>& hint, const std::optional<QString>& detail,
                 bool selected, QWidget* trailing, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_hint(hint), m_detail(detail), m_selected(selected),
      m_trailing(trailing)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
    auto* layout = new QHBoxLayout(this);
    const int side = int(look.row.paddingX);
    layout->setContentsMargins(side, 0, side, 0);
    layout->setSpacing(int(look.rowSpacing));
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

QColor CardRow::fill() const { return m_selected ? look.row.selected.color() : QColor(Qt::transparent); }

double CardRow::textHeight() const
{
    double height = lineHeight(OverlayStyle::label());
    if (m_detail) {
        height += look.rowLineSpacing + lineHeight(OverlayStyle::caption());
    }
    return height;
}

int CardRow::trailingWidth() const { return m_trailing ? m_trailing->sizeHint().width() : 0; }

QSize CardRow::sizeHint() const
{
    const double floor = m_detail ? look.rowDetailHeight : look.row.height;
    const QFontMetricsF title(OverlayStyle::label());
    double width = 2 * look.row.paddingX + title.horizontalAdvance(m_title) + look.rowMinimumGap;
    if (m_trailing) {
        width += look.rowSpacing + trailingWidth();
    }
    return QSize(int(std::ceil(width)), int(std::ceil(std::max(floor, textHeight()))));
}

QSize CardRow::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void CardRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), look.row.radius, look.row.radius);
        painter.fillPath(shape, fill());
    }
    const double left = look.row.paddingX;
    double right = width() - look.row.paddingX;
    if (m_trailing) {
        right -= trailingWidth() + look.rowSpacing;
    }
    right -= look.rowMinimumGap;
    double top = (height() - textHeight()) / 2;
    const double titleEnd = drawLine(painter, m_title, OverlayStyle::label(), look.rowTitle, left, top, right);
    if (m_hint && titleEnd + look.rowHintSpacing < right) {
        // The hint sits on the title's baseline.
        const double drop = QFontMetricsF(OverlayStyle::label()).ascent() - QFontMetricsF(OverlayStyle::caption()).ascent();
        drawLine(painter, *m_hint, OverlayStyle::caption(), look.rowHint, titleEnd + look.rowHintSpacing, top + drop, right);
    }
    if (m_detail) {
        top += lineHeight(OverlayStyle::label()) + look.rowLineSpacing;
        drawLine(painter, *m_detail, OverlayStyle::caption(), look.rowDetail, left, top, right);
    }
}
