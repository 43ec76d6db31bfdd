#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace platform {

// The clock the window system stamps input events with: on X, the server's time in milliseconds, which
// wraps at 2^32. A key event carries the moment it was pressed on this clock, however late the main
// thread handles it. Main thread only.
class EventClock {
public:
    virtual ~EventClock() = default;

    // Now on that clock; none where there is none to ask (no X server). Never waits: the server's time is
    // read on by the local clock from its latest answer to a question asked before (the clock asks its
    // first as it is made), and is none while it has not answered one, where the caller goes by its own
    // clock.
    [[nodiscard]] virtual std::optional<quint32> now() = 0;

    // The clock in use: the X server's of the app's display (none off X) unless a test installed another.
    static EventClock& shared();
    // The X server's clock on `display` (DISPLAY's when empty); none when the server cannot be reached.
    [[nodiscard]] static std::unique_ptr<EventClock> server(const QString& display);
    // Tests only: installs `clock` (not owned) and returns the one it replaces; nullptr restores the X
    // server's.
    static EventClock* install(EventClock* clock);

    // Milliseconds from `since` to `until` on the wrapping clock; negative when `until` came first.
    [[nodiscard]] static qint32 elapsed(quint32 since, quint32 until) { return qint32(until - since); }
};

} // namespace platform
