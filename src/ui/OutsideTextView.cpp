/*
 * Shows read-only text in a view that fixes its own height from its width, in one of three modes:
 * unwrapped, wrapped anywhere, or a command broken at computed positions. New text is capped and
 * prepared first; in command mode line separators are then laid into the displayed copy, while
 * m_text stays without them for measuring and copying. The height is worked out from the text for
 * a given width, remembered for the last width asked about, and applied after new text and after
 * each resize.
 */
#include "ui/OutsideTextView.h"

#include "platform/OutsideText.h"
#include "ui/CommandBreaks.h"
#include "ui/PanelScrollArea.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr qsizetype unwrappedLimit = 64 * 1024;
// Wrapping anywhere is the costly layout: rows that wrap are short by nature, so they are cut sooner.
constexpr qsizetype wrappedLimit = 8 * 1024;

// The height the view's document gives each line of `font`: its lines are laid out with their leading and
// rounded up to whole pixels, so they stand taller than the font's line spacing.
double laidOutLineHeight(const QFont& font)
{
    QTextLayout layout(QStringLiteral(" "), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    // A positive leading is already part of line.height(); a negative one is added here, rounded
    // towards zero, so -1.5 takes 1 pixel off.
    return line.height() + (line.leading() < 0 ? std::ceil(line.leading()) : 0);
}
} // namespace

OutsideTextView::OutsideTextView(const QFont& font, const Theme::Rgba& color, Wrap wrap, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent), m_wrap(wrap), m_maxLines(maxLines)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Nothing here can be typed into: a caret would only say otherwise.
    setCursorWidth(0);
    setFrameShape(QFrame::NoFrame);
    setFont(font);
    // A command's lines end where its breaks were laid into the text.
    setLineWrapMode(wrap == Wrap::anywhere ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(wrap == Wrap::none ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setStyleSheet(PanelScrollArea::indicatorSheet());
    horizontalScrollBar()->setStyleSheet(PanelScrollArea::indicatorSheet(Qt::Horizontal));
    document()->setDocumentMargin(0);
    OutsideText::holdLeftToRight(*document());
    viewport()->setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, color.color());
    setPalette(colours);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

qsizetype OutsideTextView::limit(Wrap wrap) { return wrap == Wrap::none ? unwrappedLimit : wrappedLimit; }

void OutsideTextView::setOutsideText(const QString& text)
{
    const QString shown = OutsideText::selectableBlock(OutsideText::capped(text, limit(m_wrap)));
    // In command mode the document also holds the laid-in separators, which toPlainText() returns
    // as newlines, so unchanged text is recognised by m_text instead.
    if (m_wrap == Wrap::command ? shown == m_text : shown == toPlainText()) {
        return;
    }
    m_text = shown;
    m_breaks.clear();
    // No real width is -1, so breakCommand works the breaks out for the new text even though the
    // viewport's width has not changed.
    m_breakWidth = -1;
    setPlainText(shown);
    if (m_wrap == Wrap::command) {
        breakCommand();
    }
    m_widest = 0;
    if (m_wrap == Wrap::none) {
        const QFontMetrics metrics(font());
        for (const QStringView line : QStringView(shown).split(QLatin1Char('\n'))) {
            m_widest = std::max(m_widest, metrics.horizontalAdvance(line.toString()));
        }
    }
    // The remembered height is keyed by width alone, so it has to be dropped before fit() asks
    // again.
    m_measured = {-1, 0};
    fit();
}

int OutsideTextView::linesHeight(int width) const
{
    if (m_measured.first == width) {
        return m_measured.second;
    }
    // The laid-in breaks would read as newlines here and be counted a second time by the loop
    // below, which adds one row per break.
    const QString text = m_wrap == Wrap::command ? m_text : toPlainText();
    const double lineHeight = laidOutLineHeight(font());
    int lines = 0;
    if (m_wrap == Wrap::none) {
        lines = int(text.count(QLatin1Char('\n'))) + 1;
    } else if (m_wrap == Wrap::command) {
        const QFontMetricsF metrics(font());
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            lines += int(CommandBreaks::starts(line, metrics, std::max(1.0, double(width) - 2)).size()) + 1;
        }
    } else {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // A little narrower than the view wraps, so the estimate is never short of a line.
        const double textWidth = std::max(1.0, double(width) - 2);
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            QTextLayout layout(line, font());
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
                row.setLineWidth(textWidth);
                ++lines;
            }
            layout.endLayout();
        }
    }
    if (m_maxLines > 0) {
        lines = std::min(lines, m_maxLines);
    }
    // Empty text still gets one row. With m_maxLines at 3, ten rows of 17 pixels give 3 × 17 + 2 =
    // 53; an m_maxLines of 0 sets no cap.
    int height = int(std::ceil(std::max(1, lines) * lineHeight)) + 2;
    if (m_wrap == Wrap::none && m_widest > width) {
        height += horizontalScrollBar()->sizeHint().height();
    }
    m_measured = {width, height};
    return height;
}

