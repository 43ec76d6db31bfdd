#include "ui/PanelScrollArea.h"

#include "ui/PanelTheme.h"
#include "ui/PictureEffect.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

QString rgba(const Theme::Rgba& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(qRound(color.red * 255))
        .arg(qRound(color.green * 255))
        .arg(qRound(color.blue * 255))
        .arg(color.alpha);
}

// Fades the view's edge out where more lies beyond it, the end and, scrolled down, the start, so that a
// scrolling middle never ends on a line cut at its edge; with nothing beyond either edge it steps aside.
class EdgeFade final : public PictureEffect {
public:
    EdgeFade(QWidget& viewport, const QScrollBar& bar) : PictureEffect(viewport), m_bar(bar)
    {
        connect(&bar, &QScrollBar::valueChanged, this, [this] { wake(); });
        connect(&bar, &QScrollBar::rangeChanged, this, [this] { wake(); });
    }

protected:
    [[nodiscard]] bool atRest() const override
    {
        return m_bar.value() >= m_bar.maximum() && m_bar.value() <= m_bar.minimum();
    }
    void paint(QPainter& painter, const QPixmap& picture, QPoint offset) override
    {
        if (atRest()) {
            painter.drawPixmap(offset, picture);
            return;
        }
        QPixmap faded = picture;
        const QSizeF size = faded.deviceIndependentSize();
        const double length = std::min(Theme::scrollIndicator.fade, size.height() / 2);
        QPainter mask(&faded);
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        if (m_bar.value() < m_bar.maximum()) {
            QLinearGradient end(0, size.height() - length, 0, size.height());
            end.setColorAt(0, Qt::black);
            end.setColorAt(1, Qt::transparent);
            mask.fillRect(QRectF(0, size.height() - length, size.width(), length), end);
        }
        if (m_bar.value() > m_bar.minimum()) {
            QLinearGradient start(0, length, 0, 0);
            start.setColorAt(0, Qt::black);
            start.setColorAt(1, Qt::transparent);
            mask.fillRect(QRectF(0, 0, size.width(), length), start);
        }
        mask.end();
        painter.drawPixmap(offset, faded);
    }

private:
    const QScrollBar& m_bar;
};

} // namespace

// Qt's own style sheet for the one widget that has no painted counterpart of ours: a slim thumb, no
// arrows, no track.
QString PanelScrollArea::indicatorSheet(Qt::Orientation orientation)
{
    const Theme::ScrollIndicator& look = Theme::scrollIndicator;
    const bool vertical = orientation == Qt::Vertical;
    const QString bar = vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
    const QString across = vertical ? QStringLiteral("width") : QStringLiteral("height");
    const QString along = vertical ? QStringLiteral("height") : QStringLiteral("width");
    // The gap is the bar's margin on the content's side: the thumb keeps clear of the text it scrolls.
    const QString gapSide = vertical ? QStringLiteral("margin-left") : QStringLiteral("margin-top");
    return QStringLiteral("QScrollBar:%1 { %2: %4px; background: transparent; margin: 0; %8: %9px; }"
                          "QScrollBar::handle:%1 { background: %5; border-radius: %6px; min-%3: %7px; }"
                          "QScrollBar::add-line:%1, QScrollBar::sub-line:%1 { %3: 0; }"
                          "QScrollBar::add-page:%1, QScrollBar::sub-page:%1 { background: none; }")
        .arg(bar, across, along)
        .arg(look.width + look.gap)
        .arg(rgba(look.thumb))
        .arg(look.width / 2)
        .arg(look.minimumThumb)
        .arg(gapSide)
        .arg(look.gap);
}

PanelScrollArea::PanelScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setStyleSheet(indicatorSheet());
    // A short page may give the list less than a scroll area's usual minimum.
    setMinimumHeight(1);
    new EdgeFade(*viewport(), *verticalScrollBar());
}

void PanelScrollArea::setContent(QWidget* content)
{
    setWidget(content);
    content->setAutoFillBackground(false);
}
