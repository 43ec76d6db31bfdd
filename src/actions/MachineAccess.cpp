#include "actions/MachineAccess.h"

#include "platform/ConfigFolders.h"
#include "platform/ReadOnlyFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace MachineAccess {

namespace {

constexpr qint64 metadataSizeLimit = 16'384;

// The cache file's bytes when it is a regular file (not a link) of at most the size limit. The checks
// are made on the opened file, so it cannot be swapped between the test and the read.
std::optional<QByteArray> readSmallRegularFile(const QString& path)
{
    const Result<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open(path, platform::ReadOnlyFile::Links::refuse);
    if (!file) {
        return std::nullopt;
    }
    const Result<platform::FileStamp> stamp = file->stamp();
    if (!stamp || stamp->size > metadataSizeLimit) {
        return std::nullopt;
    }
    Result<QByteArray> bytes = file->read(0, metadataSizeLimit + 1);
    // A file that grew after the check is still refused.
    if (!bytes || bytes->size() > metadataSizeLimit) {
        return std::nullopt;
    }
    return std::move(bytes).value();
}

// The sharing folder when it is this user's own folder with mode exactly 0700, else nothing.
std::optional<QString> sharingFolder(const SshSystem& system)
{
    const uid_t user = ::geteuid();
    const QString folder = system.controlRoot + QStringLiteral("/hssh-") + QString::number(user);
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != user || (status.st_mode & 07777) != 0700) {
        return std::nullopt;
    }
    return folder;
}

// The first 24 hex digits of SHA-256(config path, NUL, target): the name Herdr gives the machine's socket.
QString controlName(const QString& target)
{
    const QString directory = platform::ConfigFolders::configHome();
    const QString configPath =
        QDir(directory.isEmpty() ? QDir::currentPath() : directory).absoluteFilePath(QStringLiteral("herdr/config.toml"));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(configPath.toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(target.toUtf8());
    return QString::fromLatin1(hash.result().toHex().left(24));
}

} // namespace

HerdrMachine::Access read(const HerdrMachine& machine, const SshSystem& system)
{
    return {metadata(machine), controlPath(machine, system)};
}

std::optional<HerdrMachine::Metadata> metadata(const HerdrMachine& machine)
{
    const QString& id = machine.id;
    if (id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')) || id == QLatin1String(".")
        || id == QLatin1String("..")) {
        return std::nullopt;
    }
    const QString path = platform::ConfigFolders::stateHome() + QStringLiteral("/herdr/client/ssh-metadata/") + id
                         + QStringLiteral(".json");
    const std::optional<QByteArray> bytes = readSmallRegularFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    return machine.metadata(*bytes);
}

std::optional<QString> controlPath(const HerdrMachine& machine, const SshSystem& system)
{
    const std::optional<QString> folder = sharingFolder(system);
    if (!folder) {
        return std::nullopt;
    }
    return *folder + QLatin1Char('/') + controlName(machine.target) + QStringLiteral("-%C");
}

} // namespace MachineAccess
