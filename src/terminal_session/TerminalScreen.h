#pragma once

#include "model/TerminalCell.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <deque>
#include <optional>

class TerminalEmulator;

// What the terminal widget draws: the emulator's cells, the cursor, the lines that scrolled off the
// top (kept up to a limit), how far the user scrolled back locally, and the local selection.
// Positions given to and by it are visible ones: (column, row) of what is on screen now.
class TerminalScreen final {
public:
    static constexpr std::size_t scrollbackLimit = 5000;

    // Copies the damaged cells from `emulator` (which also sets the grid size).
    void update(const TerminalEmulator& emulator, const QRect& cells);
    void setCursor(QPoint cursor, bool visible);
    void pushScrollback(const QList<TerminalCell>& line);
    // Clears the scrollback and the selection; the next update brings the cells.
    void reset();

    [[nodiscard]] int rows() const { return static_cast<int>(m_cells.size()); }
    [[nodiscard]] int columns() const { return m_columns; }
    // The line shown at visible `row`, taking the local scroll-back into account.
    [[nodiscard]] const QList<TerminalCell>& line(int row) const;
    // The cursor's visible position, nothing while hidden or scrolled out of view.
    [[nodiscard]] std::optional<QPoint> cursor() const;

    [[nodiscard]] int scrollOffset() const { return m_scrollOffset; }
    [[nodiscard]] int scrollbackSize() const { return static_cast<int>(m_scrollback.size()); }
    // Moves the view back (positive) or forward through the scrollback, within its bounds.
    void scrollBy(int lines);

    void select(QPoint anchor, QPoint extent);
    void clearSelection() { m_selection.reset(); }
    [[nodiscard]] bool hasSelection() const { return m_selection.has_value(); }
    [[nodiscard]] bool isSelected(int row, int column) const;
    // The selected text, lines joined by line feeds, trailing blanks dropped.
    [[nodiscard]] QString selectedText() const;

private:
    // Lines counted from the oldest scrollback line.
    [[nodiscard]] int absoluteRow(int visibleRow) const { return scrollbackSize() - m_scrollOffset + visibleRow; }
    [[nodiscard]] const QList<TerminalCell>& absoluteLine(int row) const;

    std::deque<QList<TerminalCell>> m_scrollback;
    QList<QList<TerminalCell>> m_cells;
    int m_columns = 0;
    QPoint m_cursor;
    bool m_cursorVisible = true;
    int m_scrollOffset = 0;
    struct Selection {
        QPoint start;  // (column, absolute row), start before end
        QPoint end;
    };
    std::optional<Selection> m_selection;
};
