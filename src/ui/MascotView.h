#pragma once

#include "ui/MascotShape.h"

#include <QWidget>

class QPainter;

// Skelbrune's mascot: a dark glossy body in the outline of `MascotShape`, a soft shadow, a sheen along
// the top edge, a thin rim and two white eyes. Drawn in the largest square that fits.
class MascotView final : public QWidget {
    Q_OBJECT
public:
    // The square the mascot takes in `bounds`: the largest that fits, centred.
    [[nodiscard]] static QRectF square(const QRectF& bounds);
    // The two eyes' rectangles in `square` (they keep their place whatever the form).
    [[nodiscard]] static std::array<QRectF, 2> eyes(const QRectF& square);
    // Paints `shape` in the largest square that fits in `bounds`.
    static void paint(QPainter& painter, const QRectF& bounds, const MascotShape& shape);

    explicit MascotView(QWidget* parent = nullptr);

    void setShape(const MascotShape& shape);
    [[nodiscard]] const MascotShape& shape() const { return m_shape; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MascotShape m_shape;
};
