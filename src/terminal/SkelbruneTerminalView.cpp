/*
 * Paints a grid of terminal cells and turns keys, mouse and wheel into key presses, selections and
 * scroll steps. Bytes enter through feed(), the emulator reports changed cells to damage(), which
 * copies them into the screen model and schedules a repaint; painting takes its cells from that
 * model. Keys go the other way: the emulator encodes a press and the bytes leave through the
 * `send` callback. The cell size measured in the constructor underlies every conversion between
 * pixels and cells, so it is set before the emulator exists and starts to report.
 */
#include "terminal/SkelbruneTerminalView.h"

#include "terminal_session/TerminalSession.h"
#include "ui/OverlayStyle.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {

// The grid until resizeEvent() fits it to the widget. A layout that lands on exactly 100 by 30
// changes nothing and reports nothing through `resized`.
constexpr int initialRows = 30;
constexpr int initialColumns = 100;

// Bit 0 is bold and bit 1 italic, the order in which the constructor fills m_fonts: bold italic
// gives 1 + 2 = 3.
int fontIndex(quint8 attributes)
{
    return ((attributes & TerminalCell::bold) ? 1 : 0) + ((attributes & TerminalCell::italic) ? 2 : 0);
}

} // namespace

SkelbruneTerminalView::SkelbruneTerminalView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    // Qt then leaves the background unpainted, so paintEvent() has to fill the whole exposed
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
    for (int i = 0; i < 4; ++i) {
        m_fonts[i] = OverlayStyle::output();
        m_fonts[i].setBold((i & 1) != 0);
        m_fonts[i].setItalic((i & 2) != 0);
    }
    const QFontMetricsF metrics(m_fonts[0]);
    // The height is rounded up so that rows start on whole pixels (17.3 becomes 18); the width
    // stays fractional and follows the font's real advance, which keeps long stretches of text
    // aligned with their cells.
    m_cell = QSizeF(metrics.horizontalAdvance(QLatin1Char('M')), std::ceil(metrics.height()));
    const QRgb foreground = Theme::liveTerminal.foreground.color().rgb();
    const QRgb background = Theme::liveTerminal.background.color().rgb();
    // The emulator calls these back from inside its own constructor, while m_emulator is still
    // null. Whatever they touch then, such as m_cell and m_screen, must be ready before this line.
    m_emulator = std::make_unique<TerminalEmulator>(
        initialRows, initialColumns, foreground, background,
        TerminalEmulator::Events{
            [this](const QRect& cells) { damage(cells); },
            [this](const QList<TerminalCell>& line) { m_screen.pushScrollback(line); },
            [this](const QByteArray& bytes) {
                if (m_callbacks.send) {
                    m_callbacks.send(bytes);
                }
            },
            [this](QPoint cursor, bool visible) {
                // Read before it is overwritten: both the old and the new cell need a repaint, or
                // the old cursor would stay on the screen.
                const std::optional<QPoint> before = m_screen.cursor();
                m_screen.setCursor(cursor, visible);
                if (before) {
                    update(cellRect(before->y(), before->x()).toAlignedRect());
                }
                update(cellRect(cursor.y(), cursor.x()).toAlignedRect());
            },
        });
    // Makes up for the damage that was skipped during the emulator's construction.
    m_screen.update(*m_emulator, QRect(0, 0, initialColumns, initialRows));
}

SkelbruneTerminalView::~SkelbruneTerminalView() = default;

void SkelbruneTerminalView::setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }

void SkelbruneTerminalView::attach(TerminalSession& session)
{
    // Turns null when the session is destroyed, so the callbacks can outlive it.
    const QPointer<TerminalSession> to(&session);
    setCallbacks({
        [to](const QByteArray& bytes) {
            if (to) {
                to->send(bytes);
            }
        },
        [to](int columns, int rows) {
            if (to) {
                to->resize(columns, rows);
            }
        },
        [to](const QString& text) {
            if (to) {
                to->paste(text);
            }
        },
    });
    // Qt drops both connections when either object is destroyed, so they need no such guard.
    connect(&session, &TerminalSession::output, this, &SkelbruneTerminalView::feed);
    connect(&session, &TerminalSession::cleared, this, &SkelbruneTerminalView::reset);
}

// Synchronous: damage, cursor moves and answers to queries arrive before this returns.
void SkelbruneTerminalView::feed(const QByteArray& bytes) { m_emulator->feed(bytes); }

void SkelbruneTerminalView::reset()
{
    m_screen.reset();
    // The literal is in two parts because `c` is a hexadecimal digit and would otherwise be read
    // as part of the \x1b escape.
    m_emulator->feed(QByteArrayLiteral("\x1b" "c"));
    update();
}

QSizeF SkelbruneTerminalView::optimalSize() const
{
    return QSizeF(m_cell.width() * columns() + scrollerWidth(), m_cell.height() * rows());
}

