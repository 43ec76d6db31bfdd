/*
 * Follows which modifier keys are down on an X display and hands the combined flags to a callback.
 * Opening connects, checks for XInput 2.2, selects raw key events on the root window and reads the
 * keymap; after that, a socket notifier drives the reading of events on the main thread. A raw key
 * event is looked up in a table built from the server's modifier map, then merged into the set of
 * held keys and the Caps Lock state, from which the flags are rebuilt. A mapping change rebuilds
 * the table.
 */
#include "platform/X11ModifierWatch.h"

#include "platform/ModifierFlags.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace platform {

namespace {

// Keysyms that tell which flag a modifier key stands for.
enum : quint32 {
    xkShiftL = 0xffe1,
    xkShiftR = 0xffe2,
    xkControlL = 0xffe3,
    xkControlR = 0xffe4,
    xkCapsLock = 0xffe5,
    xkMetaL = 0xffe7,
    xkMetaR = 0xffe8,
    xkAltL = 0xffe9,
    xkAltR = 0xffea,
    xkSuperL = 0xffeb,
    xkSuperR = 0xffec,
    xkHyperL = 0xffed,
    xkHyperR = 0xffee,
    xkNumLock = 0xff7f,
};

// The X protocol fixes the meaning of the first three rows of the modifier map. The other five,
// Mod1 to Mod5, vary with the layout, so their keys are told apart by keysym.
constexpr int modShift = 0;
constexpr int modLock = 1;
constexpr int modControl = 2;
constexpr int modifierCount = 8;

quint64 flagOfKeysym(quint32 keysym)
{
    switch (keysym) {
    case xkShiftL:
    case xkShiftR:
        return ModifierFlags::shift;
    case xkControlL:
    case xkControlR:
        return ModifierFlags::control;
    case xkCapsLock:
        return ModifierFlags::capsLock;
    case xkSuperL:
    case xkSuperR:
    case xkHyperL:
    case xkHyperR:
        return ModifierFlags::super;
    case xkNumLock:
        return 0;
    case xkMetaL:
    case xkMetaR:
    case xkAltL:
    case xkAltR:
    default:
        // Alt, and the level-three shift that takes Option's place on other keyboards.
        return ModifierFlags::alt;
    }
}

// Owns a reply that xcb allocated with malloc. A failed request gives a null reply, so test it
// before using the arrow; freeing null does nothing.
template <typename T>
struct Freed {
    T* reply;
    ~Freed() { std::free(reply); }
    T* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

} // namespace

std::unique_ptr<X11ModifierWatch> X11ModifierWatch::open(const QString& display, Changed changed)
{
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    // xcb_connect returns a connection object even when it fails, and that object must still be
    // disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // This reply is cached by the connection and belongs to it, so it is not freed here.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present) {
        xcb_disconnect(connection);
        return nullptr;
    }
    constexpr quint16 major = 2;
    constexpr quint16 minor = 2;
    Freed<xcb_input_xi_query_version_reply_t> version{
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, major, minor), nullptr)};
    if (!version || version->major_version < major || (version->major_version == major && version->minor_version < minor)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<X11ModifierWatch> watch(new X11ModifierWatch(connection, extension->major_opcode, std::move(changed)));
    // The watch owns the connection by now: on failure its destructor disconnects, and a second
    // disconnect here would free it twice.
    if (!watch->start()) {
        return nullptr;
    }
    return watch;
}

X11ModifierWatch::X11ModifierWatch(xcb_connection_t* connection, quint8 opcode, Changed changed)
    : m_connection(connection), m_opcode(opcode), m_changed(std::move(changed))
{
}

X11ModifierWatch::~X11ModifierWatch()
{
    // The notifier goes first, as it watches the socket that disconnecting closes.
    delete m_notifier;
    xcb_disconnect(m_connection);
}

bool X11ModifierWatch::start()
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    // The request wants the mask header followed directly by its mask words; the 1 in the header
    // is the number of 32-bit words that follow.
    struct {
        xcb_input_event_mask_t head;
        quint32 bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    xcb_generic_error_t* error =
        xcb_request_check(m_connection, xcb_input_xi_select_events_checked(m_connection, root, 1, &mask.head));
    if (error) {
        std::free(error);
        return false;
    }
    readKeymap();
    Freed<xcb_query_pointer_reply_t> pointer{
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, root), nullptr)};
    // key() only toggles this state, so it needs the real starting value. Without a reply, Caps
    // Lock is taken to be off.
    m_capsOn = pointer && (pointer->mask & XCB_MOD_MASK_LOCK);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11ModifierWatch::readEvents);
    // Events that came in with the replies above are already queued.
    QMetaObject::invokeMethod(this, &X11ModifierWatch::readEvents, Qt::QueuedConnection);
    return true;
}

