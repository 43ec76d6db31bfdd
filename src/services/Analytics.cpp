/*
 * Collects product events in one shared queue and posts them as a single JSON batch. A recorded
 * capture cleans the agent name, adds the common properties, appends to the queue and restarts a
 * timer, whose firing calls flush. Both flush and flushBeforeQuit go through send, which empties
 * the queue before the outcome is known. identify and reset switch the id that later events carry.
 * The opt-out is checked when an event is captured and again when the batch goes out.
 */
#include "services/Analytics.h"

#include "BuildConfig.h"
#include "platform/Clock.h"
#include "platform/JsonWriter.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/Backend.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcoronetworkreply.h>

namespace Analytics {

namespace {


// Nothing here is written to disk: events still queued when the process ends are lost unless
// flushBeforeQuit sends them. Without a userID, events go out under the install id.
struct State {
    std::optional<QString> userID;
    QList<QJsonObject> queue;
    std::optional<platform::Clock::Ticket> flushTicket;
    std::function<bool()> signedIn;
    // The application object owns the manager; this reads null once it is destroyed.
    QPointer<QNetworkAccessManager> network;
};

State& state()
{
    static State shared;
    return shared;
}

QString configured(const char* variable, const char* built)
{
    // A variable set to an empty text still counts as set, so it overrides the build's value.
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable) : QString::fromUtf8(built);
}

bool recording()
{
    // Read afresh on each call, so a changed preference takes effect with the next event or batch.
    return !projectKey().isEmpty() && !SkelbrunePreferences::isFixture()
        && !SkelbrunePreferences::shared().boolValue(PreferenceKeys::analyticsOff);
}

QString installID()
{
    PreferencesStore& preferences = SkelbrunePreferences::shared();
    QString id = preferences.stringValue(PreferenceKeys::analyticsInstallID.key);
    // Created on first need and then stored, so later runs report under the same id.
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        preferences.setValue(PreferenceKeys::analyticsInstallID.key, id);
    }
    return id;
}

QNetworkAccessManager& network()
{
    State& s = state();
    if (!s.network) {
        s.network = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *s.network;
}

void armDelayedSend()
{
    State& s = state();
    platform::Clock& clock = platform::Clock::shared();
    // Each capture pushes the send back: events at 0 s and 3 s leave together at 8 s.
    if (s.flushTicket) {
        clock.cancel(*s.flushTicket);
    }
    s.flushTicket = clock.schedule(sendDelay, nullptr, [] {
        // The ticket has fired, so it is forgotten first; otherwise the next capture would cancel
        // a spent one.
        state().flushTicket.reset();
        flush();
    });
}

// Turns away a URL such as "/batch/" alone, which has no scheme or host to post to.
bool isSendable(const QUrl& url) { return url.isValid() && !url.isRelative() && !url.host().isEmpty(); }

// Sends the queue as one batch; the reply deletes itself once finished. Nothing when nothing is sent.
QNetworkReply* send()
{
    State& s = state();
    if (s.queue.isEmpty()) {
        return nullptr;
    }
    // Whatever was queued before the user opted out is not theirs to send any more.
    if (!recording()) {
        s.queue.clear();
        return nullptr;
    }
    const QUrl url(batchURL());
    // The queue is kept here, so its events wait for a later send, within queueLimit.
    if (!isSendable(url)) {
        return nullptr;
    }
    QJsonArray batch;
    for (const QJsonObject& record : std::as_const(s.queue)) {
        batch.append(record);
    }
    // Emptied before the post, so events captured while the request runs go into the next batch
    // and none is sent twice.
    s.queue.clear();
    const QJsonObject body{{QStringLiteral("api_key"), projectKey()}, {QStringLiteral("batch"), batch}};

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network().post(request, platform::JsonWriter::write(body));
    platform::Clock& clock = platform::Clock::shared();
    // Aborting finishes the reply, so the handler below cleans up after a timeout as well.
    const auto timeout = clock.schedule(requestTimeout, reply, [reply] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, timeout] {
        platform::Clock::shared().cancel(timeout);
        reply->deleteLater();
    });
    return reply;
}

} // namespace

QString projectKey() { return configured("SKELBRUNE_ANALYTICS_KEY", BuildConfig::analyticsKey); }

QString batchURL()
{
    QString origin = configured("SKELBRUNE_ANALYTICS_URL", BuildConfig::analyticsURL);
    while (origin.endsWith('/')) {
        origin.chop(1);
    }
    return origin + QStringLiteral("/batch/");
}

