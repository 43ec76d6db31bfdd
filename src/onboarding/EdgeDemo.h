#pragma once

#include "platform/Clock.h"
#include "ui/Transition.h"

#include <QPointF>
#include <QWidget>

#include <optional>

// The try-it page's looping miniature of the screen edge: a pointer glides onto the rail of lights, the
// rail brightens, the agents panel slides in, then all returns to rest. Phases: 0 at rest, 1 pointer on
// the rail, 2 panel open; 1 at once on show, 2 at 1.1 s, 0 at 3.0 s, 1 again at 3.9 s. Loops only
// while shown; showing it again starts over at rest.
class EdgeDemo final : public QWidget {
    Q_OBJECT
public:
    // What a phase shows.
    struct Look {
        QPointF pointer;     // offset from its place at the right edge
        double rail = 0;     // the rail's white opacity
        double panel = 0;    // the panel's opacity
        QPointF panelShift;  // the panel's offset
        bool operator==(const Look&) const = default;
    };
    [[nodiscard]] static Look lookOf(int phase);

    explicit EdgeDemo(QWidget* parent = nullptr);
    ~EdgeDemo() override;

    [[nodiscard]] int phase() const { return m_phase; }
    // What is drawn now, part way through a move.
    [[nodiscard]] const Look& shown() const { return m_shown; }
    [[nodiscard]] bool isLooping() const { return m_next.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Moves to `phase` over `duration` with `curve`, then waits `hold` before the next step.
    void go(int phase, platform::Millis duration, double (*curve)(double), platform::Millis hold);
    void stop();
    void paintPanel(QPainter& painter) const;
    void paintRail(QPainter& painter) const;
    void paintPointer(QPainter& painter) const;

    int m_phase = 0;
    Look m_shown;
    std::optional<platform::Clock::Ticket> m_next;
    Transition m_move;
};