QRectF SkelbruneTerminalView::cellRect(int row, int column, int span) const
{
    return QRectF(column * m_cell.width(), row * m_cell.height(), span * m_cell.width(), m_cell.height());
}

QPoint SkelbruneTerminalView::cellAt(QPointF point) const
{
    // Clamped as a double before the cast, so a point far outside cannot overflow the int. With
    // 100 columns of 8 pixels, x = 810 gives 101.25 and ends at column 99; a negative x ends at 0.
    const int column = static_cast<int>(std::clamp(point.x() / m_cell.width(), 0.0, double(columns() - 1)));
    const int row = static_cast<int>(std::clamp(point.y() / m_cell.height(), 0.0, double(rows() - 1)));
    return QPoint(column, row);
}

void SkelbruneTerminalView::damage(const QRect& cells)
{
    if (!m_emulator) {
        return;  // the emulator's own first reset, read whole once it exists
    }
    m_screen.update(*m_emulator, cells);
    // Qt folds every update of one event-loop turn into one repaint.
    update(QRectF(cellRect(cells.top(), cells.left(), cells.width()).topLeft(),
                  QSizeF(cells.width() * m_cell.width(), cells.height() * m_cell.height()))
               .toAlignedRect()
               .adjusted(-1, -1, 1, 1));
}

void SkelbruneTerminalView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Theme::liveTerminal.background.color());
    // Only rows that the exposed rectangle touches are drawn: with cells 18 high, pixels 40 to 95
    // give rows 2 to 5. The bounds matter because the widget can reach below the last row.
    const int first = std::max(0, static_cast<int>(event->rect().top() / m_cell.height()));
    const int last = std::min(rows() - 1, static_cast<int>(event->rect().bottom() / m_cell.height()));
    for (int row = first; row <= last; ++row) {
        drawLine(painter, row);
    }
    // Last, because the focused cursor is a fill that has to lie over the row's background and
    // text.
    drawCursor(painter);
}

// One line in runs of cells that share colours and attributes: a background fill each, and the text
// drawn in stretches of plain ASCII, while any other character is placed in its own cell, so that a
// glyph from a fallback font cannot shift the rest of the line.
void SkelbruneTerminalView::drawLine(QPainter& painter, int row) const
{
    const QList<TerminalCell>& cells = m_screen.line(row);
    const QRgb background = Theme::liveTerminal.background.color().rgb();
    const double baseline = row * m_cell.height() + QFontMetricsF(m_fonts[0]).ascent();
    int column = 0;
    // Goes by the line's own length and not by columns(), so a line shorter than the grid is drawn
    // as far as it reaches.
    while (column < cells.size()) {
        const TerminalCell& head = cells[column];
        const bool selected = m_screen.isSelected(row, column);
        int end = column + 1;
        // Selection counts as part of the style, so a run also ends where the selection starts or
        // stops.
        while (end < cells.size() && cells[end].sameStyle(head) && m_screen.isSelected(row, end) == selected) {
            ++end;
        }
        const QRectF box = cellRect(row, column, end - column);
        // The selection colour replaces the cells' own background. A default background needs no
        // fill, since paintEvent() has already laid it down.
        if (selected) {
            painter.fillRect(box, Theme::liveTerminal.selection.color());
        } else if (head.background != background) {
            painter.fillRect(box, QColor::fromRgb(head.background));
        }
        drawRun(painter, cells, column, end, baseline);
        column = end;
    }
}

void SkelbruneTerminalView::drawRun(QPainter& painter, const QList<TerminalCell>& cells, int first, int end,
                                    double baseline) const
{
    // drawLine() passes cells of one style, so the first cell's font, colour and attributes stand
    // for the whole run.
    const TerminalCell& head = cells[first];
    painter.setFont(m_fonts[fontIndex(head.attributes)]);
    painter.setPen(QColor::fromRgb(head.foreground));
    QString stretch;
    int stretchStart = first;
    // Draws what has been collected, from the column where it started, and begins the next stretch
    // at `next`. Blank stretches are dropped, as their background is already there.
    const auto flush = [&](int next) {
        if (!stretch.trimmed().isEmpty()) {
            painter.drawText(QPointF(stretchStart * m_cell.width(), baseline), stretch);
        }
        stretch.clear();
        stretchStart = next;
    };
    // With `ab`, a wide character in columns 2 and 3, then `c`, all in one style: column 2 draws
    // `ab` at 0 and the wide glyph at 2, column 3 only moves the start to 4, and the last flush
    // draws `c` there.
    for (int column = first; column < end; ++column) {
        const TerminalCell& cell = cells[column];
        if (cell.width == 0) {
            flush(column + 1);  // the right half of a wide character
            continue;
        }
        if (cell.isAscii()) {
            // An empty cell holds 0 and still has to take up its column, hence the space.
            stretch += QLatin1Char(cell.character == 0 ? ' ' : char(cell.character));
            continue;
        }
        flush(column + 1);
        painter.drawText(QPointF(column * m_cell.width(), baseline), cell.text());
    }
    flush(end);
    const QRectF box(first * m_cell.width(), 0, (end - first) * m_cell.width(), 0);
    const QColor colour = QColor::fromRgb(head.foreground);
    if (head.attributes & TerminalCell::underline) {
        // One theme value is both the distance below the baseline and the thickness of the line.
        painter.fillRect(QRectF(box.left(), baseline + Theme::liveTerminal.underline, box.width(),
                                Theme::liveTerminal.underline),
                         colour);
    }
    if (head.attributes & TerminalCell::strike) {
        const double middle = baseline - QFontMetricsF(m_fonts[0]).xHeight() / 2;
        painter.fillRect(QRectF(box.left(), middle, box.width(), Theme::liveTerminal.underline), colour);
    }
}

