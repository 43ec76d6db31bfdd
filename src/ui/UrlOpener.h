#pragma once

#include <QUrl>

#include <functional>

// Opens a web address in the default browser; tests give their own.
using UrlOpener = std::function<void(const QUrl&)>;

// QDesktopServices::openUrl; its failure is not reported.
[[nodiscard]] UrlOpener defaultUrlOpener();
