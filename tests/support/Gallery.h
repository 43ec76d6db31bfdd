#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

class QWidget;

// Renders views for the gallery and for tests that look at what a view draws. Gallery cases live in a
// suite named Gallery in each test folder; scripts/gallery runs them with SKELBRUNE_GALLERY_DIR set.
// CTest lists every program's tests together, so a case name is unique across folders.
namespace Gallery {

// `widget` at its size and `scale` device pixels per point, on a transparent background.
[[nodiscard]] QImage render(QWidget& widget, double scale = 1);
// With SKELBRUNE_GALLERY_DIR set, saves `image` as "<name>@<scale>x.png" over the overlays' dark backdrop.
void save(const QImage& image, const QString& name);
// Renders at 1× and 2×, saves both, returns the 1× image.
QImage renderBoth(QWidget& widget, const QString& name);
// The unpremultiplied colour at the logical point `point` of an image rendered at any scale.
[[nodiscard]] QColor at(const QImage& image, QPointF point);

} // namespace Gallery
