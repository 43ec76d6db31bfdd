/*
 * Locates command-line programs and builds the environment that child processes run with. Both
 * jobs draw on one fixed folder list: the lookup tries it after the inherited PATH, and the child
 * PATH ends with it. The environment is built from the process's own, filtered, and kept in two
 * cached variants under a mutex, until a byte comparison shows that the process's environment has
 * changed.
 */
#include "hub/CommandLineTools.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <mutex>

extern char** environ;

namespace CommandLineTools {

namespace {

const QString pathVariable = QStringLiteral("PATH");
const QString herdrPrefix = QStringLiteral("HERDR_");

bool isExecutableFile(const QString& path)
{
    // A directory can carry execute bits too; only a file (or a link to one) is a program. Plain calls: the
    // usage loop asks for every provider in every folder of the path twice a minute.
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // stat follows links, so a dangling link fails here; access then asks about the file the link
    // leads to.
    return ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(name.constData(), X_OK) == 0;
}

} // namespace

const QStringList& folders()
{
    static const QStringList list = [] {
        const QString home = QDir::homePath();
        return QStringList{home + QStringLiteral("/.local/bin"), home + QStringLiteral("/.cargo/bin"),
                           QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"),
                           QStringLiteral("/usr/bin")};
    }();
    return list;
}

std::optional<QString> find(const QString& name)
{
    QStringList candidates = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Appended last, so a program in PATH wins over one of the same name in the fixed folders.
    candidates += folders();
    for (const QString& folder : std::as_const(candidates)) {
        // A relative entry such as "bin" would make the result depend on the current directory.
        if (!folder.startsWith(QLatin1Char('/'))) {
            continue;
        }
        // Both "/usr/bin" and "/usr/bin/" give "/usr/bin/git" for "git".
        const QString path = folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
        if (isExecutableFile(path)) {
            return path;
        }
    }
    return std::nullopt;
}

QString searchPath()
{
    // The fixed folders do not include /bin, so without this fallback an unset PATH would leave it
    // out.
    const QString inherited = qEnvironmentVariableIsSet("PATH") ? qEnvironmentVariable("PATH") : QStringLiteral("/bin");
    return (QStringList{inherited} + folders()).join(QLatin1Char(':'));
}

namespace {

QProcessEnvironment freshEnvironment(bool subscription)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A copy of the names, so removing entries does not disturb the loop.
    const QStringList names = environment.keys();
    for (const QString& name : names) {
        if (name.startsWith(herdrPrefix, Qt::CaseSensitive)) {
            environment.remove(name);
        }
    }
    if (subscription) {
        for (const QString& name : providerVariables()) {
            environment.remove(name);
        }
    }
    environment.insert(pathVariable, searchPath());
    return environment;
}

// Our own environment as one block of bytes; comparing it is far cheaper than decoding it.
QByteArray rawEnvironment()
{
    QByteArray block;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        block.append(*variable);
        // The zero byte ends each entry: "A=1" followed by "B=2" can't compare equal to a single
        // "A=1B=2".
        block.append('\0');
    }
    return block;
}

} // namespace

QProcessEnvironment environment(bool subscription)
{
    // Every Herdr poll starts programs with this environment; it is built again only when ours has changed.
    struct Cache {
        std::mutex lock;
        QByteArray raw;
        std::array<std::optional<QProcessEnvironment>, 2> built;
    };
    static Cache cache;
    const QByteArray raw = rawEnvironment();
    const std::lock_guard guard(cache.lock);
    if (raw != cache.raw) {
        cache.raw = raw;
        // Both variants come from the old environment, so both go; each is rebuilt only when next
        // asked for.
        cache.built = {};
    }
    std::optional<QProcessEnvironment>& built = cache.built[subscription ? 1 : 0];
    if (!built) {
        built = freshEnvironment(subscription);
    }
    // The copy is made while the lock is still held, so no caller keeps a reference into the
    // cache.
    return *built;
}

const QStringList& providerVariables()
{
    static const QStringList list{
        QStringLiteral("OPENAI_API_KEY"),          QStringLiteral("CODEX_API_KEY"),
        QStringLiteral("ANTHROPIC_API_KEY"),       QStringLiteral("ANTHROPIC_AUTH_TOKEN"),
        QStringLiteral("ANTHROPIC_BASE_URL"),      QStringLiteral("OPENAI_BASE_URL"),
        QStringLiteral("CLAUDE_CODE_OAUTH_TOKEN"), QStringLiteral("CLAUDE_CODE_USE_BEDROCK"),
        QStringLiteral("CLAUDE_CODE_USE_VERTEX"),  QStringLiteral("CLAUDE_CODE_USE_FOUNDRY"),
        QStringLiteral("CLAUDECODE"),
    };
    return list;
}

} // namespace CommandLineTools
