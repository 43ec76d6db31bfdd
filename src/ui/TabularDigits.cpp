/*
 * Measures and paints text with each digit in a cell of one shared width. Both width() and draw()
 * go through walk(), which splits the text into digits and runs of other characters and reports
 * where each piece stands, so the measured width and the drawn layout agree.
 */
#include "ui/TabularDigits.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace TabularDigits {

namespace {

// Measured from the font each time, so nothing has to be reset when the font changes.
double cell(const QFontMetricsF& metrics)
{
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    }
    return widest;
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Calls `piece(text, x, width, digit)` for each run of non-digits and for each digit, left to right.
template <typename Piece>
double walk(const QFontMetricsF& metrics, const QString& text, Piece piece)
{
    const double digitWidth = cell(metrics);
    double x = 0;
    qsizetype from = 0;
    // Emits the pending non-digits in one piece, which keeps kerning and shaping within the run;
    // adjacent digits leave nothing pending.
    const auto flush = [&](qsizetype to) {
        if (to > from) {
            const QString run = text.mid(from, to - from);
            const double advance = metrics.horizontalAdvance(run);
            piece(run, x, advance, false);
            x += advance;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isDigit(text.at(i))) {
            continue;
        }
        flush(i);
        // With digit cells of 8 and a "%" of 12, "11%" has pieces at 0, 8 and 16 and a total of
        // 28.
        piece(text.mid(i, 1), x, digitWidth, true);
        x += digitWidth;
        from = i + 1;
    }
    flush(text.size());
    return x;
}

} // namespace

double width(const QFont& font, const QString& text)
{
    return walk(QFontMetricsF(font), text, [](const QString&, double, double, bool) {});
}

void draw(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text)
{
    const QFontMetricsF metrics(painter.font());
    const double total = width(painter.font(), text);
    double left = box.left();
    // Text wider than the box is not shortened: aligned right, it starts before the box's left
    // edge.
    if (alignment & Qt::AlignRight) {
        left = box.right() - total;
    } else if (alignment & Qt::AlignHCenter) {
        left = box.center().x() - total / 2;
    }
    const Qt::Alignment vertical = alignment & Qt::AlignVertical_Mask;
    walk(metrics, text, [&](const QString& piece, double x, double advance, bool digit) {
        const QRectF slot(left + x, box.top(), advance, box.height());
        const Qt::Alignment across = digit ? Qt::AlignHCenter : Qt::AlignLeft;
        // Unclipped: a run's ink may pass its advance by a hair (italics, the "%" overhang).
        painter.drawText(slot, int(across | vertical | Qt::TextSingleLine | Qt::TextDontClip), piece);
    });
}

} // namespace TabularDigits
