#pragma once

#include "platform/Clock.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace platform {

// The newest version a feed offers.
struct UpdateItem {
    QString displayVersion;
    // An http(s) page, or empty when the feed names none.
    QUrl releaseNotes;

    bool operator==(const UpdateItem&) const = default;
};

// What one check found.
struct UpdateCheck {
    enum class Outcome {
        updateFound,
        upToDate,
        failed,
    };
    Outcome outcome = Outcome::failed;
    UpdateItem item;
    // One sentence when the check failed.
    QString failure;
};

// The answers the update framework asks of its user (the app's update wrapper).
class UpdateUserDriverDelegate {
public:
    virtual ~UpdateUserDriverDelegate() = default;
    // Whether a scheduled find may be left to a gentle reminder instead of a window.
    [[nodiscard]] virtual bool supportsGentleScheduledUpdateReminders() = 0;
    // Whether the framework shows a scheduled find itself.
    [[nodiscard]] virtual bool shouldHandleShowingScheduledUpdate(const UpdateItem& item, bool immediateFocus) = 0;
    // An update is about to be shown, by the framework (`handleShowing`) or by the app.
    virtual void willHandleShowingUpdate(bool handleShowing, const UpdateItem& item) = 0;
    // The framework ends its handling of an update (its window was closed).
    virtual void willFinishUpdateSession() = 0;
};

// The framework's controller, made once with the updater started.
class UpdateController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // A check the user asked for: its outcome is shown in the framework's window.
    virtual void checkForUpdates() = 0;
};

// Where the updates come from.
struct UpdateFeed {
    // An appcast-style RSS feed; its detached Ed25519 signature is at the same address + ".sig".
    QUrl url;
    // The base64 text of the 32-byte Ed25519 public key.
    QByteArray publicKey;
    QString currentVersion;
};

// Reads the feed daily and on request. The signature is checked before anything of the feed is parsed.
// It cannot download or install: a distribution's package manager updates the installed copy, so only
// the feed and its signature are fetched and nothing is run.
class FeedUpdateController final : public UpdateController {
    Q_OBJECT
public:
    // The framework's window: shows a check's outcome; `closed` runs once when the user closes it.
    using ShowWindow = std::function<void(const UpdateCheck& check, const QString& currentVersion,
                                          std::function<void()> closed)>;

    // Checks at once and then every day. `delegate` outlives the controller.
    FeedUpdateController(UpdateFeed feed, UpdateUserDriverDelegate& delegate, ShowWindow showWindow,
                         QObject* parent = nullptr);
    ~FeedUpdateController() override;

    void checkForUpdates() override;

    // One check from the network; never fails towards the caller.
    [[nodiscard]] QCoro::Task<UpdateCheck> check();

    // The parts of a check, for tests.
    [[nodiscard]] static bool verify(const QByteArray& feed, const QByteArray& signature, const QByteArray& publicKey);
    [[nodiscard]] static Result<UpdateItem> newest(const QByteArray& feed);
    [[nodiscard]] static bool isNewer(const QString& candidate, const QString& current);

private:
    QCoro::Task<> scheduledCheck();
    QCoro::Task<> userCheck();
    void scheduleNext();
    void present(const UpdateCheck& check);
    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url);

    UpdateFeed m_feed;
    UpdateUserDriverDelegate& m_delegate;
    ShowWindow m_showWindow;
    QNetworkAccessManager m_network;
    std::optional<Clock::Ticket> m_next;
    quint64 m_generation = 0;
};

} // namespace platform
