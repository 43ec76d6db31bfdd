#include "platform/WindowSystem.h"

#include <algorithm>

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

QPointF pointOnScreens(const QPointF& qtPoint, const QList<QRectF>& screens)
{
    constexpr double pixel = 1;
    for (const QRectF& screen : screens) {
        if (screen.contains(qtPoint) && qtPoint.x() < screen.right() && qtPoint.y() < screen.bottom()) {
            return qtPoint;
        }
    }
    for (const QRectF& screen : screens) {
        if (screen.adjusted(0, 0, pixel, pixel).contains(qtPoint)) {
            return {std::min(qtPoint.x(), screen.right() - pixel), std::min(qtPoint.y(), screen.bottom() - pixel)};
        }
    }
    return qtPoint;
}

QRectF reachingPastEdge(const QRectF& qtFrame, const QList<QRectF>& screens)
{
    constexpr double pixel = 1;
    const auto besideIt = [&qtFrame](const QRectF& screen) {
        return qtFrame.bottom() > screen.top() && qtFrame.top() < screen.bottom();
    };
    for (const QRectF& screen : screens) {
        if (besideIt(screen) && qFuzzyCompare(qtFrame.right(), screen.right())) {
            // At a seam the pixel past the edge is the next screen's first column: the pointer moves on
            // there instead of resting against the edge, and a window reaching into it shows on that screen
            // and holds a pointer that comes from it where the window's own frame does not.
            const bool seam = std::any_of(screens.begin(), screens.end(), [&](const QRectF& next) {
                return besideIt(next) && qFuzzyCompare(next.left(), screen.right());
            });
            return seam ? qtFrame : qtFrame.adjusted(0, 0, pixel, 0);
        }
    }
    return qtFrame;
}

} // namespace platform