void X11ModifierWatch::readKeymap()
{
    m_modifiers.clear();
    m_capsKeycode = 0;
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const int first = setup->min_keycode;
    // Both ends count: keycodes 8 to 255 make 248, which fits the request's 8-bit count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Freed<xcb_get_keyboard_mapping_reply_t> keymap{xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, static_cast<xcb_keycode_t>(first), static_cast<quint8>(count)),
        nullptr)};
    Freed<xcb_get_modifier_mapping_reply_t> modmap{
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr)};
    // The table was cleared above, so key() ignores every key until a later mapping change is read
    // successfully.
    if (!keymap || !modmap) {
        return;
    }
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(keymap.reply);
    const int perKeycode = keymap->keysyms_per_keycode;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(modmap.reply);
    const int perModifier = modmap->keycodes_per_modifier;
    for (int modifier = 0; modifier < modifierCount; ++modifier) {
        for (int k = 0; k < perModifier; ++k) {
            // The map is one flat array of rows. With 4 keycodes per modifier, slot 1 of Control
            // (row 2) is at index 2 * 4 + 1 = 9. Keycode 0 marks an unused slot.
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + k];
            if (keycode == 0) {
                continue;
            }
            quint64 flag = 0;
            if (modifier == modShift) {
                flag = ModifierFlags::shift;
            } else if (modifier == modLock) {
                flag = ModifierFlags::capsLock;
                m_capsKeycode = keycode;
            } else if (modifier == modControl) {
                flag = ModifierFlags::control;
            } else if (keycode >= first && keycode - first < count && perKeycode > 0) {
                // Only the key's first keysym counts, the one without Shift. With first = 8 and 7
                // keysyms per keycode, keycode 64 reads index 56 * 7 = 392.
                flag = flagOfKeysym(keysyms[(keycode - first) * perKeycode]);
            }
            m_modifiers.insert(keycode, flag);
        }
    }
}

void X11ModifierWatch::readEvents()
{
    // Replies waited for here (the keymap) can pull events into the connection's queue without the
    // socket signalling again, so the loop runs until the queue is empty.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit only marks an event another client sent, so it is masked off before
        // comparing types.
        const int type = event->response_type & ~0x80;
        if (type == XCB_MAPPING_NOTIFY) {
            // A new keyboard layout (or another keyboard) may move the modifiers to other keys.
            readKeymap();
        } else if (type == XCB_GE_GENERIC) {
            const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
            if (raw->extension == m_opcode
                && (raw->event_type == XCB_INPUT_RAW_KEY_PRESS || raw->event_type == XCB_INPUT_RAW_KEY_RELEASE)) {
                key(raw->detail, raw->event_type == XCB_INPUT_RAW_KEY_PRESS);
            }
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        // The socket of a broken connection can stay readable, which would wake the event loop
        // over and over.
        m_notifier->setEnabled(false);
    }
}

void X11ModifierWatch::key(quint32 keycode, bool pressed)
{
    const auto modifier = m_modifiers.constFind(keycode);
    if (modifier == m_modifiers.constEnd()) {
        return;
    }
    if (keycode == m_capsKeycode) {
        if (pressed) {
            m_capsOn = !m_capsOn;
        }
    } else if (pressed) {
        m_held.insert(keycode, *modifier);
    } else if (!m_held.remove(keycode)) {
        // A key let go that was not down changes nothing. The server still reports it (xdotool lets a modifier
        // go twice), and taken for a change it ended a double tap half way.
        return;
    }
    // Rebuilt from all held keys rather than by clearing one flag: with both Shift keys down,
    // letting one go leaves the other's entry, so shift stays set.
    quint64 flags = m_capsOn ? ModifierFlags::capsLock : 0;
    for (const quint64 flag : std::as_const(m_held)) {
        flags |= flag;
    }
    // The Caps Lock key itself changes the state even as it toggles off.
    if (keycode == m_capsKeycode) {
        flags |= ModifierFlags::capsLock;
    }
    // Runs inside the loop of readEvents, which goes on using this object, so the callback must
    // not destroy the watch.
    m_changed(flags);
}

} // namespace platform
