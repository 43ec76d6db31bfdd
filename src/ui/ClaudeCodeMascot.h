#pragma once

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

class QPainter;

// The pixel-art figure drawn for Claude Code: 11 by 8 cells, centred and as large as the frame allows.
class ClaudeCodeMascot final : public QWidget {
    Q_OBJECT
public:
    // The picture, top row first: "X" body, "o" eye, "." empty.
    [[nodiscard]] static const QStringList& rows();

    // Where the cells go in `frame`: the cell side, the grid's top-left corner, and one rectangle per drawn
    // cell (cell side plus a small overdraw, so neighbours meet without seams), eyes flagged.
    struct Cell {
        QRectF rect;
        bool eye = false;
    };
    struct Layout {
        double cell = 0;
        QPointF origin;
        QList<Cell> cells;
    };
    [[nodiscard]] static Layout layout(const QRectF& frame);

    static void paint(QPainter& painter, const QRectF& frame);

    explicit ClaudeCodeMascot(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
