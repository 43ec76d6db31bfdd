#include "platform/DesktopSessionLock.h"

#include "support/PrivateDisplay.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <functional>
#include <memory>

namespace {

const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString logind = QStringLiteral("org.freedesktop.login1");
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");

// A bus of its own (dbus-daemon), for the desktop's session bus and system bus alike.
class PrivateBus final {
public:
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            return;
        }
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (QTest::qWaitFor([this] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; }, 30000)) {
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        }
    }
    ~PrivateBus()
    {
        for (const QString& name : m_names) {
            QDBusConnection::disconnectFromBus(name);
        }
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    [[nodiscard]] bool ready() const { return !m_address.isEmpty(); }
    // A connection of its own to the bus.
    [[nodiscard]] QDBusConnection connect()
    {
        m_names << QStringLiteral("session-lock-test-%1").arg(m_names.size());
        return QDBusConnection::connectToBus(m_address, m_names.last());
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

// The screen saver service and logind, with one session, as the desktop serves them; what they say is set here.
class FakeDesktop final : public QDBusVirtualObject {
public:
    explicit FakeDesktop(QDBusConnection bus) : m_bus(std::move(bus))
    {
        m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop"), this, QDBusConnection::SubPath);
    }

    bool screenSaverActive = false;
    bool lockedHint = false;

    [[nodiscard]] QString name() const { return m_bus.baseService(); }

    // The services take their names, or give them up.
    void serve(const QString& service, bool served)
    {
        if (served) {
            m_bus.registerService(service);
        } else {
            m_bus.unregisterService(service);
        }
    }
    void setScreenSaverActive(bool active)
    {
        screenSaverActive = active;
        m_bus.send(QDBusMessage::createSignal(screenSaverPath, screenSaver, QStringLiteral("ActiveChanged")) << active);
    }
    // The session's LockedHint changes, sent with its value or only named as changed.
    void setLockedHint(bool locked, bool withValue = true)
    {
        lockedHint = locked;
        const QVariantMap changed = withValue ? QVariantMap{{QStringLiteral("LockedHint"), locked}} : QVariantMap();
        const QStringList invalidated = withValue ? QStringList() : QStringList{QStringLiteral("LockedHint")};
        m_bus.send(QDBusMessage::createSignal(sessionPath, properties, QStringLiteral("PropertiesChanged"))
                   << sessionInterface << changed << invalidated);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QVariant answer;
        if (message.member() == QLatin1String("GetActive")) {
            answer = screenSaverActive;
        } else if (message.member() == QLatin1String("GetSession") && message.arguments().value(0) == QStringLiteral("auto")) {
            answer = QVariant::fromValue(QDBusObjectPath(sessionPath));
        } else if (message.member() == QLatin1String("Get") && message.path() == sessionPath
                   && message.arguments().value(1) == QStringLiteral("LockedHint")) {
            answer = QVariant::fromValue(QDBusVariant(lockedHint));
        } else {
            return false;
        }
        connection.send(message.createReply(answer));
        return true;
    }

private:
    QDBusConnection m_bus;
};

} // namespace

// Locked while the screen saver service or logind says so, each read at once and then followed by its change
// signal; unlocked only when every one says so, or has gone; `lockedChanged` only on a change.
TEST(DesktopSessionLock, IsLockedWhileAnyOfTheDesktopsSourcesSaysSo)
{
    PrivateBus bus;
    if (!bus.ready()) {
        GTEST_SKIP() << "dbus-daemon is not installed or did not start";
    }
    FakeDesktop desktop(bus.connect());
    desktop.serve(screenSaver, true);
    desktop.serve(logind, true);
    desktop.screenSaverActive = true;  // locked before the app starts

    QDBusConnection connection = bus.connect();
    platform::DesktopSessionLock lock(connection, connection, {});
    QSignalSpy changes(&lock, &platform::SessionLock::lockedChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lock.locked(); }, 30000)) << "the screen saver's state, read at the start";

    const struct {
        const char* step;
        std::function<void()> act;
        bool locked;
    } steps[] = {
        {"logind says locked too", [&] { desktop.setLockedHint(true); }, true},
        {"the screen saver ends", [&] { desktop.setScreenSaverActive(false); }, true},
        {"logind says unlocked", [&] { desktop.setLockedHint(false); }, false},
        {"logind says locked, naming the property only", [&] { desktop.setLockedHint(true, false); }, true},
        {"logind says unlocked, naming it only", [&] { desktop.setLockedHint(false, false); }, false},
        {"the screen saver comes on", [&] { desktop.setScreenSaverActive(true); }, true},
        {"its service goes away", [&] { desktop.serve(screenSaver, false); }, false},
        {"it comes back, on", [&] { desktop.serve(screenSaver, true); }, true},
    };
    int expectedChanges = 1;
    bool was = true;
    for (const auto& each : steps) {
        SCOPED_TRACE(each.step);
        each.act();
        if (each.locked != was) {
            ++expectedChanges;
            ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == expectedChanges; }, 30000));
        } else {
            // The fake sends its answer after the step's news, which has reached the lock by then.
            QDBusPendingCallWatcher answer(connection.asyncCall(
                QDBusMessage::createMethodCall(desktop.name(), screenSaverPath, screenSaver, QStringLiteral("GetActive"))));
            ASSERT_TRUE(QTest::qWaitFor([&] { return answer.isFinished(); }, 30000));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(lock.locked(), each.locked);
        EXPECT_EQ(changes.size(), expectedChanges);
        EXPECT_EQ(changes.last().value(0).toBool(), lock.locked());
        was = each.locked;
    }
}

// The X server's screen saver locks while it is on: forced on and off as a locker or the idle time would.
TEST(DesktopSessionLock, IsLockedWhileTheXScreenSaverIsOn)
{
    PrivateDisplay display;
    if (display.name().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed or did not start";
    }
    const QDBusConnection none(QStringLiteral("no bus"));
    platform::DesktopSessionLock lock(none, none, display.name());
    EXPECT_FALSE(lock.locked());
    xcb_connection_t* user = xcb_connect(display.name().toLatin1().constData(), nullptr);
    for (const bool on : {true, false, true}) {
        xcb_force_screen_saver(user, on ? XCB_SCREEN_SAVER_ACTIVE : XCB_SCREEN_SAVER_RESET);
        xcb_flush(user);
        EXPECT_TRUE(QTest::qWaitFor([&] { return lock.locked() == on; }, 30000)) << on;
    }
    xcb_disconnect(user);
}

// Nothing to listen to says nothing: no bus, no display, no service on the bus.
TEST(DesktopSessionLock, NothingToListenToIsNotLocked)
{
    PrivateBus bus;
    const QDBusConnection none(QStringLiteral("no bus"));
    QDBusConnection empty = bus.ready() ? bus.connect() : none;
    platform::DesktopSessionLock lock(empty, empty, QStringLiteral(":4095"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(lock.locked());
}
