#pragma once

#include <QString>

namespace platform {

// Skelbrune's own data folder, `${XDG_DATA_HOME:-$HOME/.local/share}/Skelbrune`, worked out from the
// environment alone so that the app and its helper modes (the permission hook client) always agree.
// The folder is not created.
[[nodiscard]] QString applicationSupportFolder();

// A path inside that folder.
[[nodiscard]] QString applicationSupportPath(const QString& relative);

} // namespace platform
