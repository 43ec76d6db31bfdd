/*
 * Opens a path without waiting, checks the open descriptor rather than the path, then reads from
 * that same descriptor, so the file checked is the file read. The plain reads follow links; the
 * "own" variants share one helper that also refuses a link as the last component and another
 * user's file. The reads end in one chunked loop, which is asked for one byte beyond the limit
 * where a full file must be told from a larger one.
 */
#include "platform/RegularFile.h"

#include "platform/FileFaults.h"
#include "platform/UniqueFd.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::RegularFile {

namespace {

// O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
UniqueFd openForReading(const FileAt& file, int flags = 0)
{
    if (FileFaults::injected(FileFaults::Call::open, file.path) != 0) {
        return UniqueFd();
    }
    int fd = -1;
    // A signal can interrupt the open before it finishes; that is no answer about the file, so it
    // is tried again.
    do {
        fd = ::openat(file.folder, file.name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | flags);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

UniqueFd openForReading(const QString& path, int flags = 0) { return openForReading(FileAt::of(path), flags); }

bool isRegular(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Up to `limit` bytes from the start, read in chunks so a small file costs little; nothing on a read error.
std::optional<QByteArray> readUpTo(int fd, const QByteArray& path, qsizetype limit)
{
    if (FileFaults::injected(FileFaults::Call::read, path) != 0) {
        return std::nullopt;
    }
    constexpr qsizetype chunk = 65'536;
    QByteArray bytes;
    // With a limit of 100,000, a full first pass takes 65,536 bytes and the next asks for the
    // remaining 34,464.
    while (bytes.size() < limit) {
        const qsizetype filled = bytes.size();
        bytes.resize(filled + qMin(chunk, limit - filled));
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0 && errno == EINTR) {
            // The buffer was grown before the read; without this the unfilled tail would count as
            // content.
            bytes.truncate(filled);
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        // A short read is kept and the loop goes on: only a read of zero bytes means the end of
        // the file.
        bytes.truncate(filled + got);
        if (got == 0) {
            break;
        }
    }
    return bytes;
}

// The opened file's bytes, up to `limit`. One byte past the limit tells a file at the limit from a larger
// one, also one that grows meanwhile.
Contents readOpened(int fd, const QByteArray& path, qsizetype limit)
{
    // With a limit of 10, a file of 10 bytes yields 10 and is `read`; a longer one yields 11 and
    // is `tooLarge`.
    std::optional<QByteArray> bytes = readUpTo(fd, path, limit + 1);
    if (!bytes) {
        return {Outcome::failed, {}};
    }
    if (bytes->size() > limit) {
        return {Outcome::tooLarge, {}};
    }
    return {Outcome::read, std::move(*bytes)};
}

} // namespace

Contents read(const QString& path, qsizetype limit)
{
    const UniqueFd fd = openForReading(path);
    if (!fd.valid()) {
        return {errno == ENOENT || errno == ENOTDIR ? Outcome::missing : Outcome::failed, {}};
    }
    if (!isRegular(fd.get())) {
        return {Outcome::notRegular, {}};
    }
    return readOpened(fd.get(), QFile::encodeName(path), limit);
}

namespace {

enum class Oversize { refused, prefix };

Contents readOwnFile(const FileAt& file, qsizetype limit, Oversize oversize)
{
    const UniqueFd fd = openForReading(file, O_NOFOLLOW);
    if (!fd.valid()) {
        // With O_NOFOLLOW, a link as the last component fails the open with ELOOP.
        return {errno == ENOENT || errno == ENOTDIR ? Outcome::missing
                : errno == ELOOP                    ? Outcome::notRegular
                                                    : Outcome::failed,
                {}};
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return {Outcome::failed, {}};
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        return {Outcome::notRegular, {}};
    }
    // The size is only a first filter: a file that grows after this is still caught by the extra
    // byte in readOpened.
    if (info.st_size > limit && oversize == Oversize::refused) {
        return {Outcome::tooLarge, {}};
    }
    if (oversize == Oversize::prefix) {
        std::optional<QByteArray> bytes = readUpTo(fd.get(), file.path, limit + 1);
        if (!bytes) {
            return {Outcome::failed, {}};
        }
        // Decided before the cut, since afterwards a larger file would also measure exactly
        // `limit`.
        const bool whole = bytes->size() <= limit;
        bytes->truncate(limit);
        return {whole ? Outcome::read : Outcome::tooLarge, std::move(*bytes)};
    }
    return readOpened(fd.get(), file.path, limit);
}

} // namespace

Contents readOwn(const QString& path, qsizetype limit) { return readOwn(FileAt::of(path), limit); }

Contents readOwn(const FileAt& file, qsizetype limit) { return readOwnFile(file, limit, Oversize::refused); }

Contents readOwnPrefix(const QString& path, qsizetype limit) { return readOwnPrefix(FileAt::of(path), limit); }

Contents readOwnPrefix(const FileAt& file, qsizetype limit) { return readOwnFile(file, limit, Oversize::prefix); }

Contents readRetrying(const QString& path, qsizetype limit)
{
    // Only `failed` earns a second try, which opens the file afresh; its outcome stands, whatever
    // it is.
    Contents contents = read(path, limit);
    if (contents.outcome == Outcome::failed) {
        contents = read(path, limit);
    }
    return contents;
}

std::optional<QByteArray> readPrefix(const QString& path, qsizetype limit)
{
    const UniqueFd fd = openForReading(path);
    if (!fd.valid() || !isRegular(fd.get())) {
        return std::nullopt;
    }
    return readUpTo(fd.get(), QFile::encodeName(path), limit);
}

bool exists(const QString& path)
{
    struct stat info {};
    // Asks by path without opening, so a file this user may not read still counts as existing.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace platform::RegularFile
