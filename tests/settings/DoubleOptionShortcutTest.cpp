/*
 * Checks the shortcut that fires when Control, despite the class name, is tapped twice in quick
 * succession. It does so at three levels: modifier flags handed straight to handle(), Qt key
 * events sent to a window, and key presses made through XTEST on a private X server. In normal use
 * the flags come from monitors, which update() installs or removes according to a preference, so a
 * test sets the preference before it calls update(). The first two levels run on a ManualClock;
 * the X11 tests wait in real time.
 */
#include "settings/DoubleOptionShortcut.h"

#include "hub/SkelbrunePreferences.h"
#include "platform/ModifierFlags.h"
#include "platform/NotificationCenter.h"
#include "platform/X11ModifierWatch.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace std::chrono_literals;

namespace {

namespace Flags = platform::ModifierFlags;

// One step of a key sequence: the flags after a change, then time passing.
struct Step {
    // The complete set of modifiers held after the change, not the one that changed, so 0 means
    // that all are up.
    quint64 flags;
    platform::Millis after = 0ms;
};

// Control pressed alone and released, the release `after` before the next step.
QList<Step> tap(platform::Millis after = 0ms, quint64 extra = 0)
{
    // The extra flags stay set in both steps, as an engaged caps lock would: the release then
    // leaves capsLock, not 0.
    return {{Flags::control | extra, 0ms}, {extra, after}};
}

int fires(const QList<QList<Step>>& groups)
{
    ManualClock clock;
    // Built with empty monitors, so handle() is the detector's one source of flags.
    DoubleOptionShortcut shortcut(DoubleOptionShortcut::Monitors{});
    int fired = 0;
    shortcut.fire = [&] { ++fired; };
    for (const auto& group : groups) {
        for (const Step& step : group) {
            // The change is handled first and the time passes afterwards, so the gap between two
            // releases is the `after` of the first.
            shortcut.handle(step.flags);
            clock.advance(step.after);
        }
    }
    return fired;
}

void setShortcutPreference(bool on)
{
    // Just stores the value. Tests follow it with update() or a posted notification to make a
    // shortcut act on it.
    SkelbrunePreferences::shared().setValue(QStringLiteral("settings.doubleOptionOpens"), on);
}

} // namespace

TEST(DoubleOptionShortcut, TapsAndWhatTheyDo)
{
    // The limit between two releases lies above 300 ms and not above 500 ms. A tap that comes too
    // late counts as a new first one: with releases at 0, 500 and 800 ms the last two pair up. A
    // completed pair is used up, so three quick taps fire once and four fire twice.
    const struct {
        const char* name;
        // Groups are played one after another. In the shift cases Control goes down, shift joins
        // and leaves, and Control goes up: that is no second tap, but its release can be the first
        // of a new pair.
        QList<QList<Step>> steps;
        int fires;
    } cases[] = {
        {"releases 0.3 s apart", {tap(300ms), tap()}, 1},
        {"releases 0.5 s apart", {tap(500ms), tap()}, 0},
        {"0.5 s, then a third tap 0.3 s later pairs with the second", {tap(500ms), tap(300ms), tap()}, 1},
        {"device-dependent bits do not count", {tap(300ms, 0x1), tap(0ms, 0x2)}, 1},
        {"shift between the taps",
         {tap(100ms), {{Flags::control}, {Flags::control | Flags::shift}, {Flags::control}, {0, 100ms}}}, 0},
        {"the release after shift starts a new pair",
         {tap(100ms), {{Flags::control}, {Flags::control | Flags::shift}, {Flags::control}, {0, 100ms}}, tap()}, 1},
        {"caps lock engaged", {tap(100ms, Flags::capsLock), tap(0ms, Flags::capsLock)}, 0},
        {"a third quick tap starts a new pair", {tap(100ms), tap(100ms), tap()}, 1},
        {"a fourth quick tap completes it", {tap(100ms), tap(100ms), tap(100ms), tap()}, 2},
        {"a release without a press", {{{0}}, tap(100ms), tap()}, 1},
    };
    for (const auto& c : cases) {
        // fires() builds a new clock and detector for each case, so no tap carries over to the
        // next.
        EXPECT_EQ(fires(c.steps), c.fires) << c.name;
    }
}

