#pragma once

#include <QRectF>
#include <QWidget>

#include <memory>

namespace platform {
class WindowSystem;
}

// Whether an edge window takes the pointer: every edge window of a fixture launch ignores it for good.
enum class MouseInput { accepted, ignored };

// One of the floating edge windows (notch, rail, agents panel, conversation window): a frameless,
// always-on-top tool window with a transparent background and no shadow, on every workspace, that
// shows without taking the keyboard. Its frame lives in edge coordinates and is placed through the
// window system; it may still become the key window when the user clicks into it.
class UtilityPanel final : public QWidget {
    Q_OBJECT
public:
    // A window of `size` at the origin; `input` ignored makes it ignore the mouse for its whole life.
    UtilityPanel(platform::WindowSystem& windows, QSizeF size, MouseInput input, QWidget* parent = nullptr);

    // Puts `content` in the window, filling it; the window owns it.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return m_content; }

    // The frame in edge coordinates, as last set.
    [[nodiscard]] const QRectF& frame() const { return m_frame; }
    // Applies `frame` when it differs from the current one, then redraws.
    void setFrame(const QRectF& frame);
    void setFrameOrigin(const QPointF& origin);

    // On screen, in front, without taking the keyboard and without activating the application.
    void orderFrontRegardless();
    // Takes the keyboard and comes to the front.
    void makeKeyAndOrderFront();
    void orderOut();
    [[nodiscard]] bool isOnScreen() const { return isVisible(); }
    [[nodiscard]] bool isKeyWindow() const;

    [[nodiscard]] double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);

    // For a window fixed at the edge (the rail, the notch): it never takes the keyboard, so the window
    // manager does not hand it the keyboard when another window closes, and a sheet's window stands clear of
    // it rather than over it, since it cannot move out of the way.
    void standFixed();

    // Lets the pointer pass through (true) or reach the window (false); fixture windows always ignore it.
    void setIgnoresMouseEvents(bool ignores);
    [[nodiscard]] bool ignoresMouseEvents() const { return m_ignoresMouse || m_input == MouseInput::ignored; }

private:
    void applyMouseInput();

    platform::WindowSystem& m_windows;
    MouseInput m_input;
    QWidget* m_content = nullptr;
    QRectF m_frame;
    double m_alpha = 1.0;
    bool m_ignoresMouse = false;
};
