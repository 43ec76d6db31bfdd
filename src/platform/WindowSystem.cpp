#include "platform/WindowSystem.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

QRectF QtScreen::devicePixels() const { return {geometry.topLeft(), geometry.size() * scale}; }

QPointF pointOnScreens(const QPointF& qtPoint, const QList<QtScreen>& screens)
{
    constexpr double pixel = 1;
    for (const QtScreen& screen : screens) {
        const QRectF& area = screen.geometry;
        if (area.contains(qtPoint) && qtPoint.x() < area.right() && qtPoint.y() < area.bottom()) {
            return qtPoint;
        }
    }
    // On no screen: Qt's logical screens never overlap, and a neighbour's first device column is its first
    // logical one, so a point within a pixel past an edge is that screen's last column or row.
    for (const QtScreen& screen : screens) {
        const QRectF& area = screen.geometry;
        if (area.adjusted(0, 0, pixel, pixel).contains(qtPoint)) {
            return {std::min(qtPoint.x(), area.right() - pixel), std::min(qtPoint.y(), area.bottom() - pixel)};
        }
    }
    return qtPoint;
}

QRect pixelRect(const QRectF& rect)
{
    const int left = qRound(rect.left());
    const int top = qRound(rect.top());
    return {left, top, qRound(rect.right()) - left, qRound(rect.bottom()) - top};
}

namespace {

// Where Qt puts a window's logical frame on `screen` in device pixels: from the screen's origin, which is
// the same in both, the corner and the size each scaled and rounded.
QRect onDevice(const QRect& frame, const QtScreen& screen)
{
    const QPoint origin = screen.geometry.topLeft().toPoint();
    return {(frame.topLeft() - origin) * screen.scale + origin, frame.size() * screen.scale};
}

// The device column where a screen beside `screen`'s right edge begins, level with `device` (a window's
// rows in device pixels); none when nothing lies beyond that edge. The logical size is rounded, so the edge
// in device pixels is known to within a logical pixel.
std::optional<double> seamBeside(const QtScreen& screen, const QRect& device, const QList<QtScreen>& screens)
{
    const QRectF area = screen.devicePixels();
    for (const QtScreen& next : screens) {
        const QRectF beyond = next.devicePixels();
        const bool level = device.top() < beyond.bottom() && device.bottom() + 1 > beyond.top();
        if (!(next == screen) && level && std::abs(beyond.left() - area.right()) < screen.scale) {
            return beyond.left();
        }
    }
    return std::nullopt;
}

} // namespace

QRect placedFrame(const QRectF& qtFrame, const QList<QtScreen>& screens)
{
    const QRect frame = pixelRect(qtFrame);
    for (const QtScreen& screen : screens) {
        const QRectF& area = screen.geometry;
        const bool beside = frame.top() < area.bottom() && frame.bottom() + 1 > area.top();
        if (!beside || frame.x() + frame.width() != area.right()) {
            continue;
        }
        const std::optional<double> seam = seamBeside(screen, onDevice(frame, screen), screens);
        if (!seam) {
            return frame.adjusted(0, 0, 1, 0);
        }
        // Qt rounds the corner and the size apart, so at a fractional scale the frame may end a column short
        // of the seam or a column into the next screen: of the frames a pixel or two about it, the one ending
        // on the seam that moves its edges least.
        QRect best = frame;
        int bestMoved = -1;
        for (int x = frame.x() - 2; x <= frame.x() + 2; ++x) {
            for (int width = frame.width() - 3; width <= frame.width() + 3; ++width) {
                const QRect candidate(x, frame.y(), width, frame.height());
                const QRect device = onDevice(candidate, screen);
                const int moved = std::abs(x - frame.x()) + std::abs(candidate.right() - frame.right());
                if (width > 0 && device.x() + device.width() == qRound(*seam) && (bestMoved < 0 || moved < bestMoved)) {
                    best = candidate;
                    bestMoved = moved;
                }
            }
        }
        return best;
    }
    return frame;
}

} // namespace platform
