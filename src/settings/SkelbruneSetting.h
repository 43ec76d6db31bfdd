#pragma once

#include <QVariantMap>

// The preference keys of the settings window and their defaults.
namespace SkelbruneSetting {

// The eight defaults registered at launch.
[[nodiscard]] QVariantMap defaults();

} // namespace SkelbruneSetting
