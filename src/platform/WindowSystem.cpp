#include "platform/WindowSystem.h"

namespace platform {

QRectF toQt(const QRectF& edgeRect, const QRectF& primary)
{
    const double top = primary.y() + primary.height() - edgeRect.y() - edgeRect.height();
    return {edgeRect.x() + primary.x(), top, edgeRect.width(), edgeRect.height()};
}

QRectF fromQt(const QRectF& qtRect, const QRectF& primary)
{
    const double bottom = primary.y() + primary.height() - qtRect.y() - qtRect.height();
    return {qtRect.x() - primary.x(), bottom, qtRect.width(), qtRect.height()};
}

QPointF pointFromQt(const QPointF& qtPoint, const QRectF& primary)
{
    // A pointer position names a pixel; its centre lies inside exactly the windows that hold that pixel.
    constexpr double centre = 0.5;
    return {qtPoint.x() + centre - primary.x(), primary.y() + primary.height() - qtPoint.y() - centre};
}

} // namespace platform
