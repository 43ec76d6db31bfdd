#include "ui/PanelScrollArea.h"

#include "ui/PanelTheme.h"
#include "ui/WholeRows.h"

#include <QEvent>
#include <QScrollBar>

namespace {

QString rgba(const Theme::Rgba& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(qRound(color.red * 255))
        .arg(qRound(color.green * 255))
        .arg(qRound(color.blue * 255))
        .arg(color.alpha);
}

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
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PanelScrollArea::showWholeRows);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &PanelScrollArea::showWholeRows);
}

void PanelScrollArea::setContent(QWidget* content)
{
    setWidget(content);
    content->setAutoFillBackground(false);
    if (m_wholeRows) {
        content->installEventFilter(this);
        showWholeRows();
    }
}

void PanelScrollArea::keepsItsOwnEdges()
{
    if (!m_wholeRows) {
        return;
    }
    m_wholeRows = false;
    disconnect(verticalScrollBar(), nullptr, this, nullptr);
    if (widget()) {
        widget()->removeEventFilter(this);
    }
    showWholeRows();
}

void PanelScrollArea::showWholeRows()
{
    const QWidget* content = widget();
    if (!m_wholeRows || !content) {
        WholeRows::showAll(*viewport(), content);
        return;
    }
    WholeRows::show(*viewport(), *content, verticalScrollBar()->value(), WholeRows::ofWidgets(*content, viewport()->height()));
}

void PanelScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    showWholeRows();
}

// The content's layout has placed its widgets when its request reaches this filter.
bool PanelScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    const bool laidOut = watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize);
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (laidOut) {
        showWholeRows();
    }
    return handled;
}
