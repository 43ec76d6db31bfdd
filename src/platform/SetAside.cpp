#include "platform/SetAside.h"

#include "platform/FileFaults.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::SetAside {

namespace {

constexpr int attempts = 100;

// All of `size` bytes at `data`; false, with errno set, when they could not be written.
bool writeBytes(int fd, const char* data, qsizetype size)
{
    qsizetype written = 0;
    while (written < size) {
        const ssize_t count = ::write(fd, data + written, static_cast<size_t>(size - written));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            if (count == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        written += count;
    }
    return true;
}

bool writeAll(int fd, const QByteArray& bytes) { return writeBytes(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0; }

enum class Way { rename, link, copy };

bool unsupported(int failure) { return failure == EINVAL || failure == ENOSYS || failure == EOPNOTSUPP; }

// Copies what is left to read of `from` into `to`, then syncs it; 0 or the errno.
int copyBytes(int from, int to)
{
    QByteArray chunk(65'536, Qt::Uninitialized);
    while (true) {
        const ssize_t got = ::read(from, chunk.data(), static_cast<size_t>(chunk.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return ::fsync(to) == 0 ? 0 : errno;
        }
        if (!writeBytes(to, chunk.constData(), got)) {
            return errno;
        }
    }
}

// Copies the regular file `from` to the new file `to` (never replacing one); 0 or the errno.
int copyFile(const FileAt& from, const QByteArray& to)
{
    const UniqueFd source(::openat(from.folder, from.name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    struct stat status {};
    if (!source.valid() || ::fstat(source.get(), &status) != 0) {
        return errno;
    }
    if (!S_ISREG(status.st_mode)) {
        return EPERM;  // a folder or a FIFO cannot be carried over by copying
    }
    const UniqueFd target(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, status.st_mode & 0777));
    if (!target.valid()) {
        return errno;
    }
    const int failure = FileFaults::injected(FileFaults::Call::write, to) != 0 ? errno : copyBytes(source.get(), target.get());
    if (failure != 0) {
        ::unlink(to.constData());
    }
    return failure;
}

// Moves `from` to `to` the given way, never replacing a file at `to`; 0 or the errno.
int moveOnce(Way way, const FileAt& from, const QByteArray& to)
{
    switch (way) {
    case Way::rename:
        if (FileFaults::injected(FileFaults::Call::renameNoReplace, from.path) != 0) {
            return errno;
        }
        return ::renameat2(from.folder, from.name.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    case Way::link:
        if (FileFaults::injected(FileFaults::Call::link, from.path) != 0
            || ::linkat(from.folder, from.name.constData(), AT_FDCWD, to.constData(), 0) != 0) {
            return errno;
        }
        break;
    case Way::copy:
        if (const int failure = copyFile(from, to); failure != 0) {
            return failure;
        }
        break;
    }
    // Both names now hold the file: it counts as moved only once the old name is gone.
    if (::unlinkat(from.folder, from.name.constData(), 0) != 0) {
        const int failure = errno;
        ::unlink(to.constData());
        return failure;
    }
    return 0;
}

} // namespace

QString name(const QString& path, const QString& label, int n)
{
    const QFileInfo info(path);
    const QString suffix = n == 1 ? QStringLiteral(" (%1)").arg(label) : QStringLiteral(" (%1 %2)").arg(label).arg(n);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + suffix
         + (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
}

std::optional<QString> move(const QString& path, const QString& label) { return moveTo(path, path, label); }

std::optional<QString> moveTo(const QString& path, const QString& beside, const QString& label)
{
    return moveTo(FileAt::of(path), beside, label);
}

std::optional<QString> moveTo(const FileAt& from, const QString& beside, const QString& label)
{
    Way way = Way::rename;
    int n = 1;
    while (n <= attempts) {
        const QString target = name(beside, label, n);
        const int failure = moveOnce(way, from, QFile::encodeName(target));
        if (failure == 0) {
            return target;
        }
        if (failure == EEXIST) {
            ++n;
            continue;
        }
        // Some file systems (NFS among them) refuse a no-replace rename, some hard links: the next way
        // keeps the same promise and tries the same name again.
        // Another file system takes a copy only.
        if (way == Way::rename && (unsupported(failure) || failure == EXDEV)) {
            way = Way::link;
        } else if (way == Way::link && failure != ENOENT) {
            way = Way::copy;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QString> create(const QString& path, const QString& label, const QByteArray& bytes)
{
    return create(FileAt::of(path), label, bytes);
}

std::optional<QString> create(const FileAt& beside, const QString& label, const QByteArray& bytes)
{
    const QString path = QFile::decodeName(beside.path);
    for (int n = 1; n <= attempts; ++n) {
        const QString target = name(path, label, n);
        const QByteArray encoded = QFile::encodeName(target);
        const QByteArray opened = beside.folder == AT_FDCWD ? encoded : QFile::encodeName(QFileInfo(target).fileName());
        const UniqueFd fd(::openat(beside.folder, opened.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST) {
                continue;
            }
            return std::nullopt;
        }
        if (FileFaults::injected(FileFaults::Call::write, encoded) != 0 || !writeAll(fd.get(), bytes)) {
            ::unlinkat(beside.folder, opened.constData(), 0);
            return std::nullopt;
        }
        // A held folder is synced too, so the new name outlasts a crash.
        if (beside.folder != AT_FDCWD) {
            (void)::fsync(beside.folder);
        }
        return target;
    }
    return std::nullopt;
}

} // namespace platform::SetAside
