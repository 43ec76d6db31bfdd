/*
 * Resolves per-user folder paths by passing each function's environment variable and home-relative
 * fallback through one shared helper, which reads the environment anew on every call and neither
 * caches the result nor creates the folder.
 */
#include "platform/ConfigFolders.h"

#include <QDir>

namespace platform::ConfigFolders {

namespace {

QString absoluteOr(const char* variable, const QString& underHome)
{
    const QString value = qEnvironmentVariable(variable);
    // A value such as "conf" fails the second test, so configHome() then gives the home path plus
    // "/.config".
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return value;
    }
    return QDir::homePath() + QLatin1Char('/') + underHome;
}

} // namespace

QString configHome() { return absoluteOr("XDG_CONFIG_HOME", QStringLiteral(".config")); }

QString stateHome() { return absoluteOr("XDG_STATE_HOME", QStringLiteral(".local/state")); }

QString dataHome() { return absoluteOr("XDG_DATA_HOME", QStringLiteral(".local/share")); }

QString claude() { return absoluteOr("CLAUDE_CONFIG_DIR", QStringLiteral(".claude")); }

QString codex() { return absoluteOr("CODEX_HOME", QStringLiteral(".codex")); }

} // namespace platform::ConfigFolders
