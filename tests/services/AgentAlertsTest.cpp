/*
 * Feeds AgentAlerts successive lists of agents with their lights and checks what comes out:
 * sounds, notifications, opened agents and recorded events. An alert comes from comparing one
 * update with the one before, so a test first sends a starting list and then the list under test.
 * The Alerts fixture supplies in-memory fakes that record calls at once. The last two tests
 * instead put a DBusNotificationCenter between AgentAlerts and a fake service on a private bus,
 * where posts and clicks cross process borders and have to be awaited on the Qt event loop.
 */
#include "services/AgentAlerts.h"

#include "platform/DBusNotificationCenter.h"
#include "preferences/SkelbrunePreferences.h"
#include "settings/SkelbruneSetting.h"
#include "support/AgentRows.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Kind = AgentSounds::Kind;
using Light = AgentLight;

// Keeps the kinds in the order they were played and drops the wave bytes, so a test can compare a
// whole run of sounds with one list.
class AlertSoundRecorder final : public AgentSounds::Player {
public:
    void play(Kind kind, const QByteArray&) override { kinds.append(kind); }
    QList<Kind> kinds;
};

// Records posts and authorization requests in memory. Tests call click and check the outcome on
// the next line, with no event loop run in between.
class FakeCenter final : public platform::UserNotificationCenter {
public:
    void add(const platform::UserNotification& notification) override { posted.append(notification); }
    void requestAuthorization() override { ++requests; }
    void click(const QVariantMap& userInfo) { emit didReceive(userInfo); }

    QList<platform::UserNotification> posted;
    int requests = 0;
};

// Builds a row for the pane and then overwrites its state. The title set by AgentRows::pane is
// what shows up in the expected texts: pane ID "2" gives "pane 2 needs you".
HerdrAgent agent(const QString& paneID, const QString& state)
{
    HerdrAgent a = AgentRows::pane("main", paneID);
    a.state = state;
    return a;
}

AgentAlerts::Entry entry(const HerdrAgent& a, Light light) { return {a, light}; }

class Alerts : public testing::Test {
protected:
    // The defaults have to be registered before a test relies on a switch it has not set itself,
    // such as notifyDone being off.
    Alerts() { SkelbrunePreferences::shared().registerDefaults(SkelbruneSetting::defaults()); }

    // A null center gives alerts that can only sound. The result refers to the fixture's sounds
    // and event list, so it must not outlive the fixture; a local in the test body meets that.
    // Returning the temporary directly builds it in the caller's variable, without a copy or move.
    AgentAlerts make(platform::UserNotificationCenter* center)
    {
        return AgentAlerts({center, &sounds, [](const HerdrAgent& a) { return a.title; },
                            [this](const QString& event) { events.append(event); }});
    }

    static void set(const char* key, bool on) { SkelbrunePreferences::shared().setValue(QLatin1String(key), on); }

    // Declared first, so it is there before the sounds are built and until after they are gone.
    // Advancing it is what lets a later sound past the guard in AgentSounds.
    ManualClock clock;
    AlertSoundRecorder player;
    // Built from player, which therefore has to be declared above it. The constant zero noise
    // makes each synthesized sound repeatable.
    AgentSounds sounds{player, [] { return 0.0; }};
    FakeCenter center;
    QStringList events;
};

} // namespace

TEST_F(Alerts, TheFirstUpdateIsSilentAndANewNeedsYouAgentAlertsAfterIt)
{
    AgentAlerts alerts = make(&center);
    const HerdrAgent blocked = agent("1", "blocked");
    // The first list only sets the starting point, so an agent already waiting raises nothing. The
    // identical second list shows that staying in needsYou is not a transition either.
    alerts.update({entry(blocked, Light::needsYou)});
    alerts.update({entry(blocked, Light::needsYou)});
    EXPECT_TRUE(player.kinds.isEmpty());
    EXPECT_TRUE(center.posted.isEmpty());

    const HerdrAgent newcomer = agent("2", "blocked");
    // An agent missing from the previous list alerts when it arrives in needsYou. The agent that
    // was already waiting adds nothing, hence one sound and one post.
    alerts.update({entry(blocked, Light::needsYou), entry(newcomer, Light::needsYou)});
    EXPECT_EQ(player.kinds, QList<Kind>{Kind::needsYou});
    ASSERT_EQ(center.posted.size(), 1);
    const platform::UserNotification& posted = center.posted[0];
    EXPECT_EQ(posted.title, QStringLiteral("pane 2 needs you"));
    EXPECT_EQ(posted.body, QStringLiteral("Waiting for your answer."));
    // The identifier is the agent's id, a dot and the title. Other tests build on this: the same
    // agent with the same message replaces its earlier post, while two agents never share one.
    EXPECT_EQ(posted.identifier, newcomer.id() + QStringLiteral(".pane 2 needs you"));
    EXPECT_EQ(posted.userInfo, (QVariantMap{{QStringLiteral("agent"), newcomer.id()}}));
}