void SkelbruneTerminalView::drawCursor(QPainter& painter) const
{
    const std::optional<QPoint> cursor = m_screen.cursor();
    if (!cursor) {
        return;
    }
    const QRectF box = cellRect(cursor->y(), cursor->x());
    if (hasFocus()) {
        painter.fillRect(box, Theme::liveTerminal.cursor.color());
    } else {
        painter.setPen(Theme::liveTerminal.cursor.color());
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the one-pixel outline inside the cell, the area that is
        // repainted when the cursor moves.
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void SkelbruneTerminalView::resizeEvent(QResizeEvent*)
{
    // Only whole cells count: 850 pixels at 8.4 each give 101 columns. The limits equal those in
    // TerminalEmulator::resize(); if they differed, the comparison below could keep failing for
    // the same size.
    const int newColumns = std::clamp(static_cast<int>((width() - scrollerWidth()) / m_cell.width()), 1, 1000);
    const int newRows = std::clamp(static_cast<int>(height() / m_cell.height()), 1, 1000);
    if (newColumns == columns() && newRows == rows()) {
        return;
    }
    m_screen.clearSelection();
    // Reports the whole new grid as damage before it returns, so the model has been handed the new
    // cells by the time `resized` runs.
    m_emulator->resize(newRows, newColumns);
    update();
    if (m_callbacks.resized) {
        m_callbacks.resized(newColumns, newRows);
    }
}

void SkelbruneTerminalView::keyPressEvent(QKeyEvent* event)
{
    // Commands are sorted out first, so their keys never reach the emulator as typed input.
    switch (TerminalKeys::command(event->key(), event->modifiers())) {
    case TerminalKeys::Command::paste: {
        const QString text = QApplication::clipboard()->text();
        if (!text.isEmpty() && m_callbacks.paste) {
            m_callbacks.paste(text);
        }
        return;
    }
    case TerminalKeys::Command::copy:
        copySelection();
        return;
    case TerminalKeys::Command::close:
        event->ignore();  // the window's, which the press goes on to
        return;
    case TerminalKeys::Command::none:
        break;
    }
    if (const std::optional<TerminalKey> key = TerminalKeys::translate(event->key(), event->modifiers(), event->text())) {
        if (m_screen.scrollOffset() > 0) {
            m_screen.scrollBy(-m_screen.scrollOffset());  // typing shows the live screen again
            update();
        }
        // Sends nothing by itself; the encoded bytes come back through the emulator's output event
        // and go to `send`.
        m_emulator->press(*key);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Tab belongs to the terminal, not to the window's focus chain.
bool SkelbruneTerminalView::focusNextPrevChild(bool) { return false; }

void SkelbruneTerminalView::copySelection() const
{
    // Without a selection the clipboard keeps what it holds.
    if (m_screen.hasSelection()) {
        QApplication::clipboard()->setText(m_screen.selectedText());
    }
}

void SkelbruneTerminalView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    // Fixed until the next press; mouseMoveEvent() selects from here to the pointer. A click
    // without a drag just clears the selection.
    m_selectionAnchor = cellAt(event->position());
    m_screen.clearSelection();
    update();
}

void SkelbruneTerminalView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        m_screen.select(m_selectionAnchor, cellAt(event->position()));
        update();
    }
}

void SkelbruneTerminalView::wheelEvent(QWheelEvent* event)
{
    // Reached only with Shift held: the surface above turns the other wheel events into records.
    const QPoint delta = event->angleDelta();
    // The sideways delta serves when there is no vertical one, as macOS turns a wheel with Shift
    // into horizontal movement. The division truncates: with a step of 120, 240 gives 2 and -60
    // gives 0.
    const int steps = (delta.y() != 0 ? delta.y() : delta.x()) / Theme::liveTerminal.wheelStep;
    if (steps != 0) {
        m_screen.scrollBy(steps * Theme::liveTerminal.localScrollLines);
        update();
    }
}
