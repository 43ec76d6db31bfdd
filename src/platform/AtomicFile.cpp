#include "platform/AtomicFile.h"

#include "platform/FileFaults.h"

#include "platform/UniqueFd.h"

#include <QFile>
#include <QFileInfo>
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

// A new file in `folder` under a name nobody else uses, open for writing, and that name; owner-only
// unless `mode` says otherwise (the umask still applies).
std::pair<UniqueFd, QByteArray> createTemporary(const FileAt& file, mode_t mode = 0600)
{
    while (true) {
        const QByteArray name = '.' + file.name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        UniqueFd fd(::openat(file.folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (fd.valid() || errno != EEXIST) {
            return {std::move(fd), name};
        }
    }
}

// Fills the new temporary file `fd` stands for with all of `bytes` and syncs it to disk, so a rename can
// publish it whole; the failure, if any.
std::optional<Failure> fillTemporary(const UniqueFd& fd, const FileAt& file, const QByteArray& bytes)
{
    QFile out;
    if (!out.open(fd.get(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        return failure(out.errorString(), 0);
    }
    if (const std::optional<Failure> unwritten = writeOut(out, bytes)) {
        return unwritten;
    }
    if (FileFaults::injected(FileFaults::Call::write, file.path) != 0 || ::fsync(fd.get()) != 0) {
        return systemFailure(errno);
    }
    return std::nullopt;
}

// Where a link at `path` leads (through every link on the way), else `path`.
QString followed(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink()) {
        return path;
    }
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

bool cannotSwap(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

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
    if (const std::optional<Failure> unfilled = fillTemporary(fd, file, bytes)) {
        return failed(*unfilled);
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

Result<Swapped> swap(const QString& path, const QByteArray& bytes)
{
    const QString at = followed(path);
    const QFileInfo place(at);
    const UniqueFd folder(::open(QFile::encodeName(place.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        return systemFailure(errno);
    }
    const FileAt file{folder.get(), QFile::encodeName(place.fileName()), QFile::encodeName(path)};
    struct stat standing {};
    const bool stands = ::fstatat(folder.get(), file.name.constData(), &standing, AT_SYMLINK_NOFOLLOW) == 0;
    if (stands && !S_ISREG(standing.st_mode)) {
        return systemFailure(S_ISDIR(standing.st_mode) ? EISDIR : EEXIST);
    }
    const std::pair<UniqueFd, QByteArray> created = createTemporary(file, 0666);
    const UniqueFd& fd = created.first;
    const QByteArray& temporary = created.second;
    if (!fd.valid()) {
        return systemFailure(errno);
    }
    const auto failed = [&](const Failure& failure) -> Result<Swapped> {
        ::unlinkat(folder.get(), temporary.constData(), 0);
        return failure;
    };
    const auto declined = [&]() -> Result<Swapped> {
        ::unlinkat(folder.get(), temporary.constData(), 0);
        return Swapped{false, at, std::nullopt};
    };
    if (stands && ::fchmod(fd.get(), standing.st_mode & 0777) != 0) {
        return failed(systemFailure(errno));
    }
    if (const std::optional<Failure> unfilled = fillTemporary(fd, file, bytes)) {
        return failed(*unfilled);
    }
    // A file that comes or goes between the tries is met by the next one.
    for (int tries = 0; tries < 8; ++tries) {
        if (FileFaults::injected(FileFaults::Call::exchange, file.path) == 0
            && ::renameat2(folder.get(), temporary.constData(), folder.get(), file.name.constData(), RENAME_EXCHANGE) == 0) {
            // What another program put there meanwhile is not swapped out unread: a folder goes back.
            struct stat swapped {};
            if (::fstatat(folder.get(), temporary.constData(), &swapped, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(swapped.st_mode)) {
                // Until it is back, the temporary name holds the other program's file: never removed with ours.
                if (::renameat2(folder.get(), temporary.constData(), folder.get(), file.name.constData(), RENAME_EXCHANGE) != 0) {
                    return systemFailure(errno);
                }
                return failed(systemFailure(EISDIR));
            }
            ::fsync(folder.get());
            return Swapped{true, at, place.absolutePath() + QLatin1Char('/') + QFile::decodeName(temporary)};
        }
        if (cannotSwap(errno)) {
            return declined();
        }
        if (errno != ENOENT) {
            return failed(systemFailure(errno));
        }
        if (::renameat2(folder.get(), temporary.constData(), folder.get(), file.name.constData(), RENAME_NOREPLACE) == 0) {
            ::fsync(folder.get());
            return Swapped{true, at, std::nullopt};
        }
        if (cannotSwap(errno)) {
            return declined();
        }
        if (errno != EEXIST) {
            return failed(systemFailure(errno));
        }
    }
    return failed(systemFailure(EAGAIN));
}

Status swapBack(const Swapped& swapped)
{
    if (!swapped.swapped) {
        return Done{};
    }
    const QByteArray at = QFile::encodeName(swapped.at);
    if (!swapped.previous) {
        return ::unlink(at.constData()) == 0 ? Status(Done{}) : Status(systemFailure(errno));
    }
    const QByteArray previous = QFile::encodeName(*swapped.previous);
    if (::renameat2(AT_FDCWD, previous.constData(), AT_FDCWD, at.constData(), RENAME_EXCHANGE) != 0) {
        return systemFailure(errno);
    }
    if (::unlink(previous.constData()) != 0) {
        return systemFailure(errno);
    }
    return Done{};
}

} // namespace platform::AtomicFile
