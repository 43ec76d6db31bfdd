#include "platform/ApplicationIcons.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace platform {

namespace {

// Larger than any desktop entry with all its translations.
constexpr qsizetype desktopEntryLimit = 1024 * 1024;

// The Icon value of a .desktop file's main group; empty when it has none. Read on the GUI thread, so
// only a regular file within the limit, opened without waiting.
QString desktopIconName(const QString& path)
{
    const RegularFile::Contents entry = RegularFile::read(path, desktopEntryLimit);
    if (!entry.ok()) {
        return {};
    }
    bool inMain = false;
    for (const QString& text : QString::fromUtf8(entry.bytes).split(QLatin1Char('\n'))) {
        const QString line = text.trimmed();
        if (line.startsWith('[')) {
            inMain = line == QLatin1String("[Desktop Entry]");
        } else if (inMain && line.startsWith(QLatin1String("Icon="))) {
            return line.mid(5).trimmed();
        }
    }
    return {};
}

QIcon iconNamed(const QString& name)
{
    if (name.isEmpty()) {
        return {};
    }
    if (QDir::isAbsolutePath(name)) {
        return QFileInfo(name).isFile() ? QIcon(name) : QIcon();
    }
    return QIcon::fromTheme(name);
}

} // namespace

std::optional<QString> DesktopApplicationIcons::applicationPath(const QString& identifier) const
{
    // Identifiers are fixed names of ours, never outside text; still refuse anything path-like.
    if (identifier.isEmpty() || identifier.contains('/')) {
        return std::nullopt;
    }
    const QString found = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, identifier + ".desktop");
    if (found.isEmpty()) {
        return std::nullopt;
    }
    return found;
}

QIcon DesktopApplicationIcons::icon(const QString& path) const
{
    const QFileInfo info(path);
    if (info.suffix() == QLatin1String("desktop")) {
        return iconNamed(desktopIconName(path));
    }
    // A program: the theme's icon of its name, else its own .desktop file's icon.
    const QString program = info.completeBaseName();
    QIcon icon = iconNamed(program.toLower());
    if (icon.isNull()) {
        const std::optional<QString> desktop = applicationPath(program.toLower());
        if (desktop) {
            icon = iconNamed(desktopIconName(*desktop));
        }
    }
    return icon;
}

} // namespace platform
