#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>

class QWidget;

// Rendering views for the gallery and measuring what they drew.
namespace Gallery {

// Renders `view` at `size`; with SKELBRUNE_GALLERY_DIR set, also writes it there as `name`.png.
[[nodiscard]] QImage render(QWidget& view, QSizeF size, const char* name);

// Pixels inside `area` light enough to be the views' white text or lights on their dark surface.
[[nodiscard]] int brightPixels(const QImage& image, const QRect& area);

// The runs of light pixels down column `x`, as [first, last] rows.
[[nodiscard]] QList<QPair<int, int>> brightRunsDown(const QImage& image, int x);

// The smallest rectangle holding every light pixel; empty when there is none.
[[nodiscard]] QRect brightBounds(const QImage& image);

} // namespace Gallery
