#include "platform/AtomicFile.h"

#include "platform/FileFaults.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::AtomicFile {

namespace {

Failure failure(QString reason, int error)
{
    if (!reason.endsWith(QLatin1Char('.'))) {
        reason += QLatin1Char('.');
    }
    return Failure{QStringLiteral("POSIX"), error, reason};
}

Failure systemFailure(int error) { return failure(QString::fromLocal8Bit(std::strerror(error)), error); }

} // namespace

Status write(const QString& path, const QByteArray& bytes, Access access)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return failure(file.errorString(), errno);
    }
    // Before any byte is written: the temporary file becomes the file, mode and all.
    if (access == Access::ownerOnly && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        const Failure failed = systemFailure(errno);
        file.cancelWriting();
        return failed;
    }
    // Each step is checked before commit(), which would rename whatever reached the disk. A temporary file
    // left uncommitted is removed with `file`.
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Qt words a short write as "Unknown error"; the system's reason is the one to give.
        const Failure failed = errno != 0 ? systemFailure(errno) : failure(file.errorString(), 0);
        file.cancelWriting();
        return failed;
    }
    if (FileFaults::injected(FileFaults::Call::write, QFile::encodeName(path)) != 0 || ::fsync(file.handle()) != 0) {
        const Failure failed = systemFailure(errno);
        file.cancelWriting();
        return failed;
    }
    if (!file.commit()) {
        return failure(file.errorString(), errno);
    }
    return Done{};
}

} // namespace platform::AtomicFile
