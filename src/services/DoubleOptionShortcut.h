#pragma once

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The double-tap Control shortcut: Control pressed alone and released twice, the releases less than
// 0.4 s apart, calls `fire`. Armed only while "settings.doubleOptionOpens" is on. Two monitors feed
// `handle`: the application's own key events while a Skelbrune window is active, and the X11 display's
// modifier keys while none is (never both, or each tap would undo itself). Main thread only.
class DoubleOptionShortcut final {
public:
    // An installed monitor; removing it is destroying it.
    class Monitor {
    public:
        virtual ~Monitor() = default;
    };
    // Installs a monitor that calls the handler with the modifier flags after each change; nothing
    // when this kind of monitor is not available.
    using Install = std::function<std::unique_ptr<Monitor>(std::function<void(quint64 flags)> handler)>;

    struct Monitors {
        Install global;
        Install local;
    };

    // The app's monitors: the X11 watch (none on Wayland or without XInput 2) and an application
    // event filter.
    DoubleOptionShortcut();
    explicit DoubleOptionShortcut(Monitors monitors);
    ~DoubleOptionShortcut();
    DoubleOptionShortcut(const DoubleOptionShortcut&) = delete;
    DoubleOptionShortcut& operator=(const DoubleOptionShortcut&) = delete;

    // Called on a double tap; set by the shell.
    std::function<void()> fire = [] {};

    // Removes every monitor, then installs both when "settings.doubleOptionOpens" is on.
    void update();
    // One modifier change with the flags after it (platform::ModifierFlags bits).
    void handle(quint64 flags);

    [[nodiscard]] std::size_t monitorCount() const { return m_monitors.size(); }
    // Whether taps are seen outside Skelbrune's own windows on this desktop (an X11 session with
    // XInput 2); asked by the settings and the tour.
    [[nodiscard]] static bool globalWatchAvailable();

private:
    Monitors m_installers;
    std::vector<std::unique_ptr<Monitor>> m_monitors;
    std::optional<QDateTime> m_lastTap;
    bool m_optionDown = false;
};