void capture(const QString& event, const QJsonObject& properties)
{
    if (!recording()) {
        return;
    }
    State& s = state();
    QJsonObject merged = properties;
    // Herdr reports whatever name an agent gave itself: only a known provider id leaves this computer.
    const QJsonValue agent = merged.value(QStringLiteral("agent"));
    if (agent.isString()) {
        merged.insert(QStringLiteral("agent"), agentName(agent.toString()));
    }
    merged.insert(QStringLiteral("app"), QStringLiteral("skelbrune"));
    merged.insert(QStringLiteral("app_version"), Backend::appVersion());
    merged.insert(QStringLiteral("macos_version"), Backend::macOSVersion());
    merged.insert(QStringLiteral("signed_in"), s.signedIn ? s.signedIn() : false);
    merged.insert(QStringLiteral("$process_person_profile"), s.userID.has_value());

    // Fixed at capture, not at send: events queued before a sign-in keep the install id.
    const QString distinctID = s.userID ? *s.userID : installID();
    s.queue.append(QJsonObject{
        {QStringLiteral("event"), event},
        {QStringLiteral("distinct_id"), distinctID},
        {QStringLiteral("properties"), merged},
        {QStringLiteral("timestamp"), platform::now().toUTC().toString(Qt::ISODate)},
    });
    // With the limit at 1000, the 1001st event pushes out the oldest one.
    if (s.queue.size() > queueLimit) {
        s.queue.remove(0, s.queue.size() - queueLimit);
    }
    armDelayedSend();
}

void identify(const QString& userID, const std::optional<QString>& provider, int agents)
{
    // While recording is off the id is not adopted either, so identify has to be called again once
    // analytics is on.
    if (!recording()) {
        return;
    }
    State& s = state();
    if (s.userID == userID) {
        return;
    }
    // Set before the capture below, so "$identify" itself carries the user id, while
    // "$anon_distinct_id" names the install id to link with it.
    s.userID = userID;
    const QJsonObject set{
        {QStringLiteral("provider"), provider.value_or(QString())},
        {QStringLiteral("app_version"), Backend::appVersion()},
        {QStringLiteral("macos_version"), Backend::macOSVersion()},
        {QStringLiteral("agents"), agents},
    };
    const QJsonObject setOnce{{QStringLiteral("first_seen_version"), Backend::appVersion()}};
    capture(QStringLiteral("$identify"), QJsonObject{
                                             {QStringLiteral("$anon_distinct_id"), installID()},
                                             {QStringLiteral("$set"), set},
                                             {QStringLiteral("$set_once"), setOnce},
                                         });
}

void reset() { state().userID.reset(); }

void appOpened(const QMap<QString, int>& agents)
{
    const QString today = platform::now().toLocalTime().date().toString(Qt::ISODate);
    PreferencesStore& preferences = SkelbrunePreferences::shared();
    if (preferences.stringValue(PreferenceKeys::analyticsLastOpenDay.key) == today) {
        return;
    }
    preferences.setValue(PreferenceKeys::analyticsLastOpenDay.key, today);
    QJsonObject properties;
    for (auto it = agents.cbegin(); it != agents.cend(); ++it) {
        const QString key = QStringLiteral("agents_") + agentName(it.key());
        // Providers that map to the same key add up: two unknown ones with 2 and 3 agents give
        // "agents_other" 5.
        properties.insert(key, properties.value(key).toInt() + it.value());
    }
    capture(QStringLiteral("app_opened"), properties);
}

QString agentName(const QString& provider) { return EventSink::agentName(provider); }

EventSink& sink()
{
    // Stateless: every event goes to capture().
    class Captured final : public EventSink {
    public:
        void record(const QString& event, const QJsonObject& properties) override { capture(event, properties); }
    };
    static Captured captured;
    return captured;
}

void flush()
{
    QNetworkReply* reply = send();
    Q_UNUSED(reply) // answers itself
}

QCoro::Task<> flushBeforeQuit()
{
    // Held weakly, since the finished handler in send() schedules the reply's deletion.
    const QPointer<QNetworkReply> reply = send();
    if (!reply || reply->isFinished()) {
        co_return;
    }
    // Giving up aborts the request, which finishes it.
    const auto giveUp = platform::Clock::shared().schedule(quitWait, reply, [reply] { reply->abort(); });
    // Resumes when the reply finishes, whether answered, failed or aborted.
    co_await reply.data();
    platform::Clock::shared().cancel(giveUp);
}

qsizetype queuedCount() { return state().queue.size(); }

void setSignedInCheck(std::function<bool()> signedIn) { state().signedIn = std::move(signedIn); }

} // namespace Analytics
