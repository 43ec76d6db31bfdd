#pragma once

#include <QRectF>
#include <QWidget>

#include <memory>

namespace platform {
class WindowSystem;
}

// Whether an edge window takes the pointer: every edge window of a fixture launch ignores it for good.
enum class MouseInput { accepted, ignored };

// What an edge window does with the keyboard, which decides the kind of window it is to the window manager.
enum class EdgeKind {
    // The notch and the rail: never take the keyboard, and stand exactly where the app puts them, at the
    // screen's last column. No window manager manages them (override-redirect): none hides them while
    // another application is active (KWin does so to utility windows), moves them into the screen (xfwm4),
    // or puts them under a full-screen window (Mutter, to docks); each showing puts them in front of every
    // managed window, and under other programs' unmanaged windows (a screen locker, a menu).
    fixed,
    // The agents panel and the conversation window: take typing on a click, which no window manager gives an
    // unmanaged window or a dock. Managed utility windows transient for nothing (KWin hides a utility window
    // transient for the application's hidden leader while another application is active), above the others,
    // on every workspace and out of the task bar and the pager, each asked for explicitly.
    focusable,
};

// One of the floating edge windows (notch, rail, agents panel, conversation window): a frameless,
// always-on-top window with a transparent background and no shadow, on every workspace, that shows
// without taking the keyboard. Its frame lives in edge coordinates and is placed through the window
// system; a focusable one may become the key window when the user clicks into it.
class UtilityPanel final : public QWidget {
    Q_OBJECT
public:
    // A window of `kind` and `size` at the origin; `input` ignored makes it ignore the mouse for its whole life.
    UtilityPanel(platform::WindowSystem& windows, QSizeF size, MouseInput input, EdgeKind kind);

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
    // Takes the keyboard and comes to the front; a focusable window comes to the front again each time it is
    // activated.
    void makeKeyAndOrderFront();
    void orderOut();
    [[nodiscard]] bool isOnScreen() const { return isVisible(); }
    [[nodiscard]] bool isKeyWindow() const;

    [[nodiscard]] double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);

    // Lets the pointer pass through (true) or reach the window (false); fixture windows always ignore it.
    void setIgnoresMouseEvents(bool ignores);
    [[nodiscard]] bool ignoresMouseEvents() const { return m_ignoresMouse || m_input == MouseInput::ignored; }

protected:
    bool event(QEvent* event) override;

private:
    void applyMouseInput();

    platform::WindowSystem& m_windows;
    MouseInput m_input;
    EdgeKind m_kind;
    QWidget* m_content = nullptr;
    QRectF m_frame;
    double m_alpha = 1.0;
    bool m_ignoresMouse = false;
};
