/*
 * Opens regular files for reading and stamps them with size, modification time and inode, so that
 * two stamps can be compared. A stamp comes either from a path or from an open descriptor; the
 * second still describes the opened file after its path has been given to another. System errors
 * come back as a Failure holding errno and its text.
 */
#include "platform/ReadOnlyFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

Failure systemFailure(int error) { return Failure{QStringLiteral("POSIX"), error, qt_error_string(error)}; }

FileStamp stampOf(const struct stat& info)
{
    // Whole seconds and the remainder join into nanoseconds: 2 s and 5 ns give 2000000005.
    return {static_cast<qint64>(info.st_size),
            static_cast<qint64>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
            static_cast<quint64>(info.st_ino)};
}

} // namespace

Result<FileStamp> fileStamp(const QString& path)
{
    struct stat info {};
    // This follows symbolic links, so the stamp is the target's.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return systemFailure(errno);
    }
    return stampOf(info);
}

Result<ReadOnlyFile> ReadOnlyFile::open(const QString& path, Links links)
{
    int fd = -1;
    // O_NONBLOCK: a FIFO under the file's name would otherwise hold the reader until a writer comes.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0);
    do {
        fd = ::open(QFile::encodeName(path).constData(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return systemFailure(errno);
    }
    ReadOnlyFile file(fd);
    struct stat info {};
    // Checked on the descriptor, not the path, so the file tested is the one that will be read.
    if (::fstat(fd, &info) != 0) {
        return systemFailure(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return Failure{QStringLiteral("POSIX"), EINVAL, QStringLiteral("Not a regular file")};
    }
    return Result<ReadOnlyFile>(std::move(file));
}

Result<FileStamp> ReadOnlyFile::stamp() const
{
    struct stat info {};
    if (::fstat(m_fd.get(), &info) != 0) {
        return systemFailure(errno);
    }
    return stampOf(info);
}

Result<QByteArray> ReadOnlyFile::read(qint64 offset, qint64 length) const
{
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < length) {
        // pread leaves the file position alone, so reads do not disturb each other. After a short
        // read the loop asks for the rest: 60 of 100 bytes from offset 50 leaves 40 from 110.
        const ssize_t got = ::pread(m_fd.get(), bytes.data() + filled, static_cast<size_t>(length - filled),
                                    static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return systemFailure(errno);
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    // The file ended early; cut the uninitialized tail.
    bytes.truncate(filled);
    return bytes;
}

} // namespace platform
