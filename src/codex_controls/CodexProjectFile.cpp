/*
 * Reads a whole regular file of at most maximumBytes and returns it as text, or a failure with a
 * message for the user. The size is checked twice, once from the file's status and once by the
 * bytes read, before the text is decoded as strict UTF-8.
 */
#include "codex_controls/CodexProjectFile.h"

#include "hub/HerdrProtocol.h"

#include <QByteArray>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CodexProjectFile {

namespace {

Failure tooLarge()
{
    return HerdrProtocol::failure(QStringLiteral("Choose a text file smaller than 2 MB."));
}

Failure systemFailure(int error)
{
    return HerdrProtocol::failure(QStringLiteral("The file couldn’t be read: %1.").arg(QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

Result<QString> read(QString path)
{
    // Opened without blocking and checked on the open descriptor, so a FIFO or device put in the file's
    // place never stalls the read and is refused like an oversized file.
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return systemFailure(errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maximumBytes) {
        ::close(fd);
        return tooLarge();
    }
    QByteArray bytes;
    // One byte more than allowed: a file that grew after fstat() fills it and is refused, while
    // one of exactly maximumBytes still passes.
    bytes.resize(maximumBytes + 1);
    qint64 total = 0;
    while (total < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        // A signal interrupted the call before it read anything; the same read is tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Saved first, since close() may overwrite errno.
            const int error = errno;
            ::close(fd);
            return systemFailure(error);
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    ::close(fd);
    if (total > maximumBytes) {
        return tooLarge();
    }
    bytes.truncate(total);
    // Stateless, because all the bytes are here: a character cut off at the end counts as an error
    // instead of waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return HerdrProtocol::failure(QStringLiteral("The file is not UTF-8 text."));
    }
    return text;
}

} // namespace CodexProjectFile
