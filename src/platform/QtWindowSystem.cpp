#include "platform/QtWindowSystem.h"

#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString gnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeKey = QStringLiteral("enable-animations");
const QString kdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kdeKey = QStringLiteral("AnimationDurationFactor");

// Older portals wrap the value in a second variant.
QVariant unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    if (value.canConvert<QDBusArgument>()) {
        QDBusVariant inner;
        value.value<QDBusArgument>() >> inner;
        value = inner.variant();
    }
    return value;
}

platform::Screen screenOf(const QScreen& screen, const QRectF& primary)
{
    return {platform::fromQt(screen.geometry(), primary), platform::fromQt(screen.availableGeometry(), primary)};
}

} // namespace

QtWindowSystem::QtWindowSystem(QObject* parent) : platform::WindowSystem(parent)
{
    auto* app = qGuiApp;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        emit screensChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &QtWindowSystem::screensChanged);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &QtWindowSystem::screensChanged);
    for (QScreen* screen : QGuiApplication::screens()) {
        watchScreen(screen);
    }
    readMotionSettings();
}

void QtWindowSystem::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &QtWindowSystem::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &QtWindowSystem::screensChanged);
}

QRectF QtWindowSystem::primaryGeometry() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? QRectF(primary->geometry()) : QRectF();
}

QList<platform::QtScreen> QtWindowSystem::screenGeometries()
{
    QList<platform::QtScreen> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens << platform::QtScreen{QRectF(screen->geometry()), screen->devicePixelRatio()};
    }
    return screens;
}

QPointF QtWindowSystem::pointerLocation() const
{
    return fromQtPoint(platform::pointOnScreens(QPointF(QCursor::pos()), screenGeometries()));
}

QPointF QtWindowSystem::fromQtPoint(const QPointF& qtGlobal) const
{
    return platform::pointFromQt(qtGlobal, primaryGeometry());
}

std::optional<platform::Screen> QtWindowSystem::mainScreen() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return std::nullopt;
    }
    return screenOf(*primary, primaryGeometry());
}

std::optional<platform::Screen> QtWindowSystem::screenFor(const QRectF& frame) const
{
    const QRectF primary = primaryGeometry();
    std::optional<platform::Screen> best;
    double bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const platform::Screen candidate = screenOf(*screen, primary);
        const QRectF overlap = candidate.frame.intersected(frame);
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = candidate;
        }
    }
    return best;
}

bool QtWindowSystem::reduceMotion() const { return m_animationsOff; }

// Each edge to its nearest pixel (toAlignedRect would widen a width of whole pixels on a half pixel by one).
QRect QtWindowSystem::pixelRect(const QRectF& rect) { return platform::pixelRect(rect); }

void QtWindowSystem::setFrame(QWidget& window, const QRectF& frame)
{
    const QRect placed = platform::placedFrame(platform::toQt(frame, primaryGeometry()), screenGeometries());
    // At a scale that is not whole Qt tells the window manager that the window grows in steps of two device
    // pixels from a base of its own, and the window manager keeps to the steps: a width of an odd number of
    // device pixels came out a pixel short, leaving the screen's last column bare. With its own size as the
    // base, the size asked for is a whole number of steps. Set on the window too: the widget's is not handed
    // on to a window made after it was set.
    window.setBaseSize(placed.size());
    if (QWindow* handle = window.windowHandle()) {
        handle->setBaseSize(placed.size());
    }
    window.setGeometry(placed);
}

void QtWindowSystem::makeKey(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

bool QtWindowSystem::isKey(const QWidget& window) const
{
    const QWindow* handle = window.windowHandle();
    return handle && QGuiApplication::focusWindow() == handle;
}

void QtWindowSystem::readMotionSettings()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    for (const auto& [group, key] : {std::pair{gnomeGroup, gnomeKey}, std::pair{kdeGroup, kdeKey}}) {
        QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                           QStringLiteral("Read"));
        read << group << key;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher* call) {
            const QDBusPendingReply<QVariant> reply = *call;
            if (!reply.isError()) {
                applyMotionSetting(group, key, reply.value());
            }
            call->deleteLater();
        });
    }
}

void QtWindowSystem::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    applyMotionSetting(group, key, value.variant());
}

void QtWindowSystem::applyMotionSetting(const QString& group, const QString& key, const QVariant& value)
{
    const QVariant plain = unwrap(value);
    if (group == gnomeGroup && key == gnomeKey) {
        m_animationsOff = !plain.toBool();
    } else if (group == kdeGroup && key == kdeKey) {
        m_animationsOff = plain.toDouble() == 0.0;
    }
}
