#include "platform/X11Sprites.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// The layout of one pixel of `depth` on the server, when it is one a QImage can hand over as it is:
// 32 bits a pixel in the client's byte order.
std::optional<QImage::Format> imageFormat(xcb_connection_t* connection, quint8 depth)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian) {
        return std::nullopt;
    }
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == depth && it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32) {
            if (depth == 32) {
                return QImage::Format_ARGB32_Premultiplied;
            }
            if (depth == 24) {
                return QImage::Format_RGB32;
            }
        }
    }
    return std::nullopt;
}

// Puts frame `frame` on each sprite: a new background and a clear to show it (mapping shows it by itself).
void sendFrame(xcb_connection_t* connection, const QList<X11Sprites::Sprite>& sprites, int frame, bool mapped)
{
    for (const X11Sprites::Sprite& sprite : sprites) {
        if (sprite.window == 0 || sprite.pixmaps.isEmpty()) {
            continue;
        }
        const qsizetype count = sprite.pixmaps.size();
        const quint32 pixmap = sprite.pixmaps[((frame % count) + count) % count];
        xcb_change_window_attributes(connection, sprite.window, XCB_CW_BACK_PIXMAP, &pixmap);
        if (mapped) {
            xcb_clear_area(connection, 0, sprite.window, 0, 0, 0, 0);
        } else {
            xcb_map_window(connection, sprite.window);
        }
    }
    xcb_flush(connection);
}

} // namespace

// A playing animation: what the player thread steps, read by it and the owner under the player's lock.
struct X11Sprites::Reel {
    using Time = std::chrono::steady_clock::time_point;

    xcb_connection_t* connection;
    QList<Sprite> sprites;
    int first;
    Time start;
    std::chrono::nanoseconds period;
    qint64 steps = 0;  // taken since the start
    int shown;
};

namespace {

// The one thread that steps every playing animation, asleep while none plays. It sends on the owners'
// connection (libxcb is thread-safe), and only under its lock, so once an owner has taken its reel back
// no step of it can follow the owner's own requests.
class Player {
public:
    static Player& shared()
    {
        static Player player;
        return player;
    }

    ~Player()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
            m_reels.clear();
        }
        m_wake.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    void add(X11Sprites::Reel* reel)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_reels.push_back(reel);
            if (!m_thread.joinable()) {
                m_thread = std::thread([this] { run(); });
            }
        }
        m_wake.notify_all();
    }

    // Takes `reel` back; returns the frame it showed last.
    int remove(X11Sprites::Reel* reel)
    {
        const std::lock_guard lock(m_mutex);
        std::erase(m_reels, reel);
        return reel->shown;
    }

    int shown(const X11Sprites::Reel* reel)
    {
        const std::lock_guard lock(m_mutex);
        return reel->shown;
    }

private:
    Player() = default;

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (m_reels.empty()) {
                m_wake.wait(lock);
                continue;
            }
            const auto next = [](const X11Sprites::Reel* reel) {
                return reel->start + reel->period * (reel->steps + 1);
            };
            auto due = next(m_reels.front());
            for (const X11Sprites::Reel* reel : m_reels) {
                due = std::min(due, next(reel));
            }
            // Woken early only by a change to the reels: look again.
            if (m_wake.wait_until(lock, due) == std::cv_status::no_timeout) {
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            for (X11Sprites::Reel* reel : m_reels) {
                if (next(reel) > now) {
                    continue;
                }
                // Late wakes skip to the frame of now rather than running behind.
                reel->steps = (now - reel->start) / reel->period;
                const qsizetype cycle = frameCount(*reel);
                const int frame = int(((reel->first + reel->steps) % cycle + cycle) % cycle);
                if (frame != reel->shown) {
                    reel->shown = frame;
                    sendFrame(reel->connection, reel->sprites, frame, true);
                }
            }
        }
    }

    // Frames repeat with this cycle: the most any sprite has (each shows the step modulo its own count).
    static qsizetype frameCount(const X11Sprites::Reel& reel)
    {
        qsizetype most = 1;
        for (const X11Sprites::Sprite& sprite : reel.sprites) {
            most = std::max(most, sprite.pixmaps.size());
        }
        return most;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<X11Sprites::Reel*> m_reels;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<X11Sprites> X11Sprites::over(QWindow& window)
{
    const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return nullptr;
    }
    return over(x11->connection(), quint32(window.winId()));
}

