#pragma once

#include <QIcon>
#include <QString>

#include <optional>

namespace platform {

// Finds installed desktop applications and their icons. An application is named by a bundle-style
// identifier ("com.openai.codex"), which on Linux is the name of its .desktop file.
class ApplicationIcons {
public:
    virtual ~ApplicationIcons() = default;

    // The .desktop file of the application called `identifier`; nothing when none is installed.
    [[nodiscard]] virtual std::optional<QString> applicationPath(const QString& identifier) const = 0;
    // The icon of the application or file at `path` (a .desktop file's Icon, or the icon theme's icon
    // named after a program); a null icon when there is none.
    [[nodiscard]] virtual QIcon icon(const QString& path) const = 0;
};

// The desktop's applications: .desktop files in the XDG data folders' "applications" (user first), and
// icons from the icon theme or an absolute Icon path.
class DesktopApplicationIcons final : public ApplicationIcons {
public:
    [[nodiscard]] std::optional<QString> applicationPath(const QString& identifier) const override;
    [[nodiscard]] QIcon icon(const QString& path) const override;
};

} // namespace platform
