#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The browser sign-in's way back. The desktop starts `skelbrune skelbrune://auth-callback?…` for the
// "skelbrune" scheme (registered by skelbrune.desktop); that process hands the URL to the running copy
// over a socket in the data folder and exits, before the single-copy rule.
namespace AuthCallback {

inline constexpr const char* scheme = "skelbrune";
// Where the backend sends the browser after sign-in.
inline constexpr const char* redirectURL = "skelbrune://auth-callback";

// True for "skelbrune://auth-callback" with any query.
[[nodiscard]] bool isCallback(const QUrl& url);
// The callback URL among the launch arguments after the program path, else nothing.
[[nodiscard]] std::optional<QUrl> fromArguments(const QStringList& arguments);
// The socket on which the running copy waits for a callback while a sign-in is under way.
[[nodiscard]] QString socketPath();
// Hands `url` to the running copy. Fails with a sentence when no sign-in is waiting.
Status forward(const QUrl& url);

} // namespace AuthCallback
