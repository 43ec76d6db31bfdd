#pragma once

#include <QList>
#include <QString>

#include <optional>

// The panes of the settings window, in sidebar order.
enum class SettingsPane { general, notifications, agents, about };

namespace SettingsPanes {

[[nodiscard]] const QList<SettingsPane>& all();
// "General", "Notifications", "Agents", "About": the sidebar label and the detail title.
[[nodiscard]] QString rawValue(SettingsPane pane);
// The pane of a raw value; nothing for any other text.
[[nodiscard]] std::optional<SettingsPane> fromRawValue(const QString& text);
// The sidebar symbol.
[[nodiscard]] QString symbol(SettingsPane pane);

} // namespace SettingsPanes