TEST(DoubleOptionShortcut, UpdateInstallsBothMonitorsOnlyWhileThePreferenceIsOn)
{
    int alive = 0;
    // Counts the monitors that exist, up on construction and down on destruction, so the test sees
    // real removal and not just a changed number.
    struct Counted final : DoubleOptionShortcut::Monitor {
        explicit Counted(int& alive) : alive(alive) { ++alive; }
        ~Counted() override { --alive; }
        int& alive;
    };
    // Ignores the callback it is given: this test is about the monitors' lifetime, not about
    // events.
    const auto install = [&alive](std::function<void(quint64)>) { return std::make_unique<Counted>(alive); };
    DoubleOptionShortcut shortcut(DoubleOptionShortcut::Monitors{install, install});
    // Declared after the shortcut and so destroyed before it, which ends the connection while the
    // reference in the lambda is still valid.
    QObject context;
    QObject::connect(&platform::NotificationCenter::shared(), &platform::NotificationCenter::shortcutChanged, &context,
                     [&] { shortcut.update(); });

    shortcut.update();
    EXPECT_EQ(alive, 0) << "off by default";
    setShortcutPreference(true);
    shortcut.update();
    // A repeated update must not install the monitors again: two stay two and don't become four.
    shortcut.update();
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(shortcut.monitorCount(), 2u);
    setShortcutPreference(false);
    // update() isn't called directly here; the posted notification runs it through the connection
    // above.
    platform::NotificationCenter::shared().postShortcutChanged();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(shortcut.monitorCount(), 0u);

    // A monitor that cannot be installed is left out.
    DoubleOptionShortcut partial(DoubleOptionShortcut::Monitors{[](auto) { return nullptr; }, install});
    setShortcutPreference(true);
    partial.update();
    EXPECT_EQ(partial.monitorCount(), 1u);
}

TEST(DoubleOptionShortcut, TheLocalMonitorReadsModifierKeysOfOurWindows)
{
    ManualClock clock;
    setShortcutPreference(true);
    // The default constructor brings the platform's own monitors, in contrast to the empty or
    // counting ones above.
    DoubleOptionShortcut shortcut;
    int fired = 0;
    shortcut.fire = [&] { ++fired; };
    shortcut.update();
    ASSERT_EQ(shortcut.monitorCount(), 1u) << "no X11 watch off X11: the local monitor only";

    QWidget widget;
    widget.show();
    // A widget has no window handle until its native window is created, so show() has to come
    // first.
    QWindow* window = widget.windowHandle();
    ASSERT_NE(window, nullptr);
    // As the window system reports them: the modifiers before the event.
    const auto send = [window](QEvent::Type type, int key, Qt::KeyboardModifiers before) {
        // A Control press carries no modifier yet and its release still carries Control, so the
        // monitor has to work out the state after the event from key and type.
        QKeyEvent event(type, key, before);
        QCoreApplication::sendEvent(window, &event);
    };
    const auto controlTap = [&] {
        send(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
        send(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);  // Control-C is no modifier change
        send(QEvent::KeyRelease, Qt::Key_C, Qt::ControlModifier);
        send(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    };
    controlTap();
    clock.advance(300ms);
    controlTap();
    EXPECT_EQ(fired, 1);

    // Longer than the limit, so the taps below can't pair with the earlier ones.
    clock.advance(1s);
    // Control, shift and Control again with no time between them: nothing but the shift tap can
    // keep this from firing.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    send(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    controlTap();
    EXPECT_EQ(fired, 1) << "shift between the taps";
}

namespace {

// A private X server (Xvfb) on a display of its own, ended at the end of the test.
class PrivateDisplay final {
public:
    PrivateDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            // The name stays empty, which tells the tests to skip.
            return;
        }
        // With -displayfd 1 the server picks a free display number and writes it to its standard
        // output once it is ready, so no number has to be guessed and parallel runs don't collide.
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("640x480x24")});
        // Also ends when the process stops, so a server that fails to start doesn't cost the full
        // minute.
        if (QTest::qWaitFor([this] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; }, 60000)
            && m_server.canReadLine()) {
            // Makes a display name from the number, for example ":7" from "7" and its newline.
            m_name = QLatin1Char(':') + QString::fromLatin1(m_server.readLine()).trimmed();
        }
    }

    ~PrivateDisplay()
    {
        if (m_server.state() != QProcess::NotRunning) {
            // Asks the server to end and forces it after 10 s. Waiting matters, since a QProcess
            // must not be destroyed while its program runs.
            m_server.terminate();
            if (!m_server.waitForFinished(10000)) {
                m_server.kill();
                m_server.waitForFinished();
            }
        }
    }

    // Empty when Xvfb is missing or gave no display number.
    [[nodiscard]] const QString& name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

// Key presses made through XTEST, as a keyboard would.
class FakeKeyboard final {
public:
    explicit FakeKeyboard(const QString& display) : m_connection(xcb_connect(display.toLatin1().constData(), nullptr))
    {
        // Asks the server which keys act as modifiers, so no keycodes for Shift and Control have
        // to be assumed. If no reply comes, both stay 0.
        xcb_get_modifier_mapping_reply_t* map =
            xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
        if (map) {
            const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(map);
            const int per = map->keycodes_per_modifier;
            shift = keycodes[0];
            // The table has one row of `per` keycodes for each modifier, in the order Shift, Lock,
            // Control. Control is thus row 2: with 4 keycodes per row its first key is at index 8.
            control = keycodes[2 * per];
            // xcb hands replies over as malloc memory that the caller frees.
            std::free(map);
        }
    }
    ~FakeKeyboard() { xcb_disconnect(m_connection); }

