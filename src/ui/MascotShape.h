#pragma once

#include "ui/MascotForm.h"

#include <QPainterPath>
#include <QRectF>

// The mascot's outline between two forms: each sampled radius moves linearly from `from` (progress 0) to
// `to` (progress 1); progress is not clamped, so an overshooting spring extrapolates.
struct MascotShape {
    MascotForm from = MascotForm::triangle;
    MascotForm to = MascotForm::triangle;
    double progress = 0;

    // The outline in `rect`, a closed polygon of 180 segments: one mascot unit is the width / 2.2, and the
    // centre lies 2 % of the height below the middle (only the width sets the size).
    [[nodiscard]] QPainterPath path(const QRectF& rect) const;
};
