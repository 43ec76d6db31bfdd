#pragma once

#include "ui/FrameTicker.h"
#include "ui/MascotShape.h"

#include <QWidget>

// The mascot that slowly changes shape: every 2.4 seconds it holds one form for 66 % of the cycle and
// morphs into the next, bobbing gently. Its look follows the clock alone, so two mascots are in step.
// Redraws at most 30 times a second while shown.
class MorphingMascot final : public QWidget {
    Q_OBJECT
public:
    // `size`: the side of the square the mascot fills; the widget leaves room for bob and shadow.
    explicit MorphingMascot(double size, QWidget* parent = nullptr);

    // The outline at t seconds since 2001-01-01 UTC.
    [[nodiscard]] static MascotShape shapeAt(double t);
    // The morph's progress at the fraction `f` of a cycle.
    [[nodiscard]] static double progress(double f);
    // Points moved down at t (up when negative).
    [[nodiscard]] static double bob(double t);

    [[nodiscard]] double side() const { return m_size; }
    [[nodiscard]] bool isTicking() const { return m_frames != 0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double m_size;
    FrameTicker::Subscription m_frames = 0;
};
