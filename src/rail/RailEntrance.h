#pragma once

#include "platform/Clock.h"
#include "ui/PictureEffect.h"
#include "ui/Transition.h"

#include <QPointF>

#include <functional>

// The entrance of one rail element as the rail slides out: collapsed, it sits 44 points to the right,
// shrunk to 0.6 about its trailing edge's middle, blurred by 6 points and transparent (with Reduce
// Motion only transparent).
// Expanding springs in after `index` × 18 ms; collapsing fades out over 0.1 s for every index.
class RailEntrance final : public PictureEffect {
    Q_OBJECT
public:
    // What an element shows at `progress` (0 collapsed, 1 expanded).
    struct Look {
        double offset = 0;
        double scale = 1;
        double opacity = 1;
        double blur = 0;  // points
        bool operator==(const Look&) const = default;
    };
    [[nodiscard]] static Look look(double progress, bool reduceMotion);
    // The wait before the element starts to move.
    [[nodiscard]] static platform::Millis delay(bool expanding, int index, bool reduceMotion);

    // Set as `element`'s graphics effect, owned by it.
    RailEntrance(QWidget& element, int index, bool expanded);
    ~RailEntrance() override;

    void setExpanded(bool expanded);
    [[nodiscard]] Look current() const;
    // The element goes for good: it shrinks to nothing about its centre while fading out (at once with
    // Reduce Motion), then `gone` is called.
    void leave(std::function<void()> gone);
    // The element has just come: it grows from nothing about its centre while fading in.
    void arrive();

protected:
    [[nodiscard]] bool atRest() const override;
    void paint(QPainter& painter, const QPixmap& picture, QPoint offset) override;
    [[nodiscard]] QRectF boundingRectFor(const QRectF& rect) const override;

private:
    void start(bool expanded);

    int m_index;
    bool m_expanded;
    Transition m_progress;
    Transition m_presence{1};  // 1 present, 0 gone
    platform::Clock::Ticket m_pending = 0;
    QWidget& m_element;
};
