#pragma once

#include "settings/SettingsPane.h"
#include "settings/SettingsServices.h"

#include <QPointer>

#include <functional>
#include <memory>

class QWidget;
class SettingsView;

// Owns the one settings window: made on the first `show`, centred then, and kept (closing only hides
// it). The application delegate owns this holder, so the window ends before the application object.
// Main thread only.
class SettingsWindow final {
public:
    explicit SettingsWindow(SettingsServices services = SettingsServices::live());
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    // Shows the connections page of the agents panel; set by the shell.
    std::function<void()> openConnections;

    // Creates the window on first use, puts fresh content on `pane` in it and brings it to the front. A plain
    // window, transient for nothing, in the task bar and Alt-Tab: it stands in front of the app's windows, which
    // keep above the others, by keeping above only while it is the active window, and goes behind a window the
    // user clicks (a transient stays over its owner, and some window managers give it its owner's rules).
    void show(SettingsPane pane);

    // The window, null before the first `show`.
    [[nodiscard]] QWidget* window() const { return m_window.get(); }
    // The current content, null before the first `show`.
    [[nodiscard]] SettingsView* view() const;

private:
    SettingsServices m_services;
    std::unique_ptr<QWidget> m_window;
    QPointer<SettingsView> m_view;
};
