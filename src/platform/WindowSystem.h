#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <optional>

class QWidget;

namespace platform {

class SessionLock;

// One display as the edge windows see it. Both rectangles are in edge coordinates (below).
struct Screen {
    QRectF frame;
    QRectF visibleFrame;

    bool operator==(const Screen&) const = default;
};

// Edge coordinates: points with the origin at the lower-left corner of the primary screen and y growing
// upwards, the coordinates the geometry and hover logic compute in. These two functions are the only
// place that converts to and from Qt's top-left coordinates; `primary` is the primary screen's Qt geometry.
[[nodiscard]] QRectF toQt(const QRectF& edgeRect, const QRectF& primary);
[[nodiscard]] QRectF fromQt(const QRectF& qtRect, const QRectF& primary);
// A pointer position in Qt coordinates names a pixel; the result is that pixel's centre.
[[nodiscard]] QPointF pointFromQt(const QPointF& qtPoint, const QRectF& primary);
// A screen as Qt has it: its geometry in Qt's logical pixels and its device pixels per logical pixel. Qt keeps
// a screen's device-pixel origin as its logical origin and scales only its size, so above scale 1 two screens
// that touch stand apart in logical pixels; where they meet is found in device pixels.
struct QtScreen {
    QRectF geometry;
    double scale = 1;

    // The screen in device pixels: its origin as it is, its size scaled.
    [[nodiscard]] QRectF devicePixels() const;
    bool operator==(const QtScreen&) const = default;
};
// A pointer position as Qt reports it, put back on the screen it lies on: Qt rounds a device pixel to a whole
// logical one, so at scale 2 the screen's last column or row of device pixels comes out just past the
// screen's right or bottom edge, outside every window. A point on a screen, a neighbour's first column
// included, stays.
[[nodiscard]] QPointF pointOnScreens(const QPointF& qtPoint, const QList<QtScreen>& screens);
// A window's frame in Qt coordinates in whole logical pixels, as Qt is to place it: one flush with a screen's
// right edge ends, in device pixels, on that screen's last column. Past an outer edge it reaches a pixel
// beyond, so Qt's rounding never leaves the column bare where a pointer pushed against the edge rests; at
// a seam it ends there exactly, since the next column is the next screen's, which the pointer crosses and
// where a window reaching into it would show.
[[nodiscard]] QRect placedFrame(const QRectF& qtFrame, const QList<QtScreen>& screens);
// `rect` in whole pixels, each edge rounded to the nearest one, so a width of whole pixels on a half pixel
// keeps its width.
[[nodiscard]] QRect pixelRect(const QRectF& rect);

// What the edge windows need of the window system: the pointer, the screens, window frames, the key
// window, the Reduce Motion setting and whether the session is locked. The X11 one reads Qt and the desktop;
// tests use a fake with a synthetic pointer.
class WindowSystem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowSystem() override = default;

    // Pointer location in edge coordinates.
    [[nodiscard]] virtual QPointF pointerLocation() const = 0;
    // The screen the edge lives on (the primary screen); none when there is no screen.
    [[nodiscard]] virtual std::optional<Screen> mainScreen() const = 0;
    // The screen that holds most of `frame`; none when `frame` is on no screen.
    [[nodiscard]] virtual std::optional<Screen> screenFor(const QRectF& frame) const = 0;
    // The user asked for reduced motion; read afresh at each call.
    [[nodiscard]] virtual bool reduceMotion() const = 0;
    // Whether the session is locked, kept current; it lives as long as the window system.
    [[nodiscard]] virtual const SessionLock& sessionLock() const = 0;

    // Places the top-level `window` at `frame` (edge coordinates).
    virtual void setFrame(QWidget& window, const QRectF& frame) = 0;
    // Makes `window` the key window (it takes the keyboard) and brings it to the front.
    virtual void makeKey(QWidget& window) = 0;
    [[nodiscard]] virtual bool isKey(const QWidget& window) const = 0;
    // A global position that Qt reported (a mouse press in one of our windows) in edge coordinates.
    [[nodiscard]] virtual QPointF fromQtPoint(const QPointF& qtGlobal) const = 0;

signals:
    // A display was added, removed or rearranged, or its usable area changed.
    void screensChanged();
};

} // namespace platform
