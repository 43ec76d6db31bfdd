/*
 * Keeps a copy of the emulator's grid below a bounded history and answers what is visible, where
 * the cursor shows and what is selected. Rows have two numberings: visible ones from the caller,
 * and absolute ones that run through the scrollback and on into the grid. absoluteRow() converts
 * with the current scroll offset, and the selection is stored in absolute rows so that scrolling
 * the view does not shift it.
 */
#include "terminal_session/TerminalScreen.h"

#include "terminal_session/TerminalEmulator.h"

#include <algorithm>

void TerminalScreen::update(const TerminalEmulator& emulator, const QRect& cells)
{
    // After a size change the old cells no longer fit, so the whole grid is copied and `cells` is
    // ignored.
    if (rows() != emulator.rows() || m_columns != emulator.columns()) {
        m_columns = emulator.columns();
        m_cells = QList<QList<TerminalCell>>(emulator.rows(), QList<TerminalCell>(m_columns));
        for (int row = 0; row < rows(); ++row) {
            for (int column = 0; column < m_columns; ++column) {
                m_cells[row][column] = emulator.cell(row, column);
            }
        }
        return;
    }
    // Clipping keeps the indexes within the grid; an empty intersection has its bottom above its
    // top, so the loop does not run.
    const QRect area = cells.intersected(QRect(0, 0, m_columns, rows()));
    for (int row = area.top(); row <= area.bottom(); ++row) {
        QList<TerminalCell>& line = m_cells[row];
        for (int column = area.left(); column <= area.right(); ++column) {
            line[column] = emulator.cell(row, column);
        }
    }
}

void TerminalScreen::setCursor(QPoint cursor, bool visible)
{
    m_cursor = cursor;
    m_cursorVisible = visible;
}

void TerminalScreen::pushScrollback(const QList<TerminalCell>& line)
{
    if (m_scrollback.size() < scrollbackLimit) {
        m_scrollback.push_back(line);
    } else {
        // The oldest line's storage takes the new one.
        QList<TerminalCell> recycled = std::move(m_scrollback.front());
        m_scrollback.pop_front();
        // The recycled line may come from a grid of another width.
        recycled.resize(line.size());
        std::copy(line.begin(), line.end(), recycled.begin());
        m_scrollback.push_back(std::move(recycled));
        m_selection.reset();  // its rows just moved
    }
    if (m_scrollOffset > 0) {
        // With 100 lines kept and offset 3 the view starts at absolute row 97; after the push, 101
        // - 4 is 97 again.
        m_scrollOffset = std::min(m_scrollOffset + 1, scrollbackSize());  // keep showing the same lines
    }
}

void TerminalScreen::reset()
{
    m_scrollback.clear();
    m_scrollOffset = 0;
    m_selection.reset();
}

const QList<TerminalCell>& TerminalScreen::absoluteLine(int row) const
{
    static const QList<TerminalCell> empty;
    if (row < 0) {
        return empty;
    }
    if (row < scrollbackSize()) {
        return m_scrollback[static_cast<std::size_t>(row)];
    }
    row -= scrollbackSize();
    return row < rows() ? m_cells[row] : empty;
}

const QList<TerminalCell>& TerminalScreen::line(int row) const { return absoluteLine(absoluteRow(row)); }

std::optional<QPoint> TerminalScreen::cursor() const
{
    // In a 30-row grid a cursor on row 28 moves to 31 at offset 3 and is out of view.
    const int row = m_cursor.y() + m_scrollOffset;
    if (!m_cursorVisible || row >= rows()) {
        return std::nullopt;
    }
    return QPoint(m_cursor.x(), row);
}

void TerminalScreen::scrollBy(int lines) { m_scrollOffset = std::clamp(m_scrollOffset + lines, 0, scrollbackSize()); }

void TerminalScreen::select(QPoint anchor, QPoint extent)
{
    QPoint start(anchor.x(), absoluteRow(anchor.y()));
    QPoint end(extent.x(), absoluteRow(extent.y()));
    // Comparing row before column gives reading order, so a drag upwards or to the left is turned
    // round.
    if (std::pair(end.y(), end.x()) < std::pair(start.y(), start.x())) {
        std::swap(start, end);
    }
    m_selection = Selection{start, end};
}

bool TerminalScreen::isSelected(int row, int column) const
{
    if (!m_selection) {
        return false;
    }
    const std::pair position(absoluteRow(row), column);
    return std::pair(m_selection->start.y(), m_selection->start.x()) <= position
           && position <= std::pair(m_selection->end.y(), m_selection->end.x());
}

QString TerminalScreen::selectedText() const
{
    if (!m_selection) {
        return {};
    }
    QStringList lines;
    for (int row = m_selection->start.y(); row <= m_selection->end.y(); ++row) {
        const QList<TerminalCell>& cells = absoluteLine(row);
        const int first = row == m_selection->start.y() ? m_selection->start.x() : 0;
        // Both ends are inclusive; rows between them run from column 0 to their last cell.
        const int last = row == m_selection->end.y() ? m_selection->end.x() : static_cast<int>(cells.size()) - 1;
        QString text;
        for (int column = std::max(first, 0); column <= last && column < cells.size(); ++column) {
            if (cells[column].width != 0) {
                text += cells[column].text();
            }
        }
        while (text.endsWith(QLatin1Char(' '))) {
            text.chop(1);
        }
        lines.append(text);
    }
    return lines.join(QLatin1Char('\n'));
}
