#pragma once

#include "settings/SettingsServices.h"

#include <QWidget>

class QLabel;
class SettingsSwitch;

// The General pane: launch at login, the ⌃⌃ shortcut, hover and notch lights (Linux has no Dock to show
// Skelbrune in).
// Its state (the autostart status, the shortcut note) is read again each time a pane is built.
class GeneralSettings final : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettings(const SettingsServices& services, QWidget* parent = nullptr);

    [[nodiscard]] SettingsSwitch* launchAtLogin() const { return m_launch; }
    [[nodiscard]] SettingsSwitch* doubleOption() const { return m_shortcut; }
    [[nodiscard]] QLabel* loginProblem() const { return m_loginProblem; }
    [[nodiscard]] QLabel* shortcutNote() const { return m_shortcutNote; }

private:
    void setLaunchAtLogin(bool on);
    void shortcutChanged(bool on);
    void showShortcutNote();

    const SettingsServices& m_services;
    SettingsSwitch* m_launch;
    QLabel* m_loginProblem;
    SettingsSwitch* m_shortcut;
    QLabel* m_shortcutNote;
};
