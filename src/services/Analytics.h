#pragma once

#include "services/EventSink.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

// Product analytics: events are queued in memory and sent in one batch to the ingestion service once
// captures pause for `sendDelay`. Off while the project key is empty, while the user opted out
// ("settings.analyticsOff") and in fixture mode. Main thread only.
namespace Analytics {

// Events kept at most while waiting to be sent; beyond it the oldest are dropped.
inline constexpr qsizetype queueLimit = 1000;
// A batch leaves this long after the last capture of a run.
inline constexpr std::chrono::seconds sendDelay{5};
// How long the send at quit waits for the service at most.
inline constexpr std::chrono::milliseconds quitWait{1000};
// A batch request still unanswered after this is given up.
inline constexpr std::chrono::seconds requestTimeout{60};

// The project key: SKELBRUNE_ANALYTICS_KEY when set, else the build's value. Empty turns analytics off.
[[nodiscard]] QString projectKey();
// The ingestion origin (SKELBRUNE_ANALYTICS_URL when set, else the build's value) followed by "/batch/".
[[nodiscard]] QString batchURL();

// Queues one event with the common properties set over the caller's, and (re)arms the delayed send.
void capture(const QString& event, const QJsonObject& properties = {});
// Adopts the signed-in user's id and records "$identify" once per id.
void identify(const QString& userID, const std::optional<QString>& provider, int agents);
// Back to the install id; records nothing.
void reset();
// Records "app_opened" with "agents_<key>" counts at most once per local day, keyed by agentName (so
// unknown providers are counted together). The day is stored even while analytics is off.
void appOpened(const QMap<QString, int>& agents);
// What events say of an agent's provider (EventSink::agentName).
[[nodiscard]] QString agentName(const QString& provider);
// Analytics as the sink the app hands to the engine: each event is captured.
[[nodiscard]] EventSink& sink();
// Sends everything queued as one batch; the reply is ignored and a failed batch is lost. Events queued
// while analytics has since been turned off are dropped instead. Returns at once.
void flush();
// The same for the quit sequence: completes once the service answered, or once `quitWait` passed on the
// shared clock (the batch is then given up). Never blocks; the caller's event loop keeps running.
[[nodiscard]] QCoro::Task<> flushBeforeQuit();

// Events waiting to be sent.
[[nodiscard]] qsizetype queuedCount();

// Whether a user is signed in to the account, for the "signed_in" property; false until installed.
void setSignedInCheck(std::function<bool()> signedIn);

} // namespace Analytics
