/*
 * Finds icons for providers and host applications through a replaceable source and keeps them in
 * one cache. The public functions build a key and pass a lookup to cached, which runs it on a
 * miss. The source and the cache live in a single state object that is created on first use. The
 * cache is emptied when the source changes and when the application object is destroyed.
 */
#include "ui/AgentIcons.h"

#include "model/AgentProvider.h"
#include "platform/ApplicationIcons.h"

#include <QCoreApplication>
#include <QHash>

#include <functional>

namespace AgentIcons {

namespace {

struct State {
    platform::DesktopApplicationIcons desktop;
    // Points into this same object by default, so a copied State would still refer to the
    // original's desktop member.
    const platform::ApplicationIcons* source = &desktop;
    QHash<QString, QIcon> cache;
};

State& state()
{
    static State instance;
    // A static initialiser runs once, so the clean-up is registered a single time however often
    // state() is called.
    static const bool cleanedAtExit = [] {
        // Icons go with the application, not after it.
        qAddPostRoutine([] { state().cache.clear(); });
        return true;
    }();
    (void)cleanedAtExit;
    return instance;
}

QIcon lookUpProvider(const QString& id)
{
    const platform::ApplicationIcons& source = *state().source;
    const std::optional<AgentProvider> known = providerOfProgram(id);
    if (known == AgentProvider::codex) {
        // The application's own icon (its .desktop file's); Linux has no bundle with a second image.
        const std::optional<QString> app = source.applicationPath(codexIdentifier());
        return app ? source.icon(*app) : QIcon();
    }
    if (known == AgentProvider::claude) {
        return {};
    }
    for (const ProviderApp& row : providerApps()) {
        // The comparison is case-sensitive and the table is in lower case, so "Cursor" would find
        // no row.
        if (row.provider != id) {
            continue;
        }
        // Identifiers are tried in order. The first application found decides the result, even
        // when its icon is null.
        for (const QString& identifier : row.identifiers) {
            if (const std::optional<QString> app = source.applicationPath(identifier)) {
                return source.icon(*app);
            }
        }
    }
    return {};
}

QIcon cached(const QString& key, const std::function<QIcon()>& lookUp)
{
    QHash<QString, QIcon>& cache = state().cache;
    if (const auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }
    const QIcon icon = lookUp();
    // Storing a null icon would turn a miss into a lasting answer, and an application installed
    // later would stay without its image.
    if (!icon.isNull()) {
        cache.insert(key, icon);
    }
    return icon;
}

} // namespace

const QList<ProviderApp>& providerApps()
{
    static const QList<ProviderApp> rows{
        {"cursor", {"com.todesktop.230313mzl4w4u92"}}, {"kiro", {"dev.kiro.desktop"}},
        {"copilot", {"com.github.GitHubClient"}},      {"gemini", {"com.google.GeminiMacOS"}},
        {"opencode", {"ai.opencode.desktop"}},         {"devin", {"ai.cognition.devin"}},
        {"kilo", {"com.kilocode.desktop"}},            {"qwen", {"com.alibaba.qwen"}},
        {"grok", {"ai.x.grok"}},
    };
    return rows;
}

QString codexIdentifier() { return QStringLiteral("com.openai.codex"); }

QIcon provider(const QString& id)
{
    // The prefix keeps provider ids and host paths apart in the shared cache, so equal texts
    // cannot return each other's icon.
    return cached(QStringLiteral("provider:") + id, [&] { return lookUpProvider(id); });
}

QIcon host(const QString& path)
{
    return cached(QStringLiteral("host:") + path, [&] { return state().source->icon(path); });
}

QIcon codexApp()
{
    // Asking for the path each time means that an app the source no longer finds gives a null
    // icon, even while its image is still cached under its path.
    const std::optional<QString> app = state().source->applicationPath(codexIdentifier());
    return app ? host(*app) : QIcon();
}

void install(const platform::ApplicationIcons* source)
{
    state().source = source ? source : &state().desktop;
    state().cache.clear();
}

} // namespace AgentIcons
