#pragma once

#include <QVariantMap>

// The settings window's switches whose defaults are registered at launch (keys and defaults: PreferenceKeys).
namespace SkelbruneSetting {

// The eight defaults registered at launch.
[[nodiscard]] QVariantMap defaults();

} // namespace SkelbruneSetting
