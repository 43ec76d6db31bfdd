#include "platform/SetAside.h"

#include "platform/UniqueFd.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform::SetAside {

namespace {

constexpr int attempts = 100;

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += count;
    }
    return ::fsync(fd) == 0;
}

} // namespace

QString name(const QString& path, const QString& label, int n)
{
    const QFileInfo info(path);
    const QString suffix = n == 1 ? QStringLiteral(" (%1)").arg(label) : QStringLiteral(" (%1 %2)").arg(label).arg(n);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + suffix
         + (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
}

std::optional<QString> move(const QString& path, const QString& label)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n <= attempts; ++n) {
        const QString target = name(path, label, n);
        // RENAME_NOREPLACE: a file that appears under the name meanwhile is kept, not replaced.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(target).constData(), RENAME_NOREPLACE) == 0) {
            return target;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QString> create(const QString& path, const QString& label, const QByteArray& bytes)
{
    for (int n = 1; n <= attempts; ++n) {
        const QString target = name(path, label, n);
        const QByteArray encoded = QFile::encodeName(target);
        const UniqueFd fd(::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST) {
                continue;
            }
            return std::nullopt;
        }
        if (!writeAll(fd.get(), bytes)) {
            ::unlink(encoded.constData());
            return std::nullopt;
        }
        return target;
    }
    return std::nullopt;
}

} // namespace platform::SetAside