TEST_F(Alerts, TransitionsAndWhatTheyRaise)
{
    set("settings.notifyDone", true);
    // Leaving the working light counts as finishing only if the earlier state was "working" too.
    // The third row starts with that light over state "done" and raises nothing.
    const struct {
        const char* name;
        QString stateBefore;
        Light before;
        Light after;
        QList<Kind> sounds;
        QStringList titles;
        // Used by the rows that leave it out, so there the light decides: "working to needs you"
        // ends in state "idle" and still alerts. The last row overrides it, because an agent
        // suspended in its terminal goes idle without having finished.
        QString stateAfter = "idle";
    } cases[] = {
        {"working to done", "working", Light::working, Light::done, {Kind::finished}, {"pane 1 finished"}},
        {"working to idle", "working", Light::working, Light::idle, {Kind::finished}, {"pane 1 finished"}},
        {"working light without state working", "done", Light::working, Light::done, {}, {}},
        {"done to idle", "done", Light::done, Light::idle, {}, {}},
        {"working to needs you", "working", Light::working, Light::needsYou, {Kind::needsYou},
         {"pane 1 needs you"}},
        {"needs you to working", "blocked", Light::needsYou, Light::working, {}, {}},
        {"working, then suspended in its terminal", "working", Light::working, Light::idle, {}, {}, "suspended"},
    };
    for (const auto& c : cases) {
        // Fresh objects for each row keep the previous list and the sound guard from carrying over
        // into the next row.
        FakeCenter caseCenter;
        AlertSoundRecorder casePlayer;
        AgentSounds caseSounds(casePlayer, [] { return 0.0; });
        AgentAlerts alerts({&caseCenter, &caseSounds, [](const HerdrAgent& a) { return a.title; }, [](const QString&) {}});
        alerts.update({entry(agent("1", c.stateBefore), c.before)});
        alerts.update({entry(agent("1", c.stateAfter), c.after)});
        EXPECT_EQ(casePlayer.kinds, c.sounds) << c.name;
        QStringList titles;
        for (const auto& n : caseCenter.posted) {
            titles << n.title;
        }
        EXPECT_EQ(titles, c.titles) << c.name;
    }
}

TEST_F(Alerts, FinishedPostsOnlyWithNotifyDoneAndEachSwitchIsReadAtTheAlert)
{
    AgentAlerts alerts = make(&center);
    const HerdrAgent a = agent("1", "working");
    alerts.update({entry(a, Light::working)});
    // Sound and notification have separate switches. With the defaults, finishing makes a sound
    // but posts nothing.
    alerts.update({entry(agent("1", "done"), Light::done)});
    EXPECT_EQ(player.kinds, QList<Kind>{Kind::finished});
    EXPECT_TRUE(center.posted.isEmpty()) << "notifyDone is off by default";

    set("settings.soundNeedsYou", false);
    set("settings.notifyNeedsYou", false);
    // Moves past the 1.5 s sound guard, so the missing second sound is due to the switch and not
    // to the guard.
    clock.advance(2s);
    alerts.update({entry(agent("1", "blocked"), Light::needsYou)});
    EXPECT_EQ(player.kinds.size(), 1);
    EXPECT_TRUE(center.posted.isEmpty());
}

