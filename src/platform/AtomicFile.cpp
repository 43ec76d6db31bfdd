#include "platform/AtomicFile.h"

#include "platform/FileFaults.h"

#include "platform/UniqueFd.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <fcntl.h>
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

// Writes all of `bytes` to `file` and flushes them; the failure, with the system's reason where there is one.
std::optional<Failure> writeOut(QFileDevice& file, const QByteArray& bytes)
{
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Qt words a short write as "Unknown error"; the system's reason is the one to give.
        return errno != 0 ? systemFailure(errno) : failure(file.errorString(), 0);
    }
    return std::nullopt;
}

// A new owner-only file in `folder` under a name nobody else uses, open for writing, and that name.
std::pair<UniqueFd, QByteArray> createTemporary(const FileAt& file)
{
    while (true) {
        const QByteArray name = '.' + file.name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        UniqueFd fd(::openat(file.folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.valid() || errno != EEXIST) {
            return {std::move(fd), name};
        }
    }
}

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
    if (const std::optional<Failure> failed = writeOut(file, bytes)) {
        file.cancelWriting();
        return *failed;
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

Status write(const FileAt& file, const QByteArray& bytes)
{
    const std::pair<UniqueFd, QByteArray> created = createTemporary(file);
    const UniqueFd& fd = created.first;
    const QByteArray& temporary = created.second;
    if (!fd.valid()) {
        return systemFailure(errno);
    }
    const auto failed = [&](const Failure& failure) -> Status {
        ::unlinkat(file.folder, temporary.constData(), 0);
        return failure;
    };
    QFile out;
    if (!out.open(fd.get(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        return failed(failure(out.errorString(), 0));
    }
    if (const std::optional<Failure> unwritten = writeOut(out, bytes)) {
        return failed(*unwritten);
    }
    if (FileFaults::injected(FileFaults::Call::write, file.path) != 0 || ::fsync(fd.get()) != 0) {
        return failed(systemFailure(errno));
    }
    // A link at the name is replaced, never followed; the folder is synced so the new name outlasts a crash.
    if (::renameat(file.folder, temporary.constData(), file.folder, file.name.constData()) != 0) {
        return failed(systemFailure(errno));
    }
    if (::fsync(file.folder) != 0) {
        return systemFailure(errno);
    }
    return Done{};
}

} // namespace platform::AtomicFile
