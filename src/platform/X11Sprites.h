#pragma once

#include <QImage>
#include <QList>
#include <QPoint>

#include <chrono>
#include <memory>

class QWindow;
struct xcb_connection_t;

namespace platform {

// Small pictures that the X server shows by itself, each in a child window of one of our windows, with all
// of its frames held on the server. Showing another frame is two requests and no painting on our side: for
// an animation that runs all day, where a repaint through the toolkit costs a paint, an image upload and a
// round trip to the server on every step. The sprites take the parent's depth and visual, so a frame must
// hold the finished pixels of its place (background included). The pointer passes through them: the
// parent gets its events, enter and leave included, as if the sprites were not there. Main thread only (a
// playing animation steps on a thread of the sprites' own).
class X11Sprites final {
public:
    // Over the native window of `window` (created when it has none yet); nothing when the app does not run
    // on X11 or the server lacks input shapes.
    [[nodiscard]] static std::unique_ptr<X11Sprites> over(QWindow& window);
    // Over `window` on `connection`, which must outlive the sprites.
    [[nodiscard]] static std::unique_ptr<X11Sprites> over(xcb_connection_t* connection, quint32 window);
    ~X11Sprites();
    X11Sprites(const X11Sprites&) = delete;
    X11Sprites& operator=(const X11Sprites&) = delete;

    // Replaces the sprites (hiding them): sprite k sits with its top-left corner at `places[k]` in the
    // parent, in device pixels, and can show each of `frames[k]` (all of one size, in device pixels).
    // Sprites without frames are left out.
    void setSprites(const QList<QPoint>& places, const QList<QList<QImage>>& frames);
    // Shows frame `frame` (modulo each sprite's count) on every sprite, mapping them when hidden.
    void show(int frame);
    // Shows frame `frame`, then the next one every `period`, until show, hide or setSprites. The steps are
    // sent from a thread that does nothing else, so an animation that runs all day never wakes the
    // toolkit's event loop.
    void play(int frame, std::chrono::nanoseconds period);
    void hide();
    // The frame shown last; while playing, the one reached so far.
    [[nodiscard]] int frame() const;
    // The parent's native window was destroyed, and the sprites' windows with it: only the frames are
    // left to free.
    void forgetWindows();
    [[nodiscard]] bool isShown() const { return m_shown; }
    [[nodiscard]] qsizetype count() const { return m_sprites.size(); }

    struct Sprite {
        quint32 window = 0;
        QList<quint32> pixmaps;
    };
    struct Reel;

private:

    X11Sprites(xcb_connection_t* connection, quint32 parent, quint8 depth, quint32 visual, quint32 colormap);
    void release();
    void stop();

    xcb_connection_t* m_connection;
    quint32 m_parent;
    quint8 m_depth;
    quint32 m_visual;
    quint32 m_colormap;
    quint32 m_gc = 0;
    QList<Sprite> m_sprites;
    bool m_shown = false;
    int m_frame = 0;
    std::unique_ptr<Reel> m_reel;  // while playing
};

} // namespace platform
