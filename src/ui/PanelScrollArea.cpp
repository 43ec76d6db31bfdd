#include "ui/PanelScrollArea.h"

#include "ui/PanelTheme.h"
#include "ui/WholeRows.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <utility>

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
QString PanelScrollArea::indicatorSheet(Qt::Orientation orientation) { return sheet(orientation, false); }

QString PanelScrollArea::sheet(Qt::Orientation orientation, bool track)
{
    const Theme::ScrollIndicator& look = Theme::scrollIndicator;
    const bool vertical = orientation == Qt::Vertical;
    const QString bar = vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
    const QString across = vertical ? QStringLiteral("width") : QStringLiteral("height");
    const QString along = vertical ? QStringLiteral("height") : QStringLiteral("width");
    // The gap is the bar's margin on the content's side: the thumb keeps clear of the text it scrolls.
    const QString gapSide = vertical ? QStringLiteral("margin-left") : QStringLiteral("margin-top");
    // The track, where there is one, is the pages on either side of the thumb, rounded at the bar's ends.
    const QString start = vertical ? QStringLiteral("top") : QStringLiteral("left");
    const QString end = vertical ? QStringLiteral("bottom") : QStringLiteral("right");
    const QString sides = vertical ? QStringLiteral("left;right") : QStringLiteral("top;bottom");
    QString pages;
    for (const auto& [page, at] : {std::pair{QStringLiteral("sub-page"), start}, std::pair{QStringLiteral("add-page"), end}}) {
        pages += QStringLiteral("QScrollBar::%1:%2 { background: %3;").arg(page, bar, track ? rgba(look.track) : QStringLiteral("none"));
        for (const QString& side : sides.split(QLatin1Char(';'))) {
            pages += vertical ? QStringLiteral(" border-%1-%2-radius: %3px;").arg(at, side).arg(look.width / 2)
                              : QStringLiteral(" border-%1-%2-radius: %3px;").arg(side, at).arg(look.width / 2);
        }
        pages += QStringLiteral(" }");
    }
    return QStringLiteral("QScrollBar:%1 { %2: %4px; background: transparent; margin: 0; %8: %9px; }"
                          "QScrollBar::handle:%1 { background: %5; border-radius: %6px; min-%3: %7px; }"
                          "QScrollBar::add-line:%1, QScrollBar::sub-line:%1 { %3: 0; }")
        .arg(bar, across, along)
        .arg(look.width + look.gap)
        .arg(rgba(look.thumb))
        .arg(look.width / 2)
        .arg(look.minimumThumb)
        .arg(gapSide)
        .arg(look.gap)
        + pages;
}

PanelScrollArea::PanelScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setStyleSheet(sheet(Qt::Vertical, true));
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
    verticalScrollBar()->setStyleSheet(indicatorSheet());
    disconnect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PanelScrollArea::showWholeRows);
    disconnect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &PanelScrollArea::showWholeRows);
    if (widget()) {
        widget()->removeEventFilter(this);
    }
    showWholeRows();
}

void PanelScrollArea::fitsContent()
{
    m_fitsContent = true;
    if (widget()) {
        widget()->installEventFilter(this);
    }
    fitHeight();
}

void PanelScrollArea::fitHeight()
{
    if (!m_fitsContent || !widget()) {
        return;
    }
    const QWidget& content = *widget();
    const int width = viewport()->width();
    const int needed = content.hasHeightForWidth() ? content.heightForWidth(width) : content.sizeHint().height();
    const int most = std::max(minimumHeight(), needed + 2 * frameWidth());
    if (maximumHeight() != most) {
        setMaximumHeight(most);
        updateGeometry();
    }
}

QSize PanelScrollArea::sizeHint() const
{
    QSize hint = QScrollArea::sizeHint();
    if (m_fitsContent && widget()) {
        hint.setHeight(maximumHeight());
    }
    return hint;
}

void PanelScrollArea::showWholeRows()
{
    const QWidget* content = widget();
    if (!m_wholeRows || !content) {
        WholeRows::showAll(*viewport(), content);
        return;
    }
    const WholeRows::Span shown =
        WholeRows::show(*viewport(), *content, verticalScrollBar()->value(), WholeRows::ofWidgets(*content, viewport()->height()));
    // The thumb is as long, against its track, as what the view shows whole against the whole content, so
    // a middle that hides a row below leaves that much track below its thumb: the page step that makes it
    // so (the view's height where nothing is hidden).
    QScrollBar& bar = *verticalScrollBar();
    const int range = bar.maximum() - bar.minimum();
    const int band = shown.bottom - shown.top;
    const int hidden = content->height() - band;
    if (range > 0 && hidden > 0) {
        if (const int page = std::max(1, int(qint64(band) * range / hidden)); bar.pageStep() != page) {
            bar.setPageStep(page);
        }
    }
}

void PanelScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    showWholeRows();
    fitHeight();
}

// The content's layout has placed its widgets when its request reaches this filter.
bool PanelScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    const bool laidOut = watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize);
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (laidOut) {
        showWholeRows();
        fitHeight();
    }
    return handled;
}
