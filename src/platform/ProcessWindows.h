#pragma once

#include <QList>
#include <QMultiHash>

#include <optional>

struct xcb_connection_t;

namespace platform {

// The desktop's top-level windows by the process that shows them, and bringing one to the front.
class ProcessWindows {
public:
    ProcessWindows() = default;
    virtual ~ProcessWindows() = default;
    ProcessWindows(const ProcessWindows&) = delete;
    ProcessWindows& operator=(const ProcessWindows&) = delete;

    // The windows the window manager lists, by the process id each one names as its own; nothing when the
    // desktop cannot say (not X11, or no window manager that keeps the list).
    [[nodiscard]] virtual std::optional<QMultiHash<int, quint32>> byProcess() const = 0;
    // Asks the window manager to bring `window` to the front and give it the keyboard; false when no
    // window manager here takes such a request.
    virtual bool activate(quint32 window) const = 0;

    // The app's own desktop.
    [[nodiscard]] static const ProcessWindows& system();
};

// The same on an X11 display, through the window manager's client list (_NET_CLIENT_LIST, each window's
// _NET_WM_PID) and its activation request (_NET_ACTIVE_WINDOW, sent as a pager sends it).
class X11ProcessWindows final : public ProcessWindows {
public:
    // On `connection`, which outlives this; null: the application's own connection when it runs on X11.
    explicit X11ProcessWindows(xcb_connection_t* connection = nullptr) : m_connection(connection) {}

    [[nodiscard]] std::optional<QMultiHash<int, quint32>> byProcess() const override;
    bool activate(quint32 window) const override;

private:
    [[nodiscard]] xcb_connection_t* connection() const;

    xcb_connection_t* m_connection;
};

} // namespace platform
