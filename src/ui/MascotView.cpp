#include "ui/MascotView.h"

#include "ui/Theme.h"

#include <QImage>
#include <QPainterPath>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Three box blurs of a row or column of coverage approximate a Gaussian.
void boxBlur(std::vector<float>& line, std::vector<float>& scratch, int radius)
{
    // Plain pointers and conditionals: this is the inner loop of every blur, run for each pixel six times.
    const int n = int(line.size());
    const float* in = line.data();
    float* out = scratch.data();
    const float scale = 1.0f / float(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        sum += in[i < 0 ? 0 : (i < n ? i : n - 1)];
    }
    for (int i = 0; i < n; ++i) {
        out[i] = sum * scale;
        const int entering = i + radius + 1;
        const int leaving = i - radius;
        sum += in[entering < n ? entering : n - 1] - in[leaving > 0 ? leaving : 0];
    }
    line.swap(scratch);
}

// Blurs the coverage of a layer drawn in one colour (`color`) with a Gaussian of `sigma` device pixels.
void blurCoverage(QImage& image, const QColor& color, double sigma)
{
    const int radius = int(std::lround((std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) - 1.0) / 2.0));
    if (radius < 1) {
        return;
    }
    const int w = image.width();
    const int h = image.height();
    std::vector<float> coverage(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            coverage[std::size_t(y) * std::size_t(w) + std::size_t(x)] = float(qAlpha(row[x]));
        }
    }
    std::vector<float> line(static_cast<std::size_t>(w));
    std::vector<float> scratch(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        std::copy_n(coverage.begin() + y * w, w, line.begin());
        for (int pass = 0; pass < 3; ++pass) {
            boxBlur(line, scratch, radius);
        }
        std::copy(line.begin(), line.end(), coverage.begin() + y * w);
    }
    line.resize(std::size_t(h));
    scratch.resize(std::size_t(h));
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            line[std::size_t(y)] = coverage[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        }
        for (int pass = 0; pass < 3; ++pass) {
            boxBlur(line, scratch, radius);
        }
        for (int y = 0; y < h; ++y) {
            coverage[std::size_t(y) * std::size_t(w) + std::size_t(x)] = line[std::size_t(y)];
        }
    }
    const QRgb opaque = color.rgb();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int alpha = std::clamp(int(std::lround(coverage[std::size_t(y) * std::size_t(w) + std::size_t(x)])), 0, 255);
            row[x] = qPremultiply(qRgba(qRed(opaque), qGreen(opaque), qBlue(opaque), alpha));
        }
    }
}

