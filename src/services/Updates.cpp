/*
 * Holds back the update framework until a signing key is found, then turns its session callbacks
 * into one pending version. `shared` joins the wrapper to the feed controller's factory, which
 * `start` calls at most once while that controller lives. An update the framework does not show
 * itself reaches `setPending`, and the end of the session clears it again.
 */
#include "services/Updates.h"

#include "BuildConfig.h"

#include <QCoreApplication>

namespace {

// The window that shows a check's answer; the shell hands it in, since the engine holds no view.
platform::FeedUpdateController::ShowWindow& updateWindow()
{
    // Made on first use and empty until set, so `setWindow` may run before `shared` or `start`.
    static platform::FeedUpdateController::ShowWindow show;
    return show;
}

QByteArray feedSetting(const char* variable, const char* built)
{
    // A variable that is set but empty counts as unset and gives the built value.
    const QByteArray value = qgetenv(variable);
    return value.isEmpty() ? QByteArray(built) : value;
}

platform::UpdateController* makeFeedController(platform::UpdateUserDriverDelegate& delegate)
{
    platform::UpdateFeed feed{
        QUrl(QString::fromUtf8(feedSetting("SKELBRUNE_UPDATE_FEED", BuildConfig::updateFeed))),
        feedSetting("SKELBRUNE_UPDATE_KEY", BuildConfig::updateKey),
        QString::fromLatin1(BuildConfig::version),
    };
    // Owned by the application object, so it goes before the network stack does.
    return new platform::FeedUpdateController(std::move(feed), delegate,
                                              [](const platform::UpdateCheck& check, const QString& currentVersion,
                                                 std::function<void()> closed) {
                                                  // The window is looked up when an answer arrives,
                                                  // not when the controller is made. With none set,
                                                  // `closed` runs at once, so the controller still
                                                  // hears that the answer is done with.
                                                  if (updateWindow()) {
                                                      updateWindow()(check, currentVersion, std::move(closed));
                                                  } else if (closed) {
                                                      closed();
                                                  }
                                              },
                                              QCoreApplication::instance());
}

} // namespace

void Updates::setWindow(platform::FeedUpdateController::ShowWindow show) { updateWindow() = std::move(show); }

Updates& Updates::shared()
{
    static Updates updates(&Updates::hasSigningKey, &makeFeedController);
    return updates;
}

Updates::Updates(std::function<bool()> hasKey, MakeController makeController)
    : m_hasKey(std::move(hasKey)), m_makeController(std::move(makeController))
{
}

Updates::~Updates()
{
    // A parent deletes its own children, so only a controller without one is deleted here. The
    // `QPointer` reads null once the parent has done so.
    if (m_controller && !m_controller->parent()) {
        delete m_controller.data();
    }
}

bool Updates::hasSigningKey() { return !feedSetting("SKELBRUNE_UPDATE_KEY", BuildConfig::updateKey).isEmpty(); }

void Updates::start()
{
    m_startRequested = true;
    // The key is asked for again on each call until a controller exists, so a later `start` can
    // succeed where an earlier one found none.
    if (!m_controller && m_hasKey()) {
        m_controller = m_makeController(*this);
    }
}

void Updates::checkForUpdates()
{
    start();
    if (m_controller) {
        m_controller->checkForUpdates();
    }
}

void Updates::willHandleShowingUpdate(bool handleShowing, const platform::UpdateItem& item)
{
    if (!handleShowing) {
        setPending(item.displayVersion);
    }
}

void Updates::willFinishUpdateSession()
{
    if (m_pending) {
        setPending(std::nullopt);
    }
}

void Updates::setPending(const std::optional<QString>& version)
{
    // Finding the waiting version a second time stops here, so listeners hear of real changes
    // only.
    if (version == m_pending) {
        return;
    }
    // Stored before either notification, so both listeners read the new value from `pending`.
    m_pending = version;
    if (onChange) {
        onChange();
    }
    emit pendingChanged();
}
