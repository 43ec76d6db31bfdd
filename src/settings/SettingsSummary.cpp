#include "settings/SettingsSummary.h"

#include "preferences/PreferencesStore.h"

#include <QStringList>

namespace SettingsSummary {

namespace {

const QString separator = QStringLiteral(" · ");

QString shortName(AgentProvider provider)
{
    return provider == AgentProvider::codex ? QStringLiteral("Codex") : QStringLiteral("Claude");
}

bool on(const PreferencesStore& store, const char* key, bool fallback)
{
    return store.boolValue(QLatin1String(key), fallback);
}

} // namespace

QString version(const QString& version, const QString& build)
{
    if (version.isEmpty()) {
        return QStringLiteral("Development build");
    }
    return version + QStringLiteral(" (") + (build.isEmpty() ? QStringLiteral("1") : build) + QLatin1Char(')');
}

QString accounts(const std::map<AgentProvider, ConnectionState>& connections)
{
    const AgentProvider order[] = {AgentProvider::codex, AgentProvider::claude};
    for (const AgentProvider provider : order) {
        const auto found = connections.find(provider);
        if (found != connections.end()
            && (found->second == ConnectionState::disconnected || found->second == ConnectionState::otherAccount)) {
            return shortName(provider) + QStringLiteral(" needs sign-in");
        }
    }
    QStringList signedIn;
    for (const AgentProvider provider : order) {
        const auto found = connections.find(provider);
        if (found != connections.end() && found->second == ConnectionState::subscription) {
            signedIn.append(shortName(provider));
        }
    }
    return signedIn.isEmpty() ? QStringLiteral("Checking…") : signedIn.join(separator);
}

QString usage(const QList<ProviderUsage>& rows)
{
    QStringList parts;
    for (const ProviderUsage& row : rows) {
        if (const auto headline = row.headline()) {
            parts.append(row.name + QLatin1Char(' ') + QString::number(headline->remaining) + QLatin1Char('%'));
        }
    }
    return parts.isEmpty() ? QStringLiteral("Not reported") : parts.join(separator);
}

QString look(const PreferencesStore& store)
{
    QStringList parts{on(store, "settings.openOnHover", true) ? QStringLiteral("Hover") : QStringLiteral("Click")};
    if (on(store, "settings.notchLights", true)) {
        parts.append(QStringLiteral("Lights"));
    }
    const bool sounds = on(store, "settings.soundFinished", true) || on(store, "settings.soundNeedsYou", true);
    parts.append(sounds ? QStringLiteral("Sounds on") : QStringLiteral("Silent"));
    return parts.join(separator);
}

QString notifications(const PreferencesStore& store)
{
    QStringList parts;
    if (on(store, "settings.notifyNeedsYou", true)) {
        parts.append(QStringLiteral("Needs you"));
    }
    if (on(store, "settings.notifyDone", false)) {
        parts.append(QStringLiteral("Done"));
    }
    return parts.isEmpty() ? QStringLiteral("Off") : parts.join(separator);
}

} // namespace SettingsSummary