// A transparent layer covering `area` (logical units), painted by `draw` in logical coordinates, then
// blurred with `blurRadius` (logical) and returned. A soft blur loses nothing at a lower resolution, so the
// layer is drawn with no more pixels than a Gaussian of a couple of pixels needs; the painter scales it
// back up smoothly.
template <typename Draw>
QImage blurredLayer(const QRectF& area, double scale, double blurRadius, const QColor& color, Draw draw)
{
    // A view's shadow or blur radius reads as about twice the Gaussian's deviation.
    const double sigma = blurRadius * scale / 2;
    constexpr double finestSigma = 2;
    const double layerScale = sigma > finestSigma ? scale * finestSigma / sigma : scale;
    QImage layer((area.size() * layerScale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(layerScale, layerScale);
        painter.translate(-area.topLeft());
        draw(painter);
    }
    blurCoverage(layer, color, sigma * layerScale / scale);
    return layer;
}

// The blurs are the costly part of a mascot and stay the same while only what is around it moves (the
// tour's sky repaints many times a second), so each is kept in the pixmap cache by what it depends on.
template <typename Make>
QPixmap cachedLayer(const QString& kind, const QString& key, Make make)
{
    if (key.isEmpty()) {
        return QPixmap::fromImage(make());
    }
    const QString name = QStringLiteral("skelbrune-mascot-") + kind + key;
    QPixmap layer;
    if (!QPixmapCache::find(name, &layer)) {
        layer = QPixmap::fromImage(make());
        QPixmapCache::insert(name, layer);
    }
    return layer;
}

// Empty, so nothing is cached, for a shape between two forms: a morph draws each of its steps once, and
// keeping them all would hold megabytes for the rest of the run.
QString layerKey(const MascotShape& shape, const QRectF& square, double scale)
{
    if (shape.from != shape.to && shape.progress > 0 && shape.progress < 1) {
        return {};
    }
    return QStringLiteral(":%1:%2:%3:%4,%5,%6,%7:%8")
        .arg(int(shape.from)).arg(int(shape.to)).arg(shape.progress, 0, 'g', 17)
        .arg(square.x(), 0, 'g', 17).arg(square.y(), 0, 'g', 17).arg(square.width(), 0, 'g', 17)
        .arg(square.height(), 0, 'g', 17).arg(scale, 0, 'g', 17);
}

double deviceScale(const QPainter& painter)
{
    const double transform = std::hypot(painter.worldTransform().m11(), painter.worldTransform().m12());
    return std::max(1.0, painter.device()->devicePixelRatioF() * transform);
}

void paintShadow(QPainter& painter, const QRectF& square, const QPainterPath& outline, double scale, const QString& key)
{
    const double w = square.width();
    const double radius = Theme::mascot.shadowRadius * w;
    const QRectF area =
        square.adjusted(-3 * radius, -3 * radius, 3 * radius, 3 * radius + Theme::mascot.shadowDrop * w);
    // Drawn opaque and blurred as coverage; the shadow's own opacity comes with the colour.
    const QColor shadowColor = Theme::mascot.shadow.color();
    const QPixmap shadow = cachedLayer(QStringLiteral("shadow"), key, [&] {
        return blurredLayer(area, scale, radius, shadowColor, [&](QPainter& layer) {
            layer.fillPath(outline.translated(0, Theme::mascot.shadowDrop * w), Theme::palette.black.color());
        });
    });
    painter.save();
    painter.setOpacity(shadowColor.alphaF());
    painter.drawPixmap(area, shadow, QRectF(shadow.rect()));
    painter.restore();
}

void paintBody(QPainter& painter, const QRectF& square, const QPainterPath& outline)
{
    const double s = square.width() / Theme::mascot.unitsPerWidth;
    QRadialGradient gradient(square.left() + Theme::mascot.gradientX * square.width(),
                             square.top() + Theme::mascot.gradientY * square.height(),
                             Theme::mascot.gradientRadius * s);
    gradient.setColorAt(0, Theme::mascot.bodyInner.color());
    gradient.setColorAt(0.5, Theme::mascot.bodyMiddle.color());
    gradient.setColorAt(1, Theme::mascot.bodyOuter.color());
    painter.fillPath(outline, gradient);
}

void paintSheen(QPainter& painter, const QRectF& square, const QPainterPath& outline, double scale, const QString& key)
{
    const double w = square.width();
    const double s = w / Theme::mascot.unitsPerWidth;
    const double radius = Theme::mascot.sheenBlur * w;
    const QRectF area = square.adjusted(-3 * radius, -3 * radius, 3 * radius, 3 * radius);
    const QPixmap sheen = cachedLayer(QStringLiteral("sheen"), key, [&] {
        return blurredLayer(area, scale, radius, Theme::palette.white.color(), [&](QPainter& layer) {
            layer.fillPath(outline, Theme::palette.white.color());
            layer.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            layer.fillPath(outline.translated(0, Theme::mascot.sheenDrop * s), Theme::palette.black.color());
        });
    });
    painter.save();
    painter.setClipPath(outline, Qt::IntersectClip);
    painter.setOpacity(Theme::mascot.sheenOpacity);
    painter.drawPixmap(area, sheen, QRectF(sheen.rect()));
    painter.restore();
}

void paintRim(QPainter& painter, const QRectF& square, const QPainterPath& outline)
{
    QLinearGradient gradient(square.topLeft(), square.bottomLeft());
    gradient.setColorAt(0, Theme::mascot.rimTop.color());
    gradient.setColorAt(0.5, Theme::mascot.rimMiddle.color());
    gradient.setColorAt(1, Theme::mascot.rimBottom.color());
    QPen pen(QBrush(gradient), std::max(Theme::mascot.rimWidth * square.width(), Theme::mascot.minimumRim));
    painter.save();
    painter.setOpacity(Theme::mascot.rimOpacity);
    painter.strokePath(outline, pen);
    painter.restore();
}

} // namespace

QRectF MascotView::square(const QRectF& bounds)
{
    const double side = std::min(bounds.width(), bounds.height());
    return QRectF(bounds.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

std::array<QRectF, 2> MascotView::eyes(const QRectF& square)
{
    const double w = square.width();
    const double s = w / Theme::mascot.unitsPerWidth;
    const QSizeF eye(Theme::mascot.eyeWidth * s, Theme::mascot.eyeHeight * s);
    const double pairWidth = 2 * eye.width() + Theme::mascot.eyeGap * s;
    const double left = square.center().x() - pairWidth / 2;
    const double top =
        square.center().y() - eye.height() / 2 + Theme::mascot.centreDrop * w - Theme::mascot.eyeLift * s;
    return {QRectF(QPointF(left, top), eye), QRectF(QPointF(left + eye.width() + Theme::mascot.eyeGap * s, top), eye)};
}

void MascotView::paint(QPainter& painter, const QRectF& bounds, const MascotShape& shape)
{
    const QRectF box = square(bounds);
    if (box.isEmpty()) {
        return;
    }
    const QPainterPath outline = shape.path(box);
    const double scale = deviceScale(painter);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QString key = layerKey(shape, box, scale);
    paintShadow(painter, box, outline, scale, key);
    paintBody(painter, box, outline);
    paintSheen(painter, box, outline, scale, key);
    paintRim(painter, box, outline);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::palette.white.color());
    for (const QRectF& eye : eyes(box)) {
        painter.drawRoundedRect(eye, eye.width() / 2, eye.width() / 2);
    }
    painter.restore();
}

MascotView::MascotView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void MascotView::setShape(const MascotShape& shape)
{
    m_shape = shape;
    update();
}

void MascotView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_shape);
}
