#include "codex_state/CodexProjectFile.h"

#include "model/HerdrProtocol.h"

#include <QByteArray>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <optional>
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

// What a chosen path is when it is not a plain file: reading it would say nothing true about its size.
std::optional<Failure> notAFile(mode_t mode)
{
    const auto that = [](const char* kind) {
        return HerdrProtocol::failure(QStringLiteral("That is a %1, not a file. Choose a text file.").arg(QLatin1String(kind)));
    };
    if (S_ISREG(mode)) {
        return std::nullopt;
    }
    if (S_ISDIR(mode)) {
        return that("folder");
    }
    if (S_ISFIFO(mode)) {
        return that("pipe");
    }
    if (S_ISSOCK(mode)) {
        return that("socket");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return that("device");
    }
    return that("special file");
}

} // namespace

Result<QString> read(QString path)
{
    // Opened without blocking and checked on the open descriptor, so a FIFO or device put in the file's
    // place never stalls the read and is refused for what it is.
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return systemFailure(errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return systemFailure(error);
    }
    if (const std::optional<Failure> refused = notAFile(info.st_mode)) {
        ::close(fd);
        return *refused;
    }
    if (info.st_size > maximumBytes) {
        ::close(fd);
        return tooLarge();
    }
    QByteArray bytes;
    bytes.resize(maximumBytes + 1);
    qint64 total = 0;
    while (total < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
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
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return HerdrProtocol::failure(QStringLiteral("The file is not UTF-8 text."));
    }
    return text;
}

} // namespace CodexProjectFile
