#pragma once

#include <QString>

// The two version texts that analytics and the account's profile row report.
namespace Backend {

// The build's version (the project version) when one is set, else "development".
[[nodiscard]] QString appVersion();

// The running system's version as three numbers joined by "." (missing parts are 0).
[[nodiscard]] QString macOSVersion();

} // namespace Backend
