#pragma once

#include "ui/Transition.h"

#include <QAbstractButton>
#include <QColor>

class QPainter;

// The look of every Skelbrune button that is not a plain system button: a rounded fill that follows
// selection, hover and press, a white highlight fading down to the middle, a small shrink while pressed
// and a dimmed look while disabled.
namespace SkelbruneButtonStyle {

// What the feedback depends on, each from 0 (off) to 1 (on) so that changes can ease.
struct State {
    double selected = 0;
    double hovered = 0;
    double pressed = 0;
    bool enabled = true;
};

// What is drawn for a state.
struct Feedback {
    QColor fill;             // behind the label, in the rounded rectangle
    double highlight = 0;    // opacity of the white at the top of the highlight
    double scale = 1;        // about the centre
    double opacity = 1;      // of the whole button

    bool operator==(const Feedback&) const = default;
};

// The feedback of `state`; with Reduce Motion the button never shrinks.
[[nodiscard]] Feedback feedback(const State& state, bool reduceMotion);
// Paints the fill and the highlight in `box` with corners of `radius`.
void paintBackground(QPainter& painter, const QRectF& box, double radius, const Feedback& feedback);

} // namespace SkelbruneButtonStyle

// A button drawn in the style above; subclasses draw the label. Clicks count anywhere in the rounded
// rectangle. Hover is ignored in fixture mode. Hover, press and selection changes ease (not with
// Reduce Motion, which FrameTicker reads). No keyboard focus unless its owner lets Tab reach it; then it is
// ringed while Tab has brought the keyboard to it.
class SkelbruneButton : public QAbstractButton {
    Q_OBJECT
public:
    SkelbruneButton(double radius, QWidget* parent = nullptr);

    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] double radius() const { return m_radius; }
    // What is drawn now.
    [[nodiscard]] SkelbruneButtonStyle::Feedback feedback() const;
    // Rings a button in a window that never holds the keyboard (the rail's), while the keys of another
    // window lead to it.
    void setKeyboardRing(bool ringed);
    [[nodiscard]] bool keyboardRing() const { return m_keyboardRing; }

protected:
    // Draws the label inside `box` (the button's rectangle, before the press scale).
    virtual void paintLabel(QPainter& painter, const QRectF& box) = 0;
    // Drawn over the style's fill, under the label; nothing by default.
    virtual void paintTile(QPainter& painter, const QRectF& box);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;

private:
    void setHovered(bool hovered);

    double m_radius;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_keyboardRing = false;
    Transition m_selection;
    Transition m_hover;
    Transition m_press;
};
