/*
 * Starts an Xvfb server for a test and sends key events to an X display through XTEST. The
 * server's constructor blocks until the display number arrives, and the name made from it has the
 * form that the keyboard's constructor connects to. Key events are flushed one by one without
 * waiting for their effect; sync() does the waiting.
 */
#include "support/PrivateDisplay.h"

#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

PrivateDisplay::PrivateDisplay()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        return;
    }
    // The server picks a free display and writes its number on standard output.
    m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("640x480x24")});
    // A server that exits ends the wait early, so a failed start does not use up the 60 seconds.
    const bool answered = QTest::qWaitFor(
        [this] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; }, 60000);
    if (answered && m_server.canReadLine()) {
        // A line "99\n" becomes ":99".
        m_name = QLatin1Char(':') + QString::fromLatin1(m_server.readLine()).trimmed();
    }
}

PrivateDisplay::~PrivateDisplay()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
}

FakeKeyboard::FakeKeyboard(const QString& display) : m_connection(xcb_connect(display.toLatin1().constData(), nullptr))
{
    xcb_get_modifier_mapping_reply_t* map =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (map) {
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(map);
        const int perModifier = map->keycodes_per_modifier;
        constexpr int shiftIndex = 0;
        constexpr int controlIndex = 2;
        // The reply is one flat array, perModifier slots for each modifier, in the order Shift,
        // Lock, Control and so on. With 4 slots, Shift starts at 0 and Control at 8.
        shift = keycodes[shiftIndex * perModifier];
        control = keycodes[controlIndex * perModifier];
        std::free(map);
    }
}

FakeKeyboard::~FakeKeyboard() { xcb_disconnect(m_connection); }

void FakeKeyboard::press(std::uint8_t keycode) { send(XCB_KEY_PRESS, keycode); }

void FakeKeyboard::release(std::uint8_t keycode) { send(XCB_KEY_RELEASE, keycode); }

void FakeKeyboard::tap(std::uint8_t keycode)
{
    press(keycode);
    release(keycode);
}

// The server handles a connection's requests in order, so this reply comes after the earlier key
// events were handled.
void FakeKeyboard::sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

void FakeKeyboard::send(std::uint8_t type, std::uint8_t keycode)
{
    xcb_test_fake_input(m_connection, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(m_connection);
}
