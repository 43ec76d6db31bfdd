#pragma once

#include "platform/Clock.h"
#include "ui/Transition.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>

class UtilityPanel;

// Moves an edge window's frame and alpha to new values over a duration. The frames in between come
// from the app's frame ticker; the end values and the completion are applied by the shared clock when the
// duration is up, so what happens at the end does not depend on frame timing. A newer run takes over
// the window; the completion of an older run still runs.
class PanelAnimation final : public QObject {
    Q_OBJECT
public:
    explicit PanelAnimation(UtilityPanel& panel, QObject* parent = nullptr);

    // Animates to `frame` (when given) and `alpha`; `completion` runs on the main thread at the end.
    void run(std::optional<QRectF> frame, double alpha, platform::Millis duration, const QEasingCurve& curve,
             std::function<void()> completion = {});

    // Where the window comes to rest: the frame a run moves it to, while it does; else where it stands.
    [[nodiscard]] QRectF restingFrame() const;

private:
    void apply(const std::optional<QRectF>& frame, double alpha);

    QPointer<UtilityPanel> m_panel;
    Transition m_tween;
    quint64 m_run = 0;
    std::optional<QRectF> m_resting;  // the frame of the run under way
};
