/*
 * Maps the settings panes to their names and symbols, and a name back to its pane by searching the
 * shared list.
 */
#include "settings/SettingsPane.h"

namespace SettingsPanes {

const QList<SettingsPane>& all()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A new pane must be added here too, or fromRawValue() won't find it.
    static const QList<SettingsPane> panes{SettingsPane::general, SettingsPane::notifications, SettingsPane::agents,
                                           SettingsPane::about};
    return panes;
}

QString rawValue(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general:
        return QStringLiteral("General");
    case SettingsPane::notifications:
        return QStringLiteral("Notifications");
    case SettingsPane::agents:
        return QStringLiteral("Agents");
    case SettingsPane::about:
        return QStringLiteral("About");
    }
    return {};
}

std::optional<SettingsPane> fromRawValue(const QString& text)
{
    for (const SettingsPane pane : all()) {
        // The match is exact and case-sensitive: "About" gives the about pane, "about" gives
        // nothing.
        if (rawValue(pane) == text) {
            return pane;
        }
    }
    return std::nullopt;
}

QString symbol(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general:
        return QStringLiteral("gearshape");
    case SettingsPane::notifications:
        return QStringLiteral("bell.badge");
    case SettingsPane::agents:
        return QStringLiteral("person.2.wave.2");
    case SettingsPane::about:
        return QStringLiteral("info.circle");
    }
    return {};
}

} // namespace SettingsPanes
