/*
 * Turns connection states, usage rows and stored preferences into short texts, keeping no state
 * between calls. The four summaries collect their parts in a list and join them with one shared
 * separator; where the list can stay empty, a fixed text stands in.
 */
#include "settings/SettingsSummary.h"

#include "preferences/PreferenceKeys.h"
#include "preferences/PreferencesStore.h"

#include <QStringList>

namespace SettingsSummary {

namespace {

const QString separator = QStringLiteral(" · ");

// Every value other than codex reads "Claude", so a further provider would need its own case here.
QString shortName(AgentProvider provider)
{
    return provider == AgentProvider::codex ? QStringLiteral("Codex") : QStringLiteral("Claude");
}

} // namespace

QString version(const QString& version, const QString& build)
{
    // An empty version wins over a given build: "" with "41" still gives "Development build".
    if (version.isEmpty()) {
        return QStringLiteral("Development build");
    }
    return version + QStringLiteral(" (") + (build.isEmpty() ? QStringLiteral("1") : build) + QLatin1Char(')');
}

QString accounts(const std::map<AgentProvider, ConnectionState>& connections)
{
    // Fixes the order for both passes below, whatever order the map has.
    const AgentProvider order[] = {AgentProvider::codex, AgentProvider::claude};
    // A needed sign-in hides the other provider's good state: Codex on a subscription with Claude
    // disconnected gives "Claude needs sign-in".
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
        // A provider that is missing from the map or in another state is left out, not reported.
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
        // A row without a headline window is skipped; the others keep the order of `rows`.
        if (const auto headline = row.headline()) {
            parts.append(row.name + QLatin1Char(' ') + QString::number(headline->remaining) + QLatin1Char('%'));
        }
    }
    return parts.isEmpty() ? QStringLiteral("Not reported") : parts.join(separator);
}

QString look(const PreferencesStore& store)
{
    QStringList parts{store.boolValue(PreferenceKeys::openOnHover) ? QStringLiteral("Hover") : QStringLiteral("Click")};
    if (store.boolValue(PreferenceKeys::notchLights)) {
        parts.append(QStringLiteral("Lights"));
    }
    // One of the two sounds is enough for "Sounds on".
    const bool sounds = store.boolValue(PreferenceKeys::soundFinished) || store.boolValue(PreferenceKeys::soundNeedsYou);
    parts.append(sounds ? QStringLiteral("Sounds on") : QStringLiteral("Silent"));
    return parts.join(separator);
}

QString notifications(const PreferencesStore& store)
{
    QStringList parts;
    if (store.boolValue(PreferenceKeys::notifyNeedsYou)) {
        parts.append(QStringLiteral("Needs you"));
    }
    if (store.boolValue(PreferenceKeys::notifyDone)) {
        parts.append(QStringLiteral("Done"));
    }
    return parts.isEmpty() ? QStringLiteral("Off") : parts.join(separator);
}

} // namespace SettingsSummary
