#pragma once

#include <functional>

// The double-tap Control shortcut. Until the global key watch lands, `update` only counts how often
// it was armed; `fire` is never called by a key.
class DoubleOptionShortcut final {
public:
    // Called on a double tap; set by the shell.
    std::function<void()> fire = [] {};

    // Re-arms the shortcut from the preference "settings.doubleOptionOpens".
    void update() { ++m_updates; }
    [[nodiscard]] int updates() const { return m_updates; }

private:
    int m_updates = 0;
};
