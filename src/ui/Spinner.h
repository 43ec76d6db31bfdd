#pragma once

#include "ui/FrameTicker.h"

#include <QColor>
#include <QRect>
#include <QRectF>

class QPainter;
class QWidget;

// The small spinning progress indicator: spokes around a centre, the lead spoke opaque and the ones
// behind it fading. A widget owns one Spinner, turns it on while it shows a spinner, and paints it.
class Spinner final {
public:
    Spinner() = default;
    ~Spinner();
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;

    // Runs (advancing one spoke per frame of the ticker and repainting `owner`) or stands still. All running
    // spinners step on one shared tick, so a spinner that starts beside others takes its first step with theirs.
    void setRunning(bool running, QWidget& owner);
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] int step() const { return m_step; }
    // Limits each step's repaint to `area` of the owner (the whole owner when empty): a spinner in a
    // larger view that shows all day should not repaint the rest of it.
    void setArea(const QRect& area) { m_area = area; }
    // Carries on from `step`, as when the spinner was shown some other way for a while.
    void setStep(int step);

    // Paints the indicator at `step` in `color`, centred in `box`, `side` across.
    static void paint(QPainter& painter, const QRectF& box, double side, const QColor& color, int step);

private:
    void start(QWidget& owner);
    void stop();
    void advance(QWidget* owner);

    bool m_running = false;
    int m_step = 0;
    QRect m_area;
};
