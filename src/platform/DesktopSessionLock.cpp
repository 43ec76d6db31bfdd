/*
 * Merges three independent reports of a locked screen into one state. The screen saver service and
 * logind are each asked over D-Bus and then followed by signal, while the X server is followed on
 * a private xcb connection read through a socket notifier. Every report ends in say(), which keeps
 * one bit per source and passes the combined result to setLocked(). D-Bus answers arrive
 * asynchronously, so each question carries the ticket current when it was sent, and its answer is
 * dropped if a signal has raised the ticket since.
 */
#include "platform/DesktopSessionLock.h"

#include "platform/XcbReplies.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

namespace platform {

namespace {

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString logindSession = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString lockedHint = QStringLiteral("LockedHint");

// Calls `call` on `bus` and hands `done` its reply, unless the call failed.
template <typename Reply, typename Done>
void ask(QObject* context, const QDBusConnection& bus, const QDBusMessage& call, Done done)
{
    // The watcher is a child of the context, which is also the receiver of the connection, so
    // `done` is not called once the context is destroyed.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done = std::move(done)] {
        const QDBusPendingReply<Reply> reply = *watcher;
        watcher->deleteLater();
        if (!reply.isError()) {
            done(reply.value());
        }
    });
}

} // namespace

// The X server's screen saver, on a connection of its own: its state asked once, then its notices.
class DesktopSessionLock::XScreenSaver final {
public:
    XScreenSaver(const QString& display, std::function<void(bool)> changed) : m_changed(std::move(changed))
    {
        const QByteArray name = display.toLocal8Bit();
        m_connection = xcb_connect(name.constData(), nullptr);
        if (xcb_connection_has_error(m_connection)) {
            return;
        }
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_screensaver_id);
        if (!extension || !extension->present) {
            return;
        }
        // Extension event codes are assigned by the server at run time, so the code to compare
        // against is the extension's base plus the notice's offset.
        m_notify = static_cast<quint8>(extension->first_event + XCB_SCREENSAVER_NOTIFY);
        const xcb_window_t root = xcb::rootOf(m_connection);
        // Notices are selected before the state is queried, so a change between the two requests
        // is still reported. The query waits for the server's reply and so blocks the constructor
        // for one round trip.
        xcb_screensaver_select_input(m_connection, root, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
        const xcb::Owned<xcb_screensaver_query_info_reply_t> info(
            xcb_screensaver_query_info_reply(m_connection, xcb_screensaver_query_info(m_connection, root), nullptr));
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { read(); });
        if (info) {
            m_changed(info->state == XCB_SCREENSAVER_STATE_ON);
        }
        // Those events already sit in xcb's queue, so the socket need not become readable again
        // for them. They are handled after the queried state, which gives the latest notice the
        // last word.
        read();  // what came in while the answer was awaited
    }

    ~XScreenSaver()
    {
        // The notifier goes first because disconnecting closes the descriptor it watches. The
        // disconnect is also needed for a connection that failed, since xcb_connect returns an
        // object to be released even then.
        m_notifier.reset();
        xcb_disconnect(m_connection);
    }

private:
    void read()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // The top bit of the type marks events sent by another client, so it is masked off
            // before comparing.
            if ((event->response_type & 0x7f) == m_notify) {
                const auto* notice = reinterpret_cast<const xcb_screensaver_notify_event_t*>(event);
                m_changed(notice->state == XCB_SCREENSAVER_STATE_ON || notice->state == XCB_SCREENSAVER_STATE_CYCLE);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection) && m_notifier) {
            // The server went: it says nothing more.
            m_notifier->setEnabled(false);
            m_changed(false);
        }
    }

    std::function<void(bool)> m_changed;
    xcb_connection_t* m_connection = nullptr;
    quint8 m_notify = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Held behind a pointer because the header only forward-declares QDBusConnection.
struct DesktopSessionLock::Buses {
    QDBusConnection session;
    QDBusConnection system;
};

