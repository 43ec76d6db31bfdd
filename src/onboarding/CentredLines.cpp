/*
 * Draws centred, word-wrapped paragraphs and works out the height they need at a given width.
 * Measuring and painting share one layout pass, run without or with a painter, so the height
 * reported to a parent layout matches what is drawn. New text asks for both a new measurement and
 * a repaint.
 */
#include "onboarding/CentredLines.h"

#include <QPainter>
#include <QTextLayout>
#include <QtMath>

CentredLines::CentredLines(QStringList paragraphs, const QFont& font, const QColor& color, double extraSpacing,
                           QWidget* parent)
    : QWidget(parent), m_paragraphs(std::move(paragraphs)), m_color(color), m_extra(extraSpacing)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CentredLines::setParagraphs(QStringList paragraphs)
{
    m_paragraphs = std::move(paragraphs);
    updateGeometry();
    update();
}

// Rounded up, so a height of 67.2 reserves 68 pixels and the last line isn't cut.
int CentredLines::heightForWidth(int width) const { return qCeil(layoutLines(width, nullptr)); }

void CentredLines::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    layoutLines(width(), &painter);
}

double CentredLines::layoutLines(int width, QPainter* painter) const
{
    double y = 0;
    bool first = true;
    for (const QString& paragraph : m_paragraphs) {
        QTextLayout layout(paragraph, font());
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