    void press(xcb_keycode_t key) { send(XCB_KEY_PRESS, key); }
    void release(xcb_keycode_t key) { send(XCB_KEY_RELEASE, key); }
    void tap(xcb_keycode_t key)
    {
        press(key);
        release(key);
    }
    // Waits until the server has handled everything sent.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_keycode_t shift = 0;
    xcb_keycode_t control = 0;
    // "a" on the server's default map: no modifier.
    static constexpr xcb_keycode_t letter = 38;

private:
    void send(quint8 type, xcb_keycode_t key)
    {
        // XCB_CURRENT_TIME asks for no delay; the root window and coordinates matter for pointer
        // motion, not for keys.
        xcb_test_fake_input(m_connection, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // xcb collects requests in a buffer, and without the flush a key press could stay there
        // unsent.
        xcb_flush(m_connection);
    }

    xcb_connection_t* m_connection;
};

} // namespace

TEST(DoubleOptionShortcut, TheX11WatchSeesOnlyModifierKeys)
{
    PrivateDisplay display;
    if (display.name().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed or did not start";
    }
    QList<quint64> changes;
    // The watch is opened before the first key press, as it can't report changes made earlier.
    auto watch = platform::X11ModifierWatch::open(display.name(), [&](quint64 flags) { changes << flags; });
    ASSERT_NE(watch, nullptr) << "Xvfb offers XInput 2";
    FakeKeyboard keyboard(display.name());
    ASSERT_NE(keyboard.control, 0);
    keyboard.press(keyboard.control);
    keyboard.tap(FakeKeyboard::letter);
    keyboard.press(keyboard.shift);
    keyboard.release(keyboard.shift);
    keyboard.release(keyboard.control);
    keyboard.sync();
    // Waiting runs the event loop, in which the watch reports its changes. The exact comparison
    // that follows also fails if the letter key added a fifth one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() >= 4; }, 30000));
    EXPECT_EQ(changes, (QList<quint64>{Flags::control, Flags::control | Flags::shift, Flags::control, 0}));
}

TEST(DoubleOptionShortcut, TwoControlTapsOnTheDisplayFireOnceWithOrWithoutAnActiveWindow)
{
    PrivateDisplay display;
    if (display.name().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed or did not start";
    }
    FakeKeyboard keyboard(display.name());
    // Each mode gets a probe process of its own on the same display, without and with an active
    // window.
    for (const QString& mode : {QString(), QStringLiteral("--active")}) {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the probe at the private display and makes Qt use its xcb platform there,
        // whatever session the tests themselves run in.
        environment.insert(QStringLiteral("DISPLAY"), display.name());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        probe.setProcessEnvironment(environment);
        probe.start(TestEnvironment::fake(QStringLiteral("shortcut-probe")), mode.isEmpty() ? QStringList() : QStringList{mode});
        QStringList lines;
        // Gathers the probe's output in `lines` until the wanted line is there. It also stops when
        // the probe ends, so a crash fails at once; the last check tells the two apart.
        const auto waitFor = [&](const QString& line) {
            return QTest::qWaitFor([&] {
                while (probe.canReadLine()) {
                    lines << QString::fromUtf8(probe.readLine()).trimmed();
                }
                return lines.contains(line) || probe.state() == QProcess::NotRunning;
            }, 60000) && lines.contains(line);
        };
        // The taps must not begin before the probe reports its two monitors, or the first ones
        // would be missed.
        ASSERT_TRUE(waitFor(QStringLiteral("ready 2"))) << "both monitors, mode " << mode.toStdString() << ": "
                                                         << lines.join('|').toStdString()
                                                         << probe.readAllStandardError().toStdString();
        // Waits for the fire of one pair before sending the next. Pairs may follow each other
        // closely because a completed pair is used up, so its second tap doesn't join the next
        // one.
        for (int pair = 0; pair < 3; ++pair) {
            keyboard.tap(keyboard.control);
            keyboard.tap(keyboard.control);
            keyboard.sync();
            ASSERT_TRUE(QTest::qWaitFor([&] {
                while (probe.canReadLine()) {
                    lines << QString::fromUtf8(probe.readLine()).trimmed();
                }
                return lines.count(QStringLiteral("fired")) > pair;
            }, 60000)) << mode.toStdString();
        }
        // With its input closed the probe is expected to end by itself within 30 s.
        probe.closeWriteChannel();
        ASSERT_TRUE(probe.waitForFinished(30000));
        // Reads what came after the last wait, so a surplus fire, such as one from each of the two
        // monitors, shows up in the exact count.
        while (probe.canReadLine()) {
            lines << QString::fromUtf8(probe.readLine()).trimmed();
        }
        EXPECT_EQ(lines.count(QStringLiteral("fired")), 3) << "one fire per double tap, mode " << mode.toStdString();
    }
}
