/*
 * Compares each list of agents with the one before it and raises sounds and notifications for the
 * changes it finds. `update` keeps the lights and the working agents of its last call as the base
 * for the next, so its calls must come in the order of the changes. A notification carries its
 * agent's id, and a click brings that id back to `clicked`, which hands it to `open`.
 */
#include "services/AgentAlerts.h"

#include "platform/DBusNotificationCenter.h"
#include "platform/OutsideText.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/Analytics.h"

namespace {

bool setting(const PreferenceKeys::Flag& flag) { return SkelbrunePreferences::shared().boolValue(flag); }

const QString agentKey = QStringLiteral("agent");

} // namespace

AgentAlerts& AgentAlerts::shared()
{
    static AgentAlerts alerts(Services{
        &platform::DBusNotificationCenter::shared(),
        &AgentSounds::shared(),
        [](const HerdrAgent& agent) { return agent.displayTitle(); },
        [](const QString& event) { Analytics::capture(event); },
    });
    return alerts;
}

AgentAlerts::AgentAlerts(Services services) : m_services(std::move(services)) {}

bool AgentAlerts::notificationServiceRuns() { return platform::DBusNotificationCenter::serviceRuns(); }

void AgentAlerts::becomeNotificationDelegate()
{
    // With the notification centre gone, `m_delegate` stays false, so a later call may still
    // connect.
    if (m_delegate || !m_services.notifications) {
        return;
    }
    m_delegate = true;
    // The notification centre is the connection's context, so the connection ends with it; the
    // lambda holds a bare `this`, which must stay valid until then.
    QObject::connect(m_services.notifications, &platform::UserNotificationCenter::didReceive,
                     m_services.notifications, [this](const QVariantMap& userInfo) { clicked(userInfo); });
}

void AgentAlerts::requestAuthorization()
{
    ++m_authorizationRequests;
    if (m_services.notifications) {
        m_services.notifications->requestAuthorization();
    }
}

void AgentAlerts::update(const QList<Entry>& agents)
{
    m_lastUpdate = agents;
    ++m_updateCount;

    QHash<QString, AgentLight> lights;
    QSet<QString> working;
    for (const Entry& entry : agents) {
        const QString id = entry.agent.id();
        // If an id is listed twice, its first light is the one remembered.
        if (!lights.contains(id)) {
            lights.insert(id, entry.light);
        }
        if (entry.agent.agentState() == AgentState::working) {
            working.insert(id);
        }
    }
    // Unset only before the first call: an empty first list also counts as a base, and agents that
    // appear after it can raise alerts.
    if (m_previous) {
        for (const Entry& entry : agents) {
            const QString id = entry.agent.id();
            const auto found = m_previous->constFind(id);
            const std::optional<AgentLight> prior =
                found == m_previous->constEnd() ? std::nullopt : std::optional<AgentLight>(*found);
            // An agent not in the last list has no prior light, so it alerts at once if it needs
            // the user but can't count as finished. Finishing takes both a working light and a
            // reported working state in the last update.
            if (entry.light == AgentLight::needsYou && prior != AgentLight::needsYou) {
                if (setting(PreferenceKeys::soundNeedsYou)) {
                    // Unforced, so the sound may be dropped when another has just played; the
                    // notification below is posted all the same.
                    m_services.sounds->play(AgentSounds::Kind::needsYou, false);
                }
                if (setting(PreferenceKeys::notifyNeedsYou)) {
                    post(entry.agent, QStringLiteral(" needs you"), QStringLiteral("Waiting for your answer."));
                }
            } else if (prior == AgentLight::working
                       && (entry.light == AgentLight::done || entry.light == AgentLight::idle)
                       && m_reportedWorking.contains(id) && entry.agent.agentState() != AgentState::suspended) {
                if (setting(PreferenceKeys::soundFinished)) {
                    m_services.sounds->play(AgentSounds::Kind::finished, false);
                }
                if (setting(PreferenceKeys::notifyDone)) {
                    post(entry.agent, QStringLiteral(" finished"), QStringLiteral("Ready for your review."));
                }
            }
        }
    }
    // Replaced only after the loop, which still compares with the old values. Agents missing from
    // this list are forgotten and count as new when they return.
    m_previous = std::move(lights);
    m_reportedWorking = std::move(working);
}

void AgentAlerts::post(const HerdrAgent& agent, const QString& suffix, const QString& body)
{
    if (!m_services.notifications) {
        return;
    }
    const QString title = m_services.displayTitle(agent);
    const QString id = agent.id();
    // The identifier joins id, unaltered title and suffix: id "a1" with title "Build" gives
    // "a1.Build needs you".
    m_services.notifications->add({
        id + '.' + title + suffix,
        // The server may read markup in places; the title comes from outside and is shown plainly.
        OutsideText::line(title) + suffix,
        body,
        {{agentKey, id}},
    });
}

void AgentAlerts::clicked(const QVariantMap& userInfo)
{
    // A missing key gives an invalid variant, which fails the type check, so such a click is
    // neither recorded nor opened.
    const QVariant agent = userInfo.value(agentKey);
    if (agent.typeId() != QMetaType::QString) {
        return;
    }
    m_services.capture(QStringLiteral("notification_clicked"));
    open(agent.toString());
}
