/*
 * Puts a content widget on a painted floating surface and sizes itself around it. The layout
 * margins and surface() both start from shadowRoom(), which keeps the content centred on the
 * painted rectangle.
 */
#include "rail/RailSurface.h"

#include "rail/FloatingSurface.h"
#include "ui/RailTheme.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

} // namespace

QMargins RailSurface::shadowRoom()
{
    const int side = int(std::ceil(Theme::floatingSurface.shadowRadius));
    // The drop moves room from the top to the bottom: a radius of 10 with a drop of 3 leaves 10 at
    // the sides, 7 above and 13 below.
    return {side, side - int(Theme::floatingSurface.shadowDrop), side, side + int(Theme::floatingSurface.shadowDrop)};
}

RailSurface::RailSurface(const QString& id, QWidget* content, QWidget* parent)
    : QWidget(parent), m_id(id), m_content(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    const int padding = int(Theme::rail.padding);
    layout->setContentsMargins(shadowRoom() + QMargins(padding, padding, padding, padding));
    layout->addWidget(content, 0, Qt::AlignCenter);
    // Ties the widget's size to the layout's size hint, so it follows content that grows or
    // shrinks.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QRectF RailSurface::surface() const { return QRectF(rect()).marginsRemoved(QMarginsF(shadowRoom())); }

void RailSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FloatingSurface::paint(painter, surface(), Theme::floatingSurface.railRadius);
}
