#pragma once

#include "model/AgentSummaries.h"
#include "ui/SkelbruneButtonStyle.h"

class RailAgentLight;

// The rail's lights stack: one light per rail agent, or one faint dot when there is none, and "+n" for
// the listed agents beyond them; drawn in the app's button style with radius 15.
class RailLightsButton final : public SkelbruneButton {
    Q_OBJECT
public:
    explicit RailLightsButton(QWidget* parent = nullptr);

    // Shows `entries` (at most six), animating while `animating`, and "+n" when `lights` exceeds them.
    void set(const QList<RailEntry>& entries, int lights, bool animating);
    [[nodiscard]] const QList<RailAgentLight*>& lights() const { return m_lights; }
    // "+n", or empty when there is none.
    [[nodiscard]] const QString& countText() const { return m_count; }
    [[nodiscard]] bool showsEmptyDot() const { return m_lights.isEmpty(); }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& box) override;

private:
    QList<RailAgentLight*> m_lights;
    QString m_count;
};
