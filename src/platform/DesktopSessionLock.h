#pragma once

#include "platform/SessionLock.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QDBusConnection;

namespace platform {

// The desktop's word on the lock: locked while any of these says so, each kept current by its change signal:
// the screen saver service of the session bus (org.freedesktop.ScreenSaver, active while its locker is up),
// logind's LockedHint for this session on the system bus, and the X server's screen saver (on, or cycling).
// A bus that is not connected, a service that is missing or fails, and a display that cannot be reached say
// nothing; a service that goes away says nothing more. No window is taken for a locker: a compositor's
// overlay, an input-only window or a full-screen program lock nothing.
class DesktopSessionLock final : public SessionLock {
    Q_OBJECT
public:
    // Listens on the given buses and X display (empty: none), and asks each for its state at once.
    DesktopSessionLock(const QDBusConnection& session, const QDBusConnection& system, const QString& display,
                       QObject* parent = nullptr);
    ~DesktopSessionLock() override;

    // On the desktop's own buses and, when the app runs on X11, its display.
    [[nodiscard]] static std::unique_ptr<DesktopSessionLock> forDesktop();

private slots:
    void screenSaverActiveChanged(bool active);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    enum class Source : unsigned { screenSaver = 1U << 0, logind = 1U << 1, xScreenSaver = 1U << 2 };
    class XScreenSaver;
    struct Buses;

    void say(Source source, bool locked);
    void askScreenSaver();
    void findSession();
    void askLockedHint();

    std::unique_ptr<Buses> m_buses;
    std::unique_ptr<XScreenSaver> m_x;
    unsigned m_saying = 0;
    // Raised by each change signal, so an answer asked for before it is known to be stale.
    int m_screenSaverTicket = 0;
    int m_logindTicket = 0;
    QString m_sessionPath;
};

} // namespace platform
