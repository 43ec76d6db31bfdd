/*
 * Plays key presses into a private X server and compares every flag set the modifier watch reports
 * with the expected sequence. The watch opens before the first key, so no change is missed.
 */
#include "platform/X11ModifierWatch.h"

#include "platform/ModifierFlags.h"
#include "support/PrivateDisplay.h"

#include <QTest>

#include <gtest/gtest.h>

namespace Flags = platform::ModifierFlags;

TEST(X11ModifierWatch, SeesOnlyModifierKeysWithTheStateAfterEachChange)
{
    PrivateDisplay display;
    if (display.name().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed or did not start";
    }
    QList<quint64> changes;
    auto watch = platform::X11ModifierWatch::open(display.name(), [&](quint64 flags) { changes << flags; });
    ASSERT_NE(watch, nullptr) << "Xvfb offers XInput 2";
    FakeKeyboard keyboard(display.name());
    ASSERT_NE(keyboard.control, 0);
    keyboard.press(keyboard.control);
    keyboard.tap(FakeKeyboard::letter);
    keyboard.press(keyboard.shift);
    keyboard.release(keyboard.shift);
    keyboard.release(keyboard.control);
    // Let go again, as xdotool lets a modifier go: the server reports it, and nothing changed.
    keyboard.release(keyboard.control);
    keyboard.tap(keyboard.shift);
    keyboard.sync();
    // Control down, Shift down, Shift up and Control up make four changes, and the Shift tap two
    // more. Waiting for at least six lets the full comparison below catch a surplus one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() >= 6; }, 30000)) << changes.size();
    EXPECT_EQ(changes, (QList<quint64>{Flags::control, Flags::control | Flags::shift, Flags::control, 0, Flags::shift, 0}))
        << "the letter is dropped unread, and a key let go twice changed the state once";
}

TEST(X11ModifierWatch, NoDisplayNoWatch)
{
    EXPECT_EQ(platform::X11ModifierWatch::open(QStringLiteral(":4095"), [](quint64) {}), nullptr);
}
