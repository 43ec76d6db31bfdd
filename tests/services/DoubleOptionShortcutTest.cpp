/*
 * Feeds modifier states to a shortcut that fires on two quick, undisturbed Control taps, and
 * checks when it fires and which monitors feed it. The table test calls handle directly and moves
 * a manual clock between steps, so no real time passes there. Other tests let update install or
 * drop monitors by the preference, send key events to a window, or watch a probe process on a
 * private X display. Firings are counted by the test's own callback or as lines the probe prints.
 */
#include "services/DoubleOptionShortcut.h"

#include "platform/ModifierFlags.h"
#include "platform/NotificationCenter.h"
#include "preferences/SkelbrunePreferences.h"
#include "support/ManualClock.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnvironment.h"

#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

namespace Flags = platform::ModifierFlags;

// One step of a key sequence: the flags after a change, then time passing.
struct Step {
    quint64 flags;
    platform::Millis after = 0ms;
};

// Control pressed alone and released, the release `after` before the next step.
QList<Step> tap(platform::Millis after = 0ms, quint64 extra = 0)
{
    // Both flag states carry `extra`, so a bit such as caps lock stays set through press and
    // release. `after` belongs to the release: tap(300ms) followed by tap() puts the two releases
    // 300 ms apart, because the second press and release come at the same instant.
    return {{Flags::control | extra, 0ms}, {extra, after}};
}

// Plays the groups in order on one fresh shortcut and returns how often it fired. Empty monitors
// keep real input out, so handle sees just these flags. The clock moves after a step has been
// handled, which makes `after` the gap to the next step, across group borders too.
int fires(const QList<QList<Step>>& groups)
{
    ManualClock clock;
    DoubleOptionShortcut shortcut(DoubleOptionShortcut::Monitors{});
    int fired = 0;
    shortcut.fire = [&] { ++fired; };
    for (const auto& group : groups) {
        for (const Step& step : group) {
            shortcut.handle(step.flags);
            clock.advance(step.after);
        }
    }
    return fired;
}

void setShortcutPreference(bool on)
{
    SkelbrunePreferences::shared().setValue(QStringLiteral("settings.doubleOptionOpens"), on);
}

} // namespace

TEST(DoubleOptionShortcut, TapsAndWhatTheyDo)
{
    // The gap that counts runs from release to release: 300 ms pairs, 500 ms does not. With
    // releases at 0, 500 and 800 ms the second fails to pair with the first but serves as the
    // start for the third, hence one firing. A firing uses up both taps, so three quick taps give
    // 1 and four give 2.
    const struct {
        const char* name;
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
        {"each change reported twice, as by both monitors",
         {{{Flags::control}, {Flags::control}, {0}, {0, 100ms}}, {{Flags::control}, {Flags::control}, {0}, {0}}}, 1},
        {"a release without a press between the taps", {tap(100ms), {{0, 100ms}}, tap()}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fires(c.steps), c.fires) << c.name;
    }
}

TEST(DoubleOptionShortcut, UpdateInstallsBothMonitorsOnlyWhileThePreferenceIsOn)
{
    int alive = 0;
    struct Counted final : DoubleOptionShortcut::Monitor {
        // Counts live monitors through a reference to the test's `alive`, which is declared before
        // both shortcuts and so outlives the monitors they own.
        explicit Counted(int& alive) : alive(alive) { ++alive; }
        ~Counted() override { --alive; }
        int& alive;
    };
    const auto install = [&alive](std::function<void(quint64)>) { return std::make_unique<Counted>(alive); };
    DoubleOptionShortcut shortcut(DoubleOptionShortcut::Monitors{install, install});
    // Declared after `shortcut`, so it is destroyed first and takes the connection with it before
    // the lambda's reference to `shortcut` goes stale.
    QObject context;
    QObject::connect(&platform::NotificationCenter::shared(), &platform::NotificationCenter::shortcutChanged, &context,
                     [&] { shortcut.update(); });

    shortcut.update();
    EXPECT_EQ(alive, 0) << "off by default";
    setShortcutPreference(true);
    shortcut.update();
    // A repeated update must not install a second set: the count stays at 2, not 4.
    shortcut.update();
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(shortcut.monitorCount(), 2u);
    setShortcutPreference(false);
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
    DoubleOptionShortcut shortcut;
    int fired = 0;
    shortcut.fire = [&] { ++fired; };
    shortcut.update();
    ASSERT_EQ(shortcut.monitorCount(), 1u) << "no X11 watch off X11: the local monitor only";

    QWidget widget;
    widget.show();
    QWindow* window = widget.windowHandle();
    ASSERT_NE(window, nullptr);
    // As the window system reports them: the modifiers before the event.
    const auto send = [window](QEvent::Type type, int key, Qt::KeyboardModifiers before) {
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

    // A full second separates these taps from the pair above. From here the clock stands still, so
    // time alone would let the two Control taps pair, and just the Shift tap between them can
    // prevent it.
    clock.advance(1s);
    send(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    send(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    controlTap();
    EXPECT_EQ(fired, 1) << "shift between the taps";
}

TEST(DoubleOptionShortcut, TwoControlTapsOnTheDisplayFireOnceWithOrWithoutAnActiveWindow)
{
    PrivateDisplay display;
    if (display.name().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed or did not start";
    }
    FakeKeyboard keyboard(display.name());
    for (const QString& mode : {QString(), QStringLiteral("--active")}) {
        QProcess probe;
        probe.setProcessEnvironment(TestEnvironment::onDisplay(display.name()));
        probe.start(TestEnvironment::fake(QStringLiteral("shortcut-probe")), mode.isEmpty() ? QStringList() : QStringList{mode});
        QStringList lines;
        // Collects the probe's output until `line` turns up. A probe that exits ends the wait
        // early, and the second check of `lines` then turns that into a failure instead of a wait
        // of 60 seconds.
        const auto waitFor = [&](const QString& line) {
            return QTest::qWaitFor([&] {
                while (probe.canReadLine()) {
                    lines << QString::fromUtf8(probe.readLine()).trimmed();
                }
                return lines.contains(line) || probe.state() == QProcess::NotRunning;
            }, 60000) && lines.contains(line);
        };
        ASSERT_TRUE(waitFor(QStringLiteral("ready 2"))) << "both monitors, mode " << mode.toStdString() << ": "
                                                         << lines.join('|').toStdString()
                                                         << probe.readAllStandardError().toStdString();
        for (int pair = 0; pair < 3; ++pair) {
            keyboard.tap(keyboard.control);
            keyboard.tap(keyboard.control);
            keyboard.sync();
            ASSERT_TRUE(QTest::qWaitFor([&] {
                while (probe.canReadLine()) {
                    lines << QString::fromUtf8(probe.readLine()).trimmed();
                }
                // `lines` keeps growing over the pairs, so pair 0 needs one firing, pair 1 two and
                // pair 2 three.
                return lines.count(QStringLiteral("fired")) > pair;
            }, 60000)) << mode.toStdString() << " pair " << pair << " " << lines.join('|').toStdString() << "\n" << probe.readAllStandardError().toStdString();
        }
        probe.closeWriteChannel();
        ASSERT_TRUE(probe.waitForFinished(30000));
        // Reads what came out before the exit: an extra firing, as when both monitors count the
        // same tap, would push the total past 3.
        while (probe.canReadLine()) {
            lines << QString::fromUtf8(probe.readLine()).trimmed();
        }
        EXPECT_EQ(lines.count(QStringLiteral("fired")), 3) << "one fire per double tap, mode " << mode.toStdString();
    }
}