DesktopSessionLock::DesktopSessionLock(const QDBusConnection& session, const QDBusConnection& system,
                                       const QString& display, QObject* parent)
    : SessionLock(parent), m_buses(std::make_unique<Buses>(Buses{session, system}))
{
    if (m_buses->session.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(screenSaverService, m_buses->session,
                                                QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& owner) {
                    // Whatever the previous owner said no longer counts, including an answer still
                    // on its way. The bit is cleared first, and a new owner, if there is one, is
                    // then asked afresh.
                    ++m_screenSaverTicket;
                    say(Source::screenSaver, false);
                    if (!owner.isEmpty()) {
                        askScreenSaver();
                    }
                });
        m_buses->session.connect(screenSaverService, screenSaverPath, screenSaverService, QStringLiteral("ActiveChanged"),
                                 this, SLOT(screenSaverActiveChanged(bool)));
        askScreenSaver();
    }
    if (m_buses->system.isConnected()) {
        findSession();
    }
    if (!display.isEmpty()) {
        // The callback can run inside this constructor, before m_x is assigned, so it must not use
        // m_x.
        m_x = std::make_unique<XScreenSaver>(display, [this](bool on) { say(Source::xScreenSaver, on); });
    }
}

// Defined here, where the two nested types held by unique_ptr are complete.
DesktopSessionLock::~DesktopSessionLock() = default;

std::unique_ptr<DesktopSessionLock> DesktopSessionLock::forDesktop()
{
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    return std::make_unique<DesktopSessionLock>(QDBusConnection::sessionBus(), QDBusConnection::systemBus(),
                                                x11 ? qEnvironmentVariable("DISPLAY") : QString());
}

void DesktopSessionLock::say(Source source, bool locked)
{
    const auto bit = static_cast<unsigned>(source);
    // Each source changes its own bit only. With the screen saver (1) and logind (2) both locked
    // the value is 3; when the screen saver reports false it becomes 2, and the state stays locked
    // until logind clears its bit too.
    m_saying = locked ? m_saying | bit : m_saying & ~bit;
    setLocked(m_saying != 0);
}

void DesktopSessionLock::askScreenSaver()
{
    const int ticket = m_screenSaverTicket;
    ask<bool>(this, m_buses->session,
              QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService,
                                             QStringLiteral("GetActive")),
              [this, ticket](bool active) {
                  // If the question was sent at ticket 4 and ActiveChanged raised it to 5
                  // meanwhile, this answer is older than the signal and is ignored.
                  if (ticket == m_screenSaverTicket) {
                      say(Source::screenSaver, active);
                  }
              });
}

void DesktopSessionLock::screenSaverActiveChanged(bool active)
{
    ++m_screenSaverTicket;
    say(Source::screenSaver, active);
}

void DesktopSessionLock::findSession()
{
    // "auto": the session of this process, or else the user's session on a display.
    QDBusMessage call = QDBusMessage::createMethodCall(logindService, logindPath, logindManager, QStringLiteral("GetSession"));
    call << QStringLiteral("auto");
    ask<QDBusObjectPath>(this, m_buses->system, call, [this](const QDBusObjectPath& path) {
        m_sessionPath = path.path();
        // The session's path is known only from this answer, so the subscription has to wait for
        // it. It is made before the hint is asked for, so that a change in between is not missed.
        m_buses->system.connect(logindService, m_sessionPath, propertiesInterface, QStringLiteral("PropertiesChanged"),
                                this, SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
        askLockedHint();
    });
}

void DesktopSessionLock::askLockedHint()
{
    const int ticket = m_logindTicket;
    QDBusMessage call = QDBusMessage::createMethodCall(logindService, m_sessionPath, propertiesInterface, QStringLiteral("Get"));
    call << logindSession << lockedHint;
    ask<QDBusVariant>(this, m_buses->system, call, [this, ticket](const QDBusVariant& value) {
        if (ticket == m_logindTicket) {
            say(Source::logind, value.variant().toBool());
        }
    });
}

void DesktopSessionLock::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                  const QStringList& invalidated)
{
    // The signal serves all interfaces of the object, so changes to others are passed over.
    if (interface != logindSession) {
        return;
    }
    if (changed.contains(lockedHint)) {
        ++m_logindTicket;
        say(Source::logind, changed.value(lockedHint).toBool());
    } else if (invalidated.contains(lockedHint)) {
        // An invalidated property comes without its value, so it must be read again. Raising the
        // ticket first discards older answers, while the new question takes the raised ticket and
        // is accepted.
        ++m_logindTicket;
        askLockedHint();
    }
}

} // namespace platform