TEST_F(Alerts, TwoFinishesInOneUpdatePostTwiceAndSoundOnceAndARepeatKeepsItsIdentifier)
{
    set("settings.notifyDone", true);
    AgentAlerts alerts = make(&center);
    const QList<AgentAlerts::Entry> working{entry(agent("1", "working"), Light::working),
                                            entry(agent("2", "working"), Light::working)};
    const QList<AgentAlerts::Entry> done{entry(agent("1", "done"), Light::done), entry(agent("2", "done"), Light::done)};
    alerts.update(working);
    alerts.update(done);
    // Both finishes happen at the same clock time, so the shared sound guard lets one through.
    // Posts are not limited that way.
    EXPECT_EQ(player.kinds, QList<Kind>{Kind::finished});
    ASSERT_EQ(center.posted.size(), 2);
    EXPECT_NE(center.posted[0].identifier, center.posted[1].identifier);

    clock.advance(2s);
    // Going back to working raises nothing, but it makes the next finish a new transition, so the
    // total grows from two posts to four.
    alerts.update(working);
    alerts.update(done);
    ASSERT_EQ(center.posted.size(), 4);
    EXPECT_EQ(center.posted[2].identifier, center.posted[0].identifier) << "the same agent and title replace";
}

TEST_F(Alerts, AClickRecordsTheEventAndOpensTheAgent)
{
    AgentAlerts alerts = make(&center);
    QStringList opened;
    alerts.open = [&](const QString& id) { opened << id; };
    center.click({{QStringLiteral("agent"), QStringLiteral("gone")}});
    EXPECT_TRUE(opened.isEmpty()) << "not the delegate yet";

    alerts.becomeNotificationDelegate();
    // A second call must not connect a second time, or the one valid click below would open the
    // agent and record the event twice.
    alerts.becomeNotificationDelegate();
    // The id is handed to open as it stands, even though no update ever listed an agent called
    // "gone".
    center.click({{QStringLiteral("agent"), QStringLiteral("gone")}});
    // A number in place of the id, and then no id at all, are ignored: they neither open an agent
    // nor record an event.
    center.click({{QStringLiteral("agent"), 7}});
    center.click({});
    EXPECT_EQ(opened, QStringList{QStringLiteral("gone")});
    EXPECT_EQ(events, QStringList{QStringLiteral("notification_clicked")});

    alerts.requestAuthorization();
    EXPECT_EQ(center.requests, 1);
}

TEST_F(Alerts, WithoutANotificationCentreSoundsStillPlay)
{
    AgentAlerts alerts = make(nullptr);
    // With a null center, this call and the next simply return.
    alerts.becomeNotificationDelegate();
    alerts.requestAuthorization();
    // An empty list counts as the first update as well, so the agent in the next one is new and
    // alerts.
    alerts.update({});
    alerts.update({entry(agent("1", "blocked"), Light::needsYou)});
    EXPECT_EQ(player.kinds, QList<Kind>{Kind::needsYou});
}

namespace {

// The fake notification service on a private bus of its own, and a connection to that bus.
class PrivateBus final : public QObject {
    Q_OBJECT
public:
    explicit PrivateBus(const QStringList& arguments = {})
    {
        // Each early return below leaves m_connection null. ready() is then false, and the test is
        // skipped instead of failing on a machine without the tool.
        const QString runner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        if (runner.isEmpty()) {
            return;
        }
        // dbus-run-session starts a bus, runs the given program on it and ends when that program
        // ends. Stopping the fake service therefore takes the bus down too.
        m_process.start(runner, QStringList{QStringLiteral("--"), TestEnvironment::fake("fake-notifications")} + arguments);
        // The wait also ends when the process is no longer running, so a failed start does not use
        // up the 30 seconds. Reading then yields no address, which the check below catches.
        if (!QTest::qWaitFor([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 30000)) {
            return;
        }
        const QString address = QString::fromUtf8(m_process.readLine()).trimmed();
        if (address.isEmpty()) {
            return;
        }
        m_address = address;
        // Qt looks up bus connections by name, and a repeated name would return the earlier
        // connection. The counter gives each instance its own, starting with skelbrune-test-1.
        m_name = QStringLiteral("skelbrune-test-%1").arg(++s_count);
        m_connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, m_name));
        // The empty service name accepts the signal from any sender, so path, interface and signal
        // name do the matching.
        m_connection->connect(QString(), QStringLiteral("/org/freedesktop/Notifications"),
                              QStringLiteral("app.skelbrune.FakeNotifications"), QStringLiteral("Recorded"), this,
                              SLOT(record(QString)));
    }

