#pragma once

#include "model/AgentLight.h"
#include "ui/FrameTicker.h"
#include "ui/Spinner.h"
#include "ui/Transition.h"

#include <QDateTime>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>

namespace platform {
class X11Sprites;
}

class SkelbruneModel;
class Updates;

// The notch at the screen edge: a blue dot while an update waits, up to six agent lights and "+n" for
// the rest (no lights while "settings.notchLights" is off), a breathing highlight while the tour points
// at it. A click inside its shape calls `open`. It steps aside (shrinks, slides right, fades) while the
// rail is out. Always dark.
class EdgeNotchView final : public QWidget {
    Q_OBJECT
public:
    EdgeNotchView(SkelbruneModel& model, std::function<void()> open, Updates& updates, QWidget* parent = nullptr);
    ~EdgeNotchView() override;

    // The notch's height for `lights` lights (0 while they are off) and a waiting update; the shell's
    // window follows the same rule.
    [[nodiscard]] static double heightFor(int lights, bool updatePending);
    // The shape: a rectangle whose leading corners are rounded and whose trailing ones are square.
    [[nodiscard]] static QPainterPath shape(const QRectF& box);

    // The lights shown now, in order (needs-you first); empty while the preference is off.
    [[nodiscard]] QList<AgentLight> lights() const;
    // "+n" under the sixth light, or empty.
    [[nodiscard]] QString countText() const;
    [[nodiscard]] bool showsUpdateDot() const;
    [[nodiscard]] bool showsBeacon() const;
    // The stack's item boxes, top to bottom: the update dot, then the capsule or each light's frame.
    [[nodiscard]] QList<QRectF> itemBoxes() const;
    // How far the notch has stepped aside now: 0 in place, 1 away (briefly past either end as it springs).
    [[nodiscard]] double awayProgress() const { return m_away.value(); }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void followAway();
    void updateMotion();
    // Lights, item boxes and outline are kept from the last change, so a spinner step paints only.
    void layoutItems();
    [[nodiscard]] bool animating() const;
    [[nodiscard]] double ringPhase() const;
    [[nodiscard]] double beaconOn() const;
    void paintGlass(QPainter& painter, const QPainterPath& outline) const;
    void paintLight(QPainter& painter, const QRectF& frame, AgentLight light, int step) const;
    void paintBeacon(QPainter& painter, const QRectF& box) const;
    void paintLights(QPainter& painter, int step) const;
    // While the notch stands still with spinners turning, the X server turns them: each spinner is a sprite
    // holding every step of its place, stepped from a thread of its own, so a step costs no repaint and no
    // turn of the event loop. The widget's own spinner rests meanwhile and carries on from the sprite's step.
    [[nodiscard]] bool spritesFit() const;
    void syncSprites();
    void buildSprites();
    void hideSprites();
    [[nodiscard]] QPixmap lightsLayer(qreal ratio) const;
    [[nodiscard]] QPixmap stillLayer(qreal ratio) const;

    SkelbruneModel& m_model;
    std::function<void()> m_open;
    Updates& m_updates;
    Transition m_away;
    Transition m_lightsIn{1};  // how far the shown lights have come in since they changed
    QPixmap m_leaving;         // the lights before that change, fading out
    bool m_built = false;
    Spinner m_spinner;
    bool m_spinning = false;  // a working light shows and the notch is in place, whoever turns the spinner
    FrameTicker::Subscription m_motion = 0;
    QDateTime m_ringStart;
    QDateTime m_beaconStart;
    bool m_ringRunning = false;
    bool m_beaconShown = false;
    QList<AgentLight> m_shown;
    bool m_updateDotShown = false;
    QList<QRectF> m_boxes;
    QString m_count;
    QPainterPath m_outline;
    QPixmap m_still;
    QRectF m_spinnerArea;  // the working lights' frames, with a pixel around them
    std::unique_ptr<platform::X11Sprites> m_sprites;
    bool m_spritesTried = false;  // there are none off X11
    bool m_spritesBuilt = false;  // for the lights and size shown now
    WId m_spritesParent = 0;
};
