/*
 * Checks the mapping from a Qt key event to a card key, and the filtering of real key clicks in a
 * shown window. The second test keeps two counts, what the handler is offered and what the line
 * edit submits, so a key taken, passed on or sent while the monitor is off can be told apart.
 */
#include "commands/KeyDownMonitor.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

TEST(KeyDownMonitor, MapsTheCardKeysAndLetsShiftedOnesGo)
{
    using Key = KeyDownMonitor::Key;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Key> mapped;
    } cases[] = {
        {Qt::Key_Up, Qt::NoModifier, Key::up},           {Qt::Key_Down, Qt::NoModifier, Key::down},
        {Qt::Key_Tab, Qt::NoModifier, Key::tab},         {Qt::Key_Tab, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Escape, Qt::NoModifier, Key::escape},   {Qt::Key_Return, Qt::NoModifier, Key::enter},
        {Qt::Key_Enter, Qt::KeypadModifier, Key::enter}, {Qt::Key_Return, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_A, Qt::NoModifier, std::nullopt},       {Qt::Key_Left, Qt::NoModifier, std::nullopt},
    };
    for (const auto& sample : cases) {
        const QKeyEvent event(QEvent::KeyPress, sample.key, sample.modifiers);
        EXPECT_EQ(KeyDownMonitor::key(event), sample.mapped) << sample.key;
    }
}

TEST(KeyDownMonitor, ATakenKeyReachesNoViewAndEachPressIsOfferedOnce)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    int offered = 0;
    // The handler reads this flag by reference at each press, so flipping it turns the same
    // monitor from swallowing keys to passing them on.
    bool take = true;
    KeyDownMonitor monitor([&](KeyDownMonitor::Key) {
        ++offered;
        return take;
    });
    monitor.setActive(true);
    int submitted = 0;
    QObject::connect(field, &QLineEdit::returnPressed, [&submitted] { ++submitted; });
    QTest::keyClick(field, Qt::Key_Return);  // taken: the field never sees it
    EXPECT_EQ(submitted, 0);
    EXPECT_EQ(offered, 1);
    take = false;
    QTest::keyClick(field, Qt::Key_Escape);  // passed on, also up to the window, but offered once
    EXPECT_EQ(offered, 2);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(submitted, 1);
    EXPECT_EQ(offered, 3);
    // Switched off, the monitor offers nothing: offered stays at 3 while the field still submits,
    // from 1 to 2.
    monitor.setActive(false);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(offered, 3);
    EXPECT_EQ(submitted, 2);
}
