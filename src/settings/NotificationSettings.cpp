/*
 * Builds a sounds section and a banners section whose switches are bound to the shared preferences
 * store. The preview buttons and the permission request go through callbacks in the services
 * object, which are checked for being set at the moment of the click. The banners' footer text is
 * chosen while building, from whether a notification service is reported.
 */
#include "settings/NotificationSettings.h"

#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsTheme.h"
#include "ui/CircleIconButton.h"
#include "ui/OverlayStyle.h"
#include "ui/SettingsSwitch.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A switch row with a preview button after the switch.
QWidget* soundRow(const QString& title, SettingsSwitch*& toggle, QWidget*& preview, std::function<void()> play)
{
    // Hands the switch and the button back through `toggle` and `preview`, which are overwritten,
    // so callers may pass null pointers. The row has no parent until the caller adds it to a
    // section, and the switch is left unbound.
    auto* row = new QWidget;
    row->setMinimumHeight(int(SettingsTheme::form.row.height));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(int(SettingsTheme::form.row.paddingX), int(SettingsTheme::form.row.paddingY),
                               int(SettingsTheme::form.row.paddingX), int(SettingsTheme::form.row.paddingY));
    layout->addWidget(
        TextLabel::plain(title, OverlayStyle::system(SettingsTheme::form.rowSize), SettingsTheme::form.text.color()));
    layout->addStretch(1);
    toggle = new SettingsSwitch;
    // The title is a separate label, so the switch needs the name itself for assistive technology
    // to announce it.
    toggle->setAccessibleName(title);
    layout->addWidget(toggle);
    preview = new CircleIconButton(QStringLiteral("play.circle"), QStringLiteral("Preview this sound"), std::move(play));
    layout->addWidget(preview);
    return row;
}

} // namespace

NotificationSettings::NotificationSettings(const SettingsServices& services, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    PreferencesStore& store = SkelbrunePreferences::shared();
    auto* form = new SettingsForm;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    // Takes a sound kind and returns the click handler for it. The handler copies `kind`, which is
    // gone once play() returns, and looks up previewSound at click time.
    auto play = [this](AgentSounds::Kind kind) {
        return [this, kind] {
            if (m_services.previewSound) {
                m_services.previewSound(kind);
            }
        };
    };

    SettingsSection* sounds = form->addSection(QStringLiteral("Sounds"));
    SettingsSwitch* soundNeedsYou = nullptr;
    sounds->addRow(soundRow(QStringLiteral("When an agent finishes"), m_soundFinished, m_previewFinished,
                            play(AgentSounds::Kind::finished)));
    sounds->addRow(soundRow(QStringLiteral("When an agent needs you"), soundNeedsYou, m_previewNeedsYou,
                            play(AgentSounds::Kind::needsYou)));
    // Binding has to wait for soundRow(): until it has run, both pointers are null.
    m_soundFinished->bind(store, PreferenceKeys::soundFinished);
    soundNeedsYou->bind(store, PreferenceKeys::soundNeedsYou);
    sounds->addFooter(QStringLiteral("Skelbrune's own deep pop when an agent finishes, and a lower one when it needs "
                                     "you. Several at once give a single pop."));

    SettingsSection* banners = form->addSection(QStringLiteral("Banners"));
    m_bannerNeedsYou = banners->addSwitch(QStringLiteral("When an agent needs you"));
    m_bannerNeedsYou->bind(store, PreferenceKeys::notifyNeedsYou);
    m_bannerDone = banners->addSwitch(QStringLiteral("When an agent finishes"));
    m_bannerDone->bind(store, PreferenceKeys::notifyDone);
    // Only a change the user makes asks; turning a banner off asks nothing.
    for (SettingsSwitch* banner : {m_bannerNeedsYou, m_bannerDone}) {
        connect(banner, &SettingsSwitch::clicked, this, [this](bool on) {
            if (on && m_services.requestNotificationPermission) {
                m_services.requestNotificationPermission();
            }
        });
    }
    // An unset callback counts as no service, which picks the second text. The question is asked
    // once, so a service that starts later isn't reflected here until the pane is built again.
    const bool service = m_services.notificationService && m_services.notificationService();
    m_bannersFooter = banners->addFooter(
        service ? QStringLiteral("Desktop notifications. Click one to open that agent.")
                : QStringLiteral("No notification service runs on this desktop, so Skelbrune only plays the sounds."));
}
