#pragma once

#include <functional>

// The settings window holder. Until the settings window lands it only remembers what was asked of it.
// The application delegate creates it on first use and owns it, so it ends before the application object.
class SettingsWindow final {
public:
    SettingsWindow() = default;

    // Shows the connections page of the agents panel; set by the shell.
    std::function<void()> openConnections;

    // Creates the window on first use and brings it to the front on `pane` (0 is the first pane).
    void show(int pane) { m_lastPane = pane; }
    // The pane last asked for; -1 before the first `show`.
    [[nodiscard]] int lastPane() const { return m_lastPane; }

private:
    int m_lastPane = -1;
};
