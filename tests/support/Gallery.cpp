#include "support/Gallery.h"

#include <QDir>
#include <QPainter>
#include <QWidget>

namespace Gallery {

QImage render(QWidget& widget, double scale)
{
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

} // namespace Gallery
