#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace platform {

// One desktop notification, delivered at once and without a sound of its own.
struct UserNotification {
    // A later notification with the same identifier replaces this one.
    QString identifier;
    // Shown as plain text.
    QString title;
    QString body;
    // Handed back with a click.
    QVariantMap userInfo;
};

// The desktop's notification service. Posting never reports failures: a notification that cannot be
// shown is dropped. Main thread only.
class UserNotificationCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void add(const UserNotification& notification) = 0;
    // Asks to show notifications; the answer is not used.
    virtual void requestAuthorization() = 0;

signals:
    // The user clicked a notification posted by this centre; fires on the main thread.
    void didReceive(const QVariantMap& userInfo);
};

} // namespace platform
