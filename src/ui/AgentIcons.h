#pragma once

#include <QIcon>
#include <QList>
#include <QString>

namespace platform {
class ApplicationIcons;
}

// The images shown for providers and host applications, looked up through the desktop's applications and
// kept for the rest of the run. Only found images are kept: a miss looks again next time, so an
// application installed later shows up without a restart. Main thread only.
namespace AgentIcons {

// The desktop applications of the providers that have one, by provider id (all but Codex and Claude).
struct ProviderApp {
    QString provider;
    QList<QString> identifiers;
};
[[nodiscard]] const QList<ProviderApp>& providerApps();

// The Codex desktop application's identifier.
[[nodiscard]] QString codexIdentifier();

// The image of provider `id` (callers pass it lower-cased); a null icon when there is none. Claude
// never has one: it is drawn as its mascot.
[[nodiscard]] QIcon provider(const QString& id);
// The icon of the application (or file) at `path`; a null icon when there is none.
[[nodiscard]] QIcon host(const QString& path);
// The installed Codex app's icon; its application is looked up on every call, its icon comes from the cache.
[[nodiscard]] QIcon codexApp();

// Tests only: looks up through `source` (not owned) from now on and empties the cache; nullptr
// restores the desktop's applications.
void install(const platform::ApplicationIcons* source);

} // namespace AgentIcons
