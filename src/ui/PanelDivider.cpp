/*
 * Fills its whole rectangle with one colour, as wide as the layout allows and at a fixed height
 * from the theme.
 */
#include "ui/PanelDivider.h"

#include "ui/PanelTheme.h"

#include <QPainter>

PanelDivider::PanelDivider(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(int(Theme::selector.dividerHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PanelDivider::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::selector.divider.color()); }
