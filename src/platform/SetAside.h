#pragma once

#include "platform/FileAt.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Keeps a file the app cannot use (or text it could not save) under a new name beside it, so nothing the
// user wrote is ever replaced: "Notes (unreadable).md", then "Notes (unreadable 2).md", and so on.
namespace SetAside {

// The `n`-th name (from 1) beside `path` for `label`.
[[nodiscard]] QString name(const QString& path, const QString& label, int n);

// Renames `path` to the first free name; never replaces a file. The new path, or nothing when the file
// could not be moved.
[[nodiscard]] std::optional<QString> move(const QString& path, const QString& label);

// As `move`, to the first free name beside `beside` instead (another folder, another file system too).
[[nodiscard]] std::optional<QString> moveTo(const QString& path, const QString& beside, const QString& label);
// As `moveTo`, for a file reached through its folder's descriptor.
[[nodiscard]] std::optional<QString> moveTo(const FileAt& file, const QString& beside, const QString& label);

// Creates the first free name holding `bytes`, readable by the owner only; never replaces a file. The new
// path, or nothing when it could not be written.
[[nodiscard]] std::optional<QString> create(const QString& path, const QString& label, const QByteArray& bytes);
// As `create`, beside a file in a folder reached through its descriptor: the new file is made in that folder.
[[nodiscard]] std::optional<QString> create(const FileAt& beside, const QString& label, const QByteArray& bytes);

} // namespace SetAside

} // namespace platform
