#pragma once

#include "platform/Result.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>

namespace platform {

// What tells one state of a file from another: size, modification time and file number.
struct FileStamp {
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;
    quint64 inode = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` (links followed): one stat call. Fails with the system's reason.
[[nodiscard]] Result<FileStamp> fileStamp(const QString& path);

// A file opened for reading at offsets. Failures carry the system's reason ("No such file or directory").
class ReadOnlyFile final {
public:
    enum class Links { refuse, follow };

    // Anything but a regular file is refused, without waiting (a FIFO). With `refuse`, so is a symbolic
    // link as the last component, so a path checked once stays the file read.
    [[nodiscard]] static Result<ReadOnlyFile> open(const QString& path, Links links = Links::refuse);

    [[nodiscard]] Result<FileStamp> stamp() const;
    // Up to `length` bytes from `offset`; fewer at the end of the file, none past it.
    [[nodiscard]] Result<QByteArray> read(qint64 offset, qint64 length) const;

private:
    explicit ReadOnlyFile(int fd) : m_fd(fd) {}
    UniqueFd m_fd;
};

} // namespace platform
