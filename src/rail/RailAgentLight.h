#pragma once

#include "model/AgentLight.h"
#include "ui/Spinner.h"

#include <QWidget>

// The rail's light of one agent, in a 30 by 22 frame: a 9-point dot in the light's colour (idle a faint
// white), or the blue spinner for a working agent while `animating` (the rail is out).
class RailAgentLight final : public QWidget {
    Q_OBJECT
public:
    explicit RailAgentLight(QWidget* parent = nullptr);

    void set(AgentLight light, bool animating);
    [[nodiscard]] AgentLight light() const { return m_light; }
    // True while the spinner is shown in place of the dot.
    [[nodiscard]] bool showsSpinner() const { return m_light == AgentLight::working && m_animating; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateMotion();

    AgentLight m_light = AgentLight::idle;
    bool m_animating = false;
    Spinner m_spinner;
};
