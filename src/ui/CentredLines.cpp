/*
 * Lays out centred, wrapped paragraphs and reports the height they take. One routine,
 * layoutLines(), serves both the height query and the painting, so the two agree on line breaks
 * and font. The font comes from fitted(), which may shrink it and remembers the result for the
 * last width and font asked about.
 */
#include "ui/CentredLines.h"


#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

CentredLines::CentredLines(QStringList paragraphs, const QFont& font, const QColor& color, double extraSpacing,
                           QWidget* parent, Fit fit)
    : QWidget(parent), m_paragraphs(std::move(paragraphs)), m_color(color), m_extra(extraSpacing), m_fit(fit)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CentredLines::setParagraphs(QStringList paragraphs)
{
    m_paragraphs = std::move(paragraphs);
    // The remembered font is keyed by width and font, not by text, so new text has to drop it or
    // the old text's size would be used.
    m_fitted.reset();
    updateGeometry();
    update();
}

int CentredLines::heightForWidth(int width) const { return qCeil(layoutLines(width, nullptr)); }

void CentredLines::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    layoutLines(width(), &painter);
}

QFont CentredLines::fitted(int width) const
{
    const QFont given = font();
    // A font set in points reports a pixel size of -1; it has no pixel size to step down from and
    // is used as given.
    if (m_fit != Fit::wholeLines || given.pixelSize() <= 0) {
        return given;
    }
    // The sky behind repaints the page many times a second: measured once per width and font.
    if (!m_fitted || m_fitted->width != width || m_fitted->font != given) {
        m_fitted = Fitted{width, given, fittedFrom(given, width)};
    }
    return m_fitted->drawn;
}

QFont CentredLines::fittedFrom(QFont drawn, int width) const
{
    const int largest = drawn.pixelSize();
    // Rounded up so that no size falls below the limit: from 13 pixels the limit is 10.4, so 13,
    // 12 and 11 are tried.
    const int smallest = qCeil(largest * smallestScale);
    for (int size = largest; size >= smallest; --size) {
        drawn.setPixelSize(size);
        const QFontMetricsF metrics(drawn);
        const bool fits = std::all_of(m_paragraphs.begin(), m_paragraphs.end(),
                                      [&](const QString& line) { return metrics.horizontalAdvance(line) <= width; });
        if (fits) {
            return drawn;
        }
    }
    // Nothing fitted: this is the smallest size tried, and layoutLines() wraps what is still too
    // wide.
    return drawn;
}

double CentredLines::layoutLines(int width, QPainter* painter) const
{
    const QFont drawn = fitted(width);
    double y = 0;
    bool first = true;
    for (const QString& paragraph : m_paragraphs) {
        QTextLayout layout(paragraph, drawn);
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (!first) {
                y += m_extra;
            }
            first = false;
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        if (painter) {
            layout.draw(painter, QPointF(0, 0));
        }
    }
    return y;
}
