#pragma once

#include "platform/Result.h"

#include <QString>

// Reading one project file for the Files tab's preview: regular files only, at most 2,000,000 bytes,
// valid UTF-8. Blocking; run it off the main thread.
namespace CodexProjectFile {

inline constexpr qint64 maximumBytes = 2'000'000;

// The file's text, or one sentence: the size sentence for anything that is not a regular file or is
// larger than the limit, our own sentence for text that is not UTF-8, the system's for the rest.
[[nodiscard]] Result<QString> read(QString path);

} // namespace CodexProjectFile
