#include "ui/PanelTitle.h"

#include "ui/OverlayStyle.h"
#include "ui/PanelTheme.h"
#include "ui/TextLabel.h"

#include <QPainter>

#include <algorithm>

namespace {

void drawLine(QPainter& painter, const QRectF& box, const QFont& font, const QColor& color, const QString& text)
{
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
} // namespace

PanelTitle::PanelTitle(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), m_title(title), m_subtitle(subtitle)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    TextLabel::setAccessibleName(*this, title);
    TextLabel::setAccessibleDescription(*this, subtitle);
}

QFont PanelTitle::titleFont()
{
    return OverlayStyle::system(Theme::panelHeading.titleSize, QFont::Bold);
}

void PanelTitle::setSubtitle(const QString& subtitle)
{
    if (subtitle == m_subtitle) {
        return;
    }
    m_previous = m_subtitle;
    m_subtitle = subtitle;
    TextLabel::setAccessibleDescription(*this, subtitle);
    m_roll.jumpTo(0);
    m_roll.animateTo(1, Theme::panelHeading.subtitleRoll, QEasingCurve(QEasingCurve::OutCubic), *this);
    update();
}

QRectF PanelTitle::titleBox() const { return QRectF(0, 0, width(), QFontMetricsF(titleFont()).height()); }

QRectF PanelTitle::subtitleBox() const
{
    return QRectF(0, titleBox().bottom() + Theme::panelHeading.spacing, width(),
                  QFontMetricsF(OverlayStyle::metadata()).height());
}

QSize PanelTitle::sizeHint() const
{
    const QFontMetricsF title(titleFont());
    const QFontMetricsF subtitle(OverlayStyle::metadata());
    const double width = std::max(title.horizontalAdvance(m_title), subtitle.horizontalAdvance(m_subtitle));
    return QSizeF(width, title.height() + Theme::panelHeading.spacing + subtitle.height()).toSize() + QSize(1, 1);
}

QSize PanelTitle::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void PanelTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawLine(painter, titleBox(), titleFont(), Theme::panelHeading.title.color(), m_title);
    const QRectF box = subtitleBox();
    const double f = std::clamp(m_roll.value(), 0.0, 1.0);
    if (f >= 1) {
        drawLine(painter, box, OverlayStyle::metadata(), Theme::panelHeading.subtitle.color(), m_subtitle);
        return;
    }
    painter.setClipRect(box);
    painter.setOpacity(1 - f);
    drawLine(painter, box.translated(0, -box.height() * f), OverlayStyle::metadata(),
             Theme::panelHeading.subtitle.color(), m_previous);
    painter.setOpacity(f);
    drawLine(painter, box.translated(0, box.height() * (1 - f)), OverlayStyle::metadata(),
             Theme::panelHeading.subtitle.color(), m_subtitle);
}