int OutsideTextView::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return linesHeight(width - margins.left() - margins.right()) + margins.top() + margins.bottom();
}

QSize OutsideTextView::sizeHint() const { return {width(), heightForWidth(width())}; }

QSize OutsideTextView::minimumSizeHint() const { return {0, heightForWidth(width())}; }

void OutsideTextView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    if (m_wrap == Wrap::command) {
        breakCommand();
    }
    fit();
}

void OutsideTextView::breakCommand()
{
    const int width = viewport()->width();
    // fit() can change the height and so bring on another resize event; with the width unchanged,
    // that one ends here without new layout work.
    if (width == m_breakWidth) {
        return;
    }
    m_breakWidth = width;
    // A little narrower than the view, as its height is worked out.
    const double textWidth = std::max(1.0, double(width) - 2);
    const QFontMetricsF metrics(font());
    QList<qsizetype> breaks;
    qsizetype from = 0;
    for (const QString& line : m_text.split(QLatin1Char('\n'))) {
        for (const qsizetype start : CommandBreaks::starts(line, metrics, textWidth)) {
            breaks.append(from + start);
        }
        from += line.size() + 1;
    }
    // setPlainText drops the selection and the scroll position, so the text is replaced only when
    // a break has moved.
    if (breaks == m_breaks) {
        return;
    }
    m_breaks = breaks;
    QString shown = m_text;
    // Inserted from the last break back, so the positions still to come, which count in m_text,
    // are not shifted.
    for (qsizetype k = breaks.size() - 1; k >= 0; --k) {
        shown.insert(breaks.at(k), QChar::LineSeparator);
    }
    setPlainText(shown);
}

QMimeData* OutsideTextView::createMimeDataFromSelection() const
{
    if (m_wrap != Wrap::command) {
        return QPlainTextEdit::createMimeDataFromSelection();
    }
    // A shown position less the breaks laid in before it.
    const auto source = [this](qsizetype shown) {
        qsizetype before = 0;
        // With m_breaks {4, 9} the separators stand at shown positions 4 and 10, so shown position
        // 5 maps to 4 and 12 maps to 10.
        while (before < m_breaks.size() && m_breaks.at(before) + before < shown) {
            ++before;
        }
        return shown - before;
    };
    const QTextCursor cursor = textCursor();
    const qsizetype start = source(cursor.selectionStart());
    auto* data = new QMimeData;
    // Cut from m_text, so a copied command carries its own newlines but none of the breaks laid in
    // for display.
    data->setText(m_text.mid(start, source(cursor.selectionEnd()) - start));
    return data;
}

void OutsideTextView::fit()
{
    const int height = heightForWidth(width());
    // The minimum is compared too: a view that merely happens to have the right height is not yet
    // fixed at it, and a layout could still change it.
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
    }
}
