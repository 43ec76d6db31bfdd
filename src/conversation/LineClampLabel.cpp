/*
 * Draws plain text by hand, clamped to a number of lines. shownLines does the wrapping and
 * shortening, and both the height reported to the layout and the painting are built on it, so the
 * room asked for matches what is drawn. No lines are kept between calls: each one lays the text
 * out again for the width it is given.
 */
#include "conversation/LineClampLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

LineClampLabel::LineClampLabel(const QFont& font, const Theme::Rgba& color, int lines, QWidget* parent)
    : QWidget(parent), m_font(font), m_color(color), m_lines(lines)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineClampLabel::setText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    updateGeometry();
    update();
}

QStringList LineClampLabel::shownLines(int width) const
{
    QStringList result;
    if (m_text.isEmpty() || width <= 0) {
        return result;
    }
    const QFontMetricsF metrics(m_font);
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        QTextLayout layout(paragraphs[p], m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const QString shown = paragraphs[p].mid(line.textStart(), line.textLength());
            // With paragraphs "a", "b" and "c" and two lines allowed, "a" is taken whole; at "b"
            // one line is already held, so this is the last, and the paragraph left over makes it
            // "b…".
            if (result.size() == m_lines - 1) {
                // The last line allowed: everything left of the text, shortened to fit.
                const bool more = line.textStart() + line.textLength() < paragraphs[p].size() || p + 1 < paragraphs.size();
                QString rest = paragraphs[p].mid(line.textStart());
                // elidedText adds its mark only to text that is too wide; a short paragraph with
                // another after it needs the mark put on here.
                if (more) {
                    rest += QChar(0x2026);
                }
                result << metrics.elidedText(rest, Qt::ElideRight, width);
                layout.endLayout();
                return result;
            }
            result << shown;
        }
        layout.endLayout();
    }
    return result;
}

int LineClampLabel::heightForWidth(int width) const
{
    // Empty text or a width of zero still takes one line's height.
    const qsizetype lines = std::max<qsizetype>(1, shownLines(width).size());
    return int(std::ceil(lines * QFontMetricsF(m_font).lineSpacing()));
}

QSize LineClampLabel::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    double widest = 0;
    for (const QString& line : m_text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // Rounded up, so that a lost fraction of a pixel does not wrap the widest paragraph.
    const int width = int(std::ceil(widest));
    return {width, heightForWidth(width)};
}

QSize LineClampLabel::minimumSizeHint() const { return {0, int(std::ceil(QFontMetricsF(m_font).lineSpacing()))}; }

void LineClampLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_color.color());
    const QFontMetricsF metrics(m_font);
    // drawText takes the baseline's position, so the first line sits one ascent down from the top
    // edge.
    double y = metrics.ascent();
    for (const QString& line : shownLines(width())) {
        painter.drawText(QPointF(0, y), line);
        y += metrics.lineSpacing();
    }
}
