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

// Fades the view's last points out while more lies below them, so that a scrolling middle never ends on a
// line cut at its edge; scrolled to the end (or with nothing to scroll) it steps aside.
class EndFade final : public PictureEffect {
public:
    EndFade(QWidget& viewport, const QScrollBar& bar) : PictureEffect(viewport), m_bar(bar)
    {
        connect(&bar, &QScrollBar::valueChanged, this, [this] { wake(); });
        connect(&bar, &QScrollBar::rangeChanged, this, [this] { wake(); });
    }

protected:
    [[nodiscard]] bool atRest() const override { return m_bar.value() >= m_bar.maximum(); }
    void paint(QPainter& painter, const QPixmap& picture, QPoint offset) override
    {
        if (atRest()) {
            painter.drawPixmap(offset, picture);
            return;
        }
        QPixmap faded = picture;
        const QSizeF size = faded.deviceIndependentSize();
        const double length = std::min(Theme::scrollIndicator.fade, size.height() / 2);
        QLinearGradient gradient(0, size.height() - length, 0, size.height());
        gradient.setColorAt(0, Qt::black);
        gradient.setColorAt(1, Qt::transparent);
        QPainter mask(&faded);
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        mask.fillRect(QRectF(0, size.height() - length, size.width(), length), gradient);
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
    new EndFade(*viewport(), *verticalScrollBar());
}

void PanelScrollArea::setContent(QWidget* content)
{
    setWidget(content);
    content->setAutoFillBackground(false);
}
