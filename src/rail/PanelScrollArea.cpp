#include "rail/PanelScrollArea.h"

#include "rail/PanelTheme.h"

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
QString PanelScrollArea::indicatorSheet()
{
    const Theme::ScrollIndicator& look = Theme::scrollIndicator;
    return QStringLiteral("QScrollBar:vertical { width: %1px; background: transparent; margin: 0; }"
                          "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: %4px; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(look.width)
        .arg(rgba(look.thumb))
        .arg(look.width / 2)
        .arg(look.minimumThumb);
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
}

void PanelScrollArea::setContent(QWidget* content)
{
    setWidget(content);
    content->setAutoFillBackground(false);
}
