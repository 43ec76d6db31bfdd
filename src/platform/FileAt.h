#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>

namespace platform {

// A file as the calls that take it reach it: `name` opened relative to the folder open as `folder`, so the
// folder that was checked is the one used, whatever its path names by then; or, with `AT_FDCWD`, a path.
// `path` names the file in sentences and to `FileFaults`.
struct FileAt {
    int folder = AT_FDCWD;
    QByteArray name;
    QByteArray path;

    // The file at `path`, reached by its path.
    [[nodiscard]] static FileAt of(const QString& path)
    {
        const QByteArray encoded = QFile::encodeName(path);
        return {AT_FDCWD, encoded, encoded};
    }
};

} // namespace platform
