/*
 * Turns a small character picture into rectangles and fills them. layout() does all the geometry
 * without a painter, and paint() only picks a colour for each cell it returns, so positions can be
 * had without drawing.
 */
#include "ui/ClaudeCodeMascot.h"

#include "ui/Theme.h"

#include <QPainter>

namespace {
}

const QStringList& ClaudeCodeMascot::rows()
{
    static const QStringList picture{
        "..XXXXXXX..", "..XXXXXXX..", "..XoXXXoX..", "XXXXXXXXXXX",
        "XXXXXXXXXXX", "..XXXXXXX..", "..X.X.X.X..", "..X.X.X.X..",
    };
    return picture;
}

ClaudeCodeMascot::Layout ClaudeCodeMascot::layout(const QRectF& frame)
{
    Layout result;
    // The tighter direction sets the cell, keeping cells square. In a frame 110 wide and 100 high,
    // 11 columns allow 10 and 8 rows allow 12.5, so the cell is 10 and the spare 20 of height is
    // split above and below.
    result.cell = std::min(frame.height() / Theme::claudeMascot.rows, frame.width() / Theme::claudeMascot.columns);
    result.origin = QPointF(frame.left() + (frame.width() - Theme::claudeMascot.columns * result.cell) / 2,
                            frame.top() + (frame.height() - Theme::claudeMascot.rows * result.cell) / 2);
    // The corner stays on the grid, so the overdraw reaches right and down only. Cells are listed
    // row by row, and each later neighbour paints over the overdraw of the one before it.
    const double side = result.cell + Theme::claudeMascot.overdraw;
    for (int r = 0; r < rows().size(); ++r) {
        const QString& row = rows()[r];
        for (int c = 0; c < row.size(); ++c) {
            if (row[c] == '.') {
                continue;
            }
            const QPointF corner = result.origin + QPointF(c * result.cell, r * result.cell);
            result.cells.append(Cell{QRectF(corner, QSizeF(side, side)), row[c] == 'o'});
        }
    }
    return result;
}

void ClaudeCodeMascot::paint(QPainter& painter, const QRectF& frame)
{
    const QColor body = Theme::claudeMascot.body.color();
    const QColor eye = Theme::claudeMascot.eye.color();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Cell& cell : layout(frame).cells) {
        painter.fillRect(cell.rect, cell.eye ? eye : body);
    }
    painter.restore();
}

ClaudeCodeMascot::ClaudeCodeMascot(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Claude Code"));
}

void ClaudeCodeMascot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect());
}
