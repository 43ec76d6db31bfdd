#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace platform {

// Opens `url` with the desktop's handler of its scheme (the default browser for a web address). Returns
// false when nothing took it, and then logs which site could not be opened (never its path or query, which
// may carry a sign-in code). A caller with a status or error line shows openUrlFailure() there as well.
// A mail link goes with its addresses, subject and body only.
bool openUrl(const QUrl& url);

// The sentence for an address that could not be opened.
[[nodiscard]] QString openUrlFailure();

// What a view is handed to open addresses with, so tests can see what it would open; true when it opened.
using UrlOpener = std::function<bool(const QUrl&)>;

// openUrl as a UrlOpener.
[[nodiscard]] UrlOpener defaultUrlOpener();

} // namespace platform
