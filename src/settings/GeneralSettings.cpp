/*
 * Builds a two-section form of switches and keeps two notes in step with what the desktop reports.
 * The launch switch has no stored preference behind it: its state is read from the platform when
 * the pane is built and again after a click. The other switches are bound to the shared
 * preferences store, and a click on the shortcut switch also goes out through service callbacks,
 * which may be unset.
 */
#include "settings/GeneralSettings.h"

#include "platform/LaunchAtLogin.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"
#include "settings/SettingsForm.h"
#include "ui/SettingsSwitch.h"

#include <QLabel>
#include <QVBoxLayout>

// `services` is kept by reference and read again on clicks, so it must outlive the pane.
GeneralSettings::GeneralSettings(const SettingsServices& services, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    PreferencesStore& store = SkelbrunePreferences::shared();
    auto* form = new SettingsForm;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);

    SettingsSection* system = form->addSection();
    m_launch = system->addSwitch(QStringLiteral("Launch at login"));
    m_launch->setChecked(platform::LaunchAtLogin::isEnabled());
    connect(m_launch, &SettingsSwitch::clicked, this, &GeneralSettings::setLaunchAtLogin);
    m_loginProblem = system->addNote();
    // Linux has no Dock, so there is no switch to show Skelbrune in one; its stored setting stays as it is.

    SettingsSection* panels = form->addSection();
    m_shortcut = panels->addSwitch(QStringLiteral("Open Agents with ⌃⌃"));
    m_shortcut->bind(store, PreferenceKeys::doubleOptionOpens);
    connect(m_shortcut, &SettingsSwitch::clicked, this, &GeneralSettings::shortcutChanged);
    panels->addSwitch(QStringLiteral("Open panels on hover"))->bind(store, PreferenceKeys::openOnHover);
    panels->addSwitch(QStringLiteral("Show agent lights on the notch"))
        ->bind(store, PreferenceKeys::notchLights);
    panels->addFooter(QStringLiteral("Double-tap Control anywhere to open Agents. With hover off, the rail still "
                                     "appears at the edge, and pages open when you click."));
    m_shortcutNote = panels->addFooter(QStringLiteral("⌃⌃ works only in Skelbrune's own windows: this desktop "
                                                      "doesn't let apps watch keys everywhere."),
                                       true);
    // Runs after the bind and the footer are in place, because it reads the switch's state and
    // sets the note's visibility.
    showShortcutNote();
}

void GeneralSettings::setLaunchAtLogin(bool on)
{
    const Status changed = platform::LaunchAtLogin::setEnabled(on, m_services.program ? m_services.program() : QString());
    if (changed) {
        SettingsSection::setNote(*m_loginProblem, {});
    } else {
        SettingsSection::setNote(*m_loginProblem, changed.error(), QStringLiteral("Couldn't change this: "));
    }
    // Reads the real state back instead of keeping `on`: if a click turned the switch on but
    // isEnabled() still says false, the switch returns to off while the note gives the reason.
    m_launch->setChecked(platform::LaunchAtLogin::isEnabled());
}

void GeneralSettings::shortcutChanged(bool on)
{
    if (m_services.capture) {
        m_services.capture(QStringLiteral("setting_changed"),
                           QJsonObject{{QStringLiteral("setting"), QStringLiteral("double_option")},
                                       {QStringLiteral("on"), on}});
    }
    showShortcutNote();
    if (m_services.postShortcutChanged) {
        m_services.postShortcutChanged();
    }
}

void GeneralSettings::showShortcutNote()
{
    // An unset callback counts as no global shortcut. With the switch on and `global` false the
    // note shows; with the switch off it stays hidden either way.
    const bool global = m_services.globalShortcut && m_services.globalShortcut();
    m_shortcutNote->setVisible(m_shortcut->isChecked() && !global);
}
