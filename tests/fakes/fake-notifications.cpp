// A desktop notification service on the private session bus that dbus-run-session gives it. Prints the
// bus address as its first line, then serves "org.freedesktop.Notifications": every Notify is answered
// with an id and announced as the signal app.skelbrune.FakeNotifications.Recorded (one JSON object).
// The method app.skelbrune.FakeNotifications.Click(id) makes it emit ActionInvoked(id, "default").
// It ends when its input closes. With "--absent" it owns no name, standing in for a desktop without a notification service,
// until a line on its input starts the service; it then prints "serving".
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

namespace {

const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString notifications = QStringLiteral("org.freedesktop.Notifications");
const QString control = QStringLiteral("app.skelbrune.FakeNotifications");

class Service final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (message.interface() == notifications && member == QLatin1String("Notify") && args.size() == 8) {
            uint id = args[1].toUInt();
            if (id == 0) {
                id = ++m_last;
            }
            QJsonObject hints;
            const QVariantMap hintMap = qdbus_cast<QVariantMap>(args[6]);
            for (auto it = hintMap.begin(); it != hintMap.end(); ++it) {
                const QVariant value = it.value().canConvert<QDBusVariant>() ? qvariant_cast<QDBusVariant>(it.value()).variant()
                                                                               : it.value();
                hints.insert(it.key(), QJsonValue::fromVariant(value));
            }
            const QJsonObject record{
                {"app", args[0].toString()},   {"replaces", static_cast<qint64>(args[1].toUInt())},
                {"icon", args[2].toString()},  {"summary", args[3].toString()},
                {"body", args[4].toString()},  {"actions", QJsonArray::fromStringList(args[5].toStringList())},
                {"hints", hints},              {"timeout", args[7].toInt()},
                {"id", static_cast<qint64>(id)},
            };
            connection.send(message.createReply(QVariant::fromValue(id)));
            QDBusMessage recorded = QDBusMessage::createSignal(path, control, QStringLiteral("Recorded"));
            recorded << QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
            connection.send(recorded);
            return true;
        }
        if (message.interface() == control && member == QLatin1String("Click") && args.size() == 1) {
            QDBusMessage invoked = QDBusMessage::createSignal(path, notifications, QStringLiteral("ActionInvoked"));
            invoked << QVariant::fromValue(args[0].toUInt()) << QStringLiteral("default");
            connection.send(invoked);
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == notifications && member == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QStringList{"actions", "body"}));
            return true;
        }
        return false;
    }

private:
    uint m_last = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool absent = app.arguments().contains(QStringLiteral("--absent"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake-notifications: no session bus\n");
        return 1;
    }
    Service service;
    const auto serve = [&bus, &service] {
        bus.registerVirtualObject(path, &service);
        return bus.registerService(notifications);
    };
    if (!absent && !serve()) {
        std::fprintf(stderr, "fake-notifications: name taken\n");
        return 1;
    }
    // Ends when the test closes its input, so that dbus-run-session takes the bus down with it. Any line
    // read before that starts the service late, as a desktop's notification server that comes up.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app, serve] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            app.quit();
            return;
        }
        std::printf("%s\n", serve() ? "serving" : "name taken");
        std::fflush(stdout);
    });
    std::printf("%s\n", qgetenv("DBUS_SESSION_BUS_ADDRESS").constData());
    std::fflush(stdout);
    return app.exec();
}
