#pragma once

#include "model/AgentLight.h"
#include "ui/Transition.h"
#include "ui/FrameTicker.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

class MorphingMascot;
class QPainter;

// The agents page's art: the mascot beside a narrow capsule with one glowing dot per light, or three
// placeholder dots that pulse while the page is still looking (and rest at half opacity after).
class ScanArt final : public QWidget {
    Q_OBJECT
public:
    explicit ScanArt(QWidget* parent = nullptr);

    void set(const QList<AgentLight>& lights, bool scanning);
    [[nodiscard]] const QList<AgentLight>& lights() const { return m_lights; }
    [[nodiscard]] bool scanning() const { return m_scanning; }
    // The opacity of placeholder dot `index` now (of its 0.18 white).
    [[nodiscard]] double placeholderOpacity(int index) const;
    // The pulse of dot `index` `seconds` after the pulse began: 0.25 and 1.0 in turn, each change eased
    // over 0.7 s after a delay of 0.15 s per index.
    [[nodiscard]] static double pulse(int index, double seconds);
    [[nodiscard]] bool isPulsing() const { return m_frames != 0; }
    // Dots on screen: the lights and those still shrinking away.
    [[nodiscard]] qsizetype drawnLights() const { return m_lights.size() + m_leaving.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] QRectF column() const;
    // One light's glowing dot at `scale` of its size (and opacity).
    static void drawDot(QPainter& painter, const QPointF& centre, AgentLight light, double scale);
    void updatePulse();

    MorphingMascot* m_mascot;
    QList<AgentLight> m_lights;
    bool m_scanning = true;
    QDateTime m_pulseStart;
    FrameTicker::Subscription m_frames = 0;
    int m_growFrom = 0;
    double m_grow = 1;
    Transition m_growing;
    // Lights that went, below the others, shrinking and fading out as they came in.
    QList<AgentLight> m_leaving;
    double m_shrink = 0;
    Transition m_shrinking;
};
