/*
 * Turns the result of a finished status command into a ConnectionState, from plain text for Codex
 * and from JSON for Claude, without keeping any state.
 */
#include "services/ProviderSignInStatus.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ProviderSignInStatus {

ConnectionState codexState(const platform::ProcessResult& result)
{
    if (result.outcome != platform::ProcessOutcome::succeeded) {
        return ConnectionState::disconnected;
    }
    // A successful run without the word still counts as signed in, as otherAccount; so does empty
    // output.
    return QString::fromUtf8(result.output).contains(QLatin1String("chatgpt"), Qt::CaseInsensitive)
               ? ConnectionState::subscription
               : ConnectionState::otherAccount;
}

ConnectionState claudeState(const platform::ProcessResult& result)
{
    using platform::ProcessOutcome;
    const ProcessOutcome outcome = result.outcome;
    if (outcome != ProcessOutcome::succeeded && outcome != ProcessOutcome::nonZeroExit
        && outcome != ProcessOutcome::crashed) {
        return ConnectionState::disconnected;
    }
    const QJsonDocument document = QJsonDocument::fromJson(result.output);
    if (!document.isObject()) {
        return ConnectionState::disconnected;
    }
    const QJsonObject status = document.object();
    const QJsonValue loggedIn = status.value(QLatin1String("loggedIn"));
    // A missing key or the string "true" is not a bool, so it counts as signed out.
    if (!loggedIn.isBool() || !loggedIn.toBool()) {
        return ConnectionState::disconnected;
    }
    // A missing authMethod reads as an empty string and gives otherAccount; Claude.ai is lowered
    // to claude.ai and gives subscription.
    const QString method = status.value(QLatin1String("authMethod")).toString().toLower();
    return method.contains(QLatin1String("claude")) || method.contains(QLatin1String("oauth"))
               ? ConnectionState::subscription
               : ConnectionState::otherAccount;
}

} // namespace ProviderSignInStatus
