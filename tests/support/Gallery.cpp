#include "support/Gallery.h"

#include "ui/OverlayPalette.h"

#include <QDir>
#include <QPainter>
#include <QWidget>

namespace {

// Text and lights are near white; the surface is near black.
constexpr int lightness = 140;

bool bright(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)).lightness() >= lightness; }

// A view drawn alone takes the palette of the dark window it stands in; a window with a palette of its own keeps it.
void inItsWindow(QWidget& view)
{
    if (view.isWindow() && !view.testAttribute(Qt::WA_SetPalette)) {
        OverlayPalette::apply(view);
    }
}

} // namespace

namespace Gallery {

QImage render(QWidget& widget, double scale)
{
    inItsWindow(widget);
    QImage image((QSizeF(widget.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void save(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("SKELBRUNE_GALLERY_DIR");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    QImage backdrop(image.size(), QImage::Format_ARGB32_Premultiplied);
    backdrop.setDevicePixelRatio(image.devicePixelRatio());
    backdrop.fill(QColor(28, 28, 32));
    {
        QPainter painter(&backdrop);
        painter.drawImage(QPoint(0, 0), image);
    }
    const int scale = qRound(image.devicePixelRatio());
    backdrop.save(folder + '/' + name + '@' + QString::number(scale) + "x.png");
}

QImage renderBoth(QWidget& widget, const QString& name)
{
    const QImage one = render(widget, 1);
    save(one, name);
    save(render(widget, 2), name);
    return one;
}

QColor at(const QImage& image, QPointF point)
{
    const QPoint pixel = (point * image.devicePixelRatio()).toPoint();
    return image.pixelColor(pixel);
}

QImage render(QWidget& view, QSizeF size, const char* name)
{
    view.resize(size.toSize());
    inItsWindow(view);
    // The edge windows are translucent; the view's own surface is all that shows.
    view.setAttribute(Qt::WA_TranslucentBackground);
    // Over black, as over a dark desktop: the rounded corners stay dark.
    QImage image(view.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, view.grab());
    painter.end();
    const QString gallery = qEnvironmentVariable("SKELBRUNE_GALLERY_DIR");
    if (!gallery.isEmpty()) {
        QDir().mkpath(gallery);
        image.save(gallery + '/' + QLatin1String(name) + ".png");
    }
    return image;
}

int brightPixels(const QImage& image, const QRect& area)
{
    const QRect inside = area.intersected(image.rect());
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            count += bright(image, x, y) ? 1 : 0;
        }
    }
    return count;
}

QList<QPair<int, int>> brightRunsDown(const QImage& image, int x)
{
    QList<QPair<int, int>> runs;
    for (int y = 0; y < image.height(); ++y) {
        if (!bright(image, x, y)) {
            continue;
        }
        if (!runs.isEmpty() && runs.last().second == y - 1) {
            runs.last().second = y;
        } else {
            runs.append({y, y});
        }
    }
    return runs;
}

QRect brightBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (bright(image, x, y)) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

} // namespace Gallery