    ~PrivateBus() override
    {
        if (m_monitor.state() != QProcess::NotRunning) {
            m_monitor.kill();
            m_monitor.waitForFinished();
        }
        // Our handle goes before the disconnect by name, because Qt keeps the connection open as
        // long as a QDBusConnection object still refers to it.
        m_connection.reset();
        if (!m_name.isEmpty()) {
            QDBusConnection::disconnectFromBus(m_name);
        }
        if (m_process.state() != QProcess::NotRunning) {
            // Closing its input asks the process to end by itself. The kill is for one that has
            // not done so after ten seconds.
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    [[nodiscard]] bool ready() const { return m_connection && m_connection->isConnected(); }

    // An absent service starts now.
    [[nodiscard]] bool appear()
    {
        // The command goes to the process's standard input. No answer within 30 seconds, or one
        // other than "serving", gives false.
        m_process.write("serve\n");
        return QTest::qWaitFor([this] { return m_process.canReadLine(); }, 30000) &&
               m_process.readLine().trimmed() == "serving";
    }

    // From now on, counts the calls the bus refuses because nobody owns the name they are sent to.
    [[nodiscard]] bool watchRefusals()
    {
        const QString monitor = QStandardPaths::findExecutable(QStringLiteral("dbus-monitor"));
        if (monitor.isEmpty()) {
            return false;
        }
        m_monitor.start(monitor, {QStringLiteral("--address"), m_address, QStringLiteral("--monitor"),
                                  QStringLiteral("type='error'")});
        // Becoming a monitor, it loses its own name: from then on it sees every refusal.
        QByteArray seen;
        // Output is gathered in seen because the awaited text may arrive split over two reads.
        // What is read here is not counted by refusals().
        return QTest::qWaitFor([&] { return (seen += m_monitor.readAll()).contains("member=NameLost"); }, 30000);
    }
    [[nodiscard]] int refusals()
    {
        // Only complete lines are taken; a partial one stays buffered for the next call. The count
        // lives in a member, so repeated polling returns a running total.
        while (m_monitor.canReadLine()) {
            const QByteArray line = m_monitor.readLine();
            m_refusals += line.startsWith("error ") && line.contains("error_name=org.freedesktop.DBus.Error.ServiceUnknown") ? 1 : 0;
        }
        return m_refusals;
    }
    // Requires ready(), since the pointer is dereferenced. The copy shares the one underlying
    // connection.
    [[nodiscard]] QDBusConnection connection() const { return *m_connection; }

    void click(uint id)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                           QStringLiteral("/org/freedesktop/Notifications"),
                                                           QStringLiteral("app.skelbrune.FakeNotifications"),
                                                           QStringLiteral("Click"));
        call << id;
        // Blocks until the reply comes. The click itself reaches the notification center as a
        // separate signal, which the test awaits on its own.
        m_connection->call(call);
    }

    QList<QJsonObject> records;

signals:
    void recorded();

private slots:
    void record(const QString& json)
    {
        // Appended before the signal is emitted, so a listener already finds the record. Text that
        // is not a JSON object is stored as an empty one.
        records.append(QJsonDocument::fromJson(json.toUtf8()).object());
        emit recorded();
    }

private:
    QProcess m_process;
    QProcess m_monitor;
    QString m_address;
    int m_refusals = 0;
    // Stays empty until a connection is attempted, which tells the destructor whether there is a
    // name to disconnect.
    QString m_name;
    std::unique_ptr<QDBusConnection> m_connection;
    static inline int s_count = 0;
};

} // namespace

