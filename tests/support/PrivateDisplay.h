#pragma once

#include <QProcess>
#include <QString>

#include <cstdint>
#include <cstdlib>

struct xcb_connection_t;

// Frees a reply from xcb (which allocates it with malloc) held in a std::unique_ptr.
struct XcbFree {
    void operator()(void* reply) const { std::free(reply); }
};

// A private X server (Xvfb) on a display of its own, started by the test and ended with it.
class PrivateDisplay final {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":<n>", or empty when Xvfb is missing or did not start (the test skips then).
    [[nodiscard]] const QString& name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

// Key presses made through XTEST on a display, as a keyboard would make them.
class FakeKeyboard final {
public:
    explicit FakeKeyboard(const QString& display);
    ~FakeKeyboard();
    FakeKeyboard(const FakeKeyboard&) = delete;
    FakeKeyboard& operator=(const FakeKeyboard&) = delete;

    void press(std::uint8_t keycode);
    void release(std::uint8_t keycode);
    void tap(std::uint8_t keycode);
    // Returns once the server has handled everything sent.
    void sync();

    // The first keycodes of the Shift and Control modifiers.
    std::uint8_t shift = 0;
    std::uint8_t control = 0;
    // "a" on the server's default map: no modifier.
    static constexpr std::uint8_t letter = 38;

private:
    void send(std::uint8_t type, std::uint8_t keycode);

    xcb_connection_t* m_connection;
};
