/*
 * Lays out terminal text as unwrapped, read-only rows and measures them so that a caller can size
 * the view around them. Setting new text replaces the document and records its widest line, which
 * later decides whether height is needed for the sideways scroll bar. Copying reads the same
 * stored heading line to tell where the terminal's own rows begin.
 */
#include "conversation/TerminalRows.h"

#include "platform/OutsideText.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelScrollArea.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>

TerminalRows::TerminalRows(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setFont(OverlayStyle::output());
    setLineWrapMode(QPlainTextEdit::NoWrap);
    OutsideText::holdLeftToRight(*document());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setStyleSheet(PanelScrollArea::indicatorSheet(Qt::Horizontal));
    // Where both indicators show, nothing is drawn in the corner between them.
    setCornerWidget(new QWidget(this));
    viewport()->setAutoFillBackground(false);
}

bool TerminalRows::setRows(const QString& rows, const QString& earlier)
{
    // An empty document never counts as already shown, so empty rows set again still return true.
    if (rows == m_rows && earlier == m_earlier && !document()->isEmpty()) {
        return false;
    }
    m_rows = rows;
    m_earlier = earlier;
    setPlainText(earlier.isEmpty() ? rows : earlier + QLatin1Char('\n') + rows);
    const QFontMetricsF metrics(font());
    m_widest = earlier.isEmpty() ? 0 : metrics.horizontalAdvance(earlier);
    // Runs up to and including the size, so an empty text or one ending in a newline has its last,
    // empty row measured too; `end + 1` then passes the size and ends the loop.
    for (qsizetype start = 0; start <= rows.size();) {
        qsizetype end = rows.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            end = rows.size();
        }
        m_widest = std::max(m_widest, metrics.horizontalAdvance(QStringView(rows).mid(start, end - start).toString()));
        start = end + 1;
    }
    horizontalScrollBar()->setValue(0);
    return true;
}

int TerminalRows::rowHeight() const
{
    // Rows never wrap: every block is one row, as high as the first.
    return int(std::ceil(document()->documentLayout()->blockBoundingRect(document()->firstBlock()).height()));
}

int TerminalRows::sidewaysHeight(int width) const
{
    // The document's margin stands on both sides: at a margin of 4, a width of 100 leaves 92 for
    // text.
    const double text = width - 2 * document()->documentMargin();
    return m_widest > text ? horizontalScrollBar()->sizeHint().height() : 0;
}

QMimeData* TerminalRows::createMimeDataFromSelection() const
{
    QTextCursor selection = textCursor();
    if (!m_earlier.isEmpty()) {
        // The rows begin on the second line: what is selected of the first is not copied.
        const int rows = document()->firstBlock().next().position();
        // With rows beginning at position 11, a selection from 3 to 20 copies 11 to 20, and one
        // from 3 to 8 shrinks to nothing at 11. The cursor is a copy, so the selection on screen
        // stays.
        const int start = std::max(selection.selectionStart(), rows);
        const int end = std::max(selection.selectionEnd(), start);
        selection.setPosition(start);
        selection.setPosition(end, QTextCursor::KeepAnchor);
    }
    auto* data = new QMimeData;
    data->setText(selection.selection().toPlainText());
    return data;
}