TEST_F(Alerts, DesktopNotificationsReplaceByIdentifierAndAClickOpensTheAgent)
{
    // Declared before the center and the alerts, so it is destroyed after them and the bus
    // outlives its users.
    PrivateBus bus;
    if (!bus.ready()) {
        GTEST_SKIP() << "dbus-run-session is not installed or gave no bus";
    }
    set("settings.notifyDone", true);
    platform::DBusNotificationCenter dbus(bus.connection());
    AgentAlerts alerts = make(&dbus);
    QStringList opened;
    alerts.open = [&](const QString& id) { opened << id; };
    alerts.becomeNotificationDelegate();
    QSignalSpy recorded(&bus, &PrivateBus::recorded);

    const HerdrAgent a = agent("1", "working");
    HerdrAgent titled = a;
    // The tags must reach the summary unchanged, while the trailing U+202E, which forces
    // right-to-left display, must be gone from it.
    titled.title = QStringLiteral("<b>fix</b>\u202e");
    alerts.update({entry(a, Light::working)});
    alerts.update({entry(titled, Light::needsYou)});
    // Raises nothing, but makes the next needsYou a second transition with the same identifier.
    alerts.update({entry(titled, Light::working)});
    alerts.update({entry(titled, Light::needsYou)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.records.size() == 2; }, 30000));

    const QJsonObject first = bus.records[0];
    EXPECT_EQ(first["summary"].toString(), QStringLiteral("<b>fix</b> needs you"));
    EXPECT_EQ(first["body"].toString(), QStringLiteral("Waiting for your answer."));
    // Zero asks the service for a new notification. The second record names the first one's id
    // instead and so takes its place.
    EXPECT_EQ(first["replaces"].toInt(), 0);
    // Keys and labels alternate in this list. "default" is the key for a click on the notification
    // itself.
    EXPECT_EQ(first["actions"].toVariant().toStringList(), (QStringList{"default", "Open"}));
    // The alert already has its own sound, so the desktop is told not to add another.
    EXPECT_TRUE(first["hints"].toObject()["suppress-sound"].toBool());
    EXPECT_EQ(bus.records[1]["replaces"].toInt(), first["id"].toInt()) << "the same identifier replaces";

    QSignalSpy clicked(&dbus, &platform::UserNotificationCenter::didReceive);
    // A replacement keeps the id it replaces, so the first id still addresses the notification now
    // shown.
    bus.click(static_cast<uint>(first["id"].toInt()));
    ASSERT_TRUE(clicked.wait(30000));
    EXPECT_EQ(opened, QStringList{titled.id()});
    EXPECT_EQ(events, QStringList{QStringLiteral("notification_clicked")});
}

TEST_F(Alerts, ABusWithoutTheServicePostsNothingAndStillSounds)
{
    PrivateBus bus({QStringLiteral("--absent")});
    // The monitor has to be listening before the first post, or that refusal would go uncounted.
    if (!bus.ready() || !bus.watchRefusals()) {
        GTEST_SKIP() << "dbus-run-session or dbus-monitor is not installed or gave no bus";
    }
    platform::DBusNotificationCenter dbus(bus.connection());
    AgentAlerts alerts = make(&dbus);
    alerts.becomeNotificationDelegate();
    // Each alert posts for the same identifier.
    const auto alert = [&] {
        // Two seconds put each alert outside the 1.5 s sound guard, so all three calls are
        // expected to sound.
        clock.advance(2s);
        alerts.update({entry(agent("1", "working"), Light::working)});
        alerts.update({entry(agent("1", "blocked"), Light::needsYou)});
    };
    alerts.update({});
    alert();
    // The second post waits for the first one's refusal, then is refused too.
    alert();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.refusals() == 2; }, 30000));
    EXPECT_EQ(player.kinds, (QList<Kind>{Kind::needsYou, Kind::needsYou}));

    // Nothing refused is kept to be shown later, nor held back: once a service runs, the next alert is
    // the first notification, and a new one.
    ASSERT_TRUE(bus.appear());
    alert();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bus.records.isEmpty(); }, 30000));
    EXPECT_EQ(bus.records.size(), 1);
    EXPECT_EQ(bus.records[0]["summary"].toString(), QStringLiteral("pane 1 needs you"));
    EXPECT_EQ(bus.records[0]["replaces"].toInt(), 0);
    // Still two, so the third post found an owner for the name.
    EXPECT_EQ(bus.refusals(), 2);
    EXPECT_EQ(player.kinds.size(), 3);
}

#include "AgentAlertsTest.moc"