std::unique_ptr<X11Sprites> X11Sprites::over(xcb_connection_t* connection, quint32 window)
{
    if (connection == nullptr || window == 0 || xcb_connection_has_error(connection) != 0) {
        return nullptr;
    }
    // The sprites must let the pointer through to the parent (input shapes, SHAPE 1.1): a window the
    // pointer could enter would take the parent's enter, leave and hover events away over its area.
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
    if (shape == nullptr || shape->present == 0) {
        return nullptr;
    }
    const std::unique_ptr<xcb_shape_query_version_reply_t, FreeReply> shapeVersion(
        xcb_shape_query_version_reply(connection, xcb_shape_query_version(connection), nullptr));
    if (!shapeVersion || (shapeVersion->major_version == 1 && shapeVersion->minor_version < 1)
        || shapeVersion->major_version < 1) {
        return nullptr;
    }
    // Two more round trips, once: the sprites must match the parent's depth, visual and colour map.
    const auto geometryCookie = xcb_get_geometry(connection, window);
    const auto attributesCookie = xcb_get_window_attributes(connection, window);
    const std::unique_ptr<xcb_get_geometry_reply_t, FreeReply> geometry(
        xcb_get_geometry_reply(connection, geometryCookie, nullptr));
    const std::unique_ptr<xcb_get_window_attributes_reply_t, FreeReply> attributes(
        xcb_get_window_attributes_reply(connection, attributesCookie, nullptr));
    if (!geometry || !attributes || !imageFormat(connection, geometry->depth)) {
        return nullptr;
    }
    return std::unique_ptr<X11Sprites>(
        new X11Sprites(connection, window, geometry->depth, attributes->visual, attributes->colormap));
}

X11Sprites::X11Sprites(xcb_connection_t* connection, quint32 parent, quint8 depth, quint32 visual, quint32 colormap)
    : m_connection(connection), m_parent(parent), m_depth(depth), m_visual(visual), m_colormap(colormap)
{
}

X11Sprites::~X11Sprites()
{
    stop();
    release();
    if (m_gc != 0) {
        xcb_free_gc(m_connection, m_gc);
    }
    xcb_flush(m_connection);
}

void X11Sprites::stop()
{
    if (m_reel) {
        m_frame = Player::shared().remove(m_reel.get());
        m_reel.reset();
    }
}

void X11Sprites::release()
{
    stop();
    for (const Sprite& sprite : std::as_const(m_sprites)) {
        if (sprite.window != 0) {
            xcb_destroy_window(m_connection, sprite.window);
        }
        for (const quint32 pixmap : sprite.pixmaps) {
            xcb_free_pixmap(m_connection, pixmap);
        }
    }
    m_sprites.clear();
    m_shown = false;
}

void X11Sprites::forgetWindows()
{
    stop();
    for (Sprite& sprite : m_sprites) {
        sprite.window = 0;
    }
    m_shown = false;
}

void X11Sprites::setSprites(const QList<QPoint>& places, const QList<QList<QImage>>& frames)
{
    release();
    const QImage::Format format = *imageFormat(m_connection, m_depth);
    // A frame goes up in one request; the biggest one the server takes, less the request's own header.
    const quint64 largest = quint64(xcb_get_maximum_request_length(m_connection)) * 4 - 64;
    for (qsizetype k = 0; k < std::min(places.size(), frames.size()); ++k) {
        if (frames[k].isEmpty()) {
            continue;
        }
        const QSize size = frames[k].first().size();
        if (size.isEmpty() || quint64(size.width()) * quint64(size.height()) * 4 > largest) {
            continue;
        }
        Sprite sprite;
        for (const QImage& frame : frames[k]) {
            const QImage pixels = frame.size() == size ? frame.convertToFormat(format)
                                                       : frame.scaled(size).convertToFormat(format);
            const quint32 pixmap = xcb_generate_id(m_connection);
            xcb_create_pixmap(m_connection, m_depth, pixmap, m_parent, quint16(size.width()), quint16(size.height()));
            if (m_gc == 0) {
                m_gc = xcb_generate_id(m_connection);
                xcb_create_gc(m_connection, m_gc, pixmap, 0, nullptr);
            }
            // Rows of 32-bit pixels need no padding, so the image's bytes go as they are.
            xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, m_gc, quint16(size.width()),
                          quint16(size.height()), 0, 0, 0, m_depth, quint32(size.width() * size.height() * 4),
                          pixels.constBits());
            sprite.pixmaps.append(pixmap);
        }
        sprite.window = xcb_generate_id(m_connection);
        const quint32 values[] = {sprite.pixmaps.first(), 0, m_colormap};
        xcb_create_window(m_connection, m_depth, sprite.window, m_parent, qint16(places[k].x()), qint16(places[k].y()),
                          quint16(size.width()), quint16(size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
        xcb_shape_rectangles(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             sprite.window, 0, 0, 0, nullptr);
        m_sprites.append(sprite);
    }
    xcb_flush(m_connection);
}

void X11Sprites::show(int frame)
{
    stop();
    m_frame = frame;
    if (m_sprites.isEmpty()) {
        return;
    }
    sendFrame(m_connection, m_sprites, frame, m_shown);
    m_shown = true;
}

void X11Sprites::play(int frame, std::chrono::nanoseconds period)
{
    show(frame);
    if (m_sprites.isEmpty() || period <= std::chrono::nanoseconds::zero()) {
        return;
    }
    m_reel.reset(new Reel{m_connection, m_sprites, frame, std::chrono::steady_clock::now(), period, 0, frame});
    Player::shared().add(m_reel.get());
}

int X11Sprites::frame() const { return m_reel ? Player::shared().shown(m_reel.get()) : m_frame; }

void X11Sprites::hide()
{
    stop();
    if (!m_shown) {
        return;
    }
    for (const Sprite& sprite : std::as_const(m_sprites)) {
        if (sprite.window != 0) {
            xcb_unmap_window(m_connection, sprite.window);
        }
    }
    m_shown = false;
    xcb_flush(m_connection);
}

} // namespace platform
