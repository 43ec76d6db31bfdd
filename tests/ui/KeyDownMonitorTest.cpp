#include "ui/KeyDownMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Key = KeyDownMonitor::Key;

// Counts the presses of one key (not of the modifier keys held with it) that reach the widget it watches.
struct PressCounter final : QObject {
    explicit PressCounter(int key) : key(key) {}
    int key;
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        presses += event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key;
        return false;
    }
};

// A window with a focused field, a monitor scoped to the window and a record of what it was offered.
struct Window {
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    std::vector<Key> offered;
    bool take = true;
    KeyDownMonitor monitor{&window, [this](Key key) {
                               offered.push_back(key);
                               return take;
                           }};

    Window()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        monitor.setActive(true);
    }

    // Presses `key` in `target` (the field by default); true when the press reached it.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* target = nullptr)
    {
        target = target ? target : field;
        PressCounter counter(key);
        target->installEventFilter(&counter);
        QTest::keyClick(target, key, modifiers);
        target->removeEventFilter(&counter);
        return counter.presses == 1;
    }
};

} // namespace

TEST(KeyDownMonitor, KeysReachHandleOnceAndTakenOnesReachNoView)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool take;
        std::optional<Key> offered;
    } cases[] = {
        {Qt::Key_Up, Qt::NoModifier, true, Key::up},
        {Qt::Key_Up, Qt::ShiftModifier, true, Key::up},
        {Qt::Key_Down, Qt::ControlModifier, true, Key::down},
        {Qt::Key_Tab, Qt::NoModifier, true, Key::tab},
        {Qt::Key_Tab, Qt::ShiftModifier, true, std::nullopt},
        {Qt::Key_Backtab, Qt::ShiftModifier, true, std::nullopt},
        {Qt::Key_Escape, Qt::NoModifier, true, Key::escape},
        {Qt::Key_Escape, Qt::ShiftModifier, true, Key::escape},
        {Qt::Key_Return, Qt::NoModifier, true, Key::enter},
        {Qt::Key_Return, Qt::ControlModifier, true, Key::enter},
        {Qt::Key_Return, Qt::ShiftModifier, true, std::nullopt},
        {Qt::Key_Enter, Qt::KeypadModifier, true, Key::enter},
        {Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier, true, std::nullopt},
        {Qt::Key_Return, Qt::NoModifier, false, Key::enter},
        {Qt::Key_Up, Qt::NoModifier, false, Key::up},
        {Qt::Key_A, Qt::NoModifier, true, std::nullopt},
        {Qt::Key_5, Qt::NoModifier, true, std::nullopt},
        {Qt::Key_Space, Qt::NoModifier, true, std::nullopt},
        {Qt::Key_Delete, Qt::NoModifier, true, std::nullopt},
        {Qt::Key_Backspace, Qt::NoModifier, true, std::nullopt},
        {Qt::Key_Left, Qt::NoModifier, true, std::nullopt},
        {Qt::Key_Right, Qt::NoModifier, true, std::nullopt},
    };
    Window shown;
    for (const auto& sample : cases) {
        shown.offered.clear();
        shown.take = sample.take;
        const bool reached = shown.press(sample.key, sample.modifiers);
        const std::vector<Key> expected = sample.offered ? std::vector<Key>{*sample.offered} : std::vector<Key>{};
        EXPECT_EQ(shown.offered, expected) << sample.key << " " << sample.modifiers;
        EXPECT_EQ(reached, !(sample.offered && sample.take)) << sample.key << " " << sample.modifiers;
    }
}

TEST(KeyDownMonitor, ATakenKeyFiresNoShortcutAndAPassedOneReachesTheFieldUnchanged)
{
    Window shown;
    int closed = 0;
    QShortcut escape(QKeySequence(Qt::Key_Escape), &shown.window);
    QObject::connect(&escape, &QShortcut::activated, [&closed] { ++closed; });
    shown.press(Qt::Key_Escape);
    EXPECT_EQ(closed, 0);
    shown.monitor.setActive(false);
    shown.press(Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(shown.offered.size(), 1);

    shown.monitor.setActive(true);
    shown.take = false;
    QTest::keyClicks(shown.field, QStringLiteral("ab"));
    QTest::keyClick(shown.field, Qt::Key_Left);
    int submitted = 0;
    QObject::connect(shown.field, &QLineEdit::returnPressed, [&submitted] { ++submitted; });
    QTest::keyClicks(shown.field, QStringLiteral("c"));
    QTest::keyClick(shown.field, Qt::Key_Return);
    EXPECT_EQ(shown.field->text(), QStringLiteral("acb"));
    EXPECT_EQ(submitted, 1);
}

TEST(KeyDownMonitor, OnlyPressesAimedInsideItsScopeCount)
{
    Window shown;
    auto* sheet = new QWidget(&shown.window);
    sheet->setProperty("conversationSheet", true);
    auto* sheetField = new QLineEdit(sheet);
    sheet->show();
    QWidget other;
    auto* otherField = new QLineEdit(&other);
    other.show();

    EXPECT_TRUE(shown.press(Qt::Key_Return, Qt::NoModifier, sheetField));
    EXPECT_TRUE(shown.press(Qt::Key_Return, Qt::NoModifier, otherField));
    EXPECT_TRUE(shown.offered.empty());
    shown.monitor.setScope(nullptr);
    EXPECT_TRUE(shown.press(Qt::Key_Return));
    EXPECT_TRUE(shown.offered.empty());
    shown.monitor.setScope(&shown.window);
    EXPECT_FALSE(shown.press(Qt::Key_Return));
    EXPECT_EQ(shown.offered, std::vector<Key>{Key::enter});
}

TEST(KeyDownMonitor, SwitchingOnTwiceLeavesOneMonitorAndOffLeavesNone)
{
    Window shown;
    shown.monitor.setActive(false);
    shown.monitor.setActive(true);
    shown.monitor.setActive(true);
    shown.press(Qt::Key_Down);
    EXPECT_EQ(shown.offered, std::vector<Key>{Key::down});
    shown.monitor.setActive(false);
    EXPECT_TRUE(shown.press(Qt::Key_Down));
    EXPECT_EQ(shown.offered.size(), 1);
}

TEST(KeyDownMonitor, AKeyTakenByAHandleThatSwitchesItOffIsStillConsumed)
{
    Window shown;
    shown.monitor.setActive(false);
    int submitted = 0;
    QObject::connect(shown.field, &QLineEdit::returnPressed, [&submitted] { ++submitted; });
    int taken = 0;
    KeyDownMonitor* self = nullptr;
    // As a chosen command closes the menu whose monitor took the key.
    KeyDownMonitor closing(&shown.window, [&](Key) {
        ++taken;
        self->setActive(false);
        return true;
    });
    self = &closing;
    closing.setActive(true);
    QTest::keyClick(shown.field, Qt::Key_Return);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(submitted, 0);
    QTest::keyClick(shown.field, Qt::Key_Return);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(submitted, 1);
}

// Return on a menu row opens a card whose own monitor comes ahead of the menu's: the press that opened it
// is the menu's, and only the next Return is the card's.
TEST(KeyDownMonitor, AMonitorSwitchedOnByAHandleLetsThatPressPass)
{
    Window shown;
    shown.monitor.setActive(false);
    std::vector<Key> card;
    KeyDownMonitor cardKeys(&shown.window, [&card](Key key) {
        card.push_back(key);
        return true;
    });
    KeyDownMonitor* menu = nullptr;
    KeyDownMonitor menuKeys(&shown.window, [&](Key) {
        menu->setActive(false);
        cardKeys.setActive(true);
        return true;
    });
    menu = &menuKeys;
    menuKeys.setActive(true);

    EXPECT_FALSE(shown.press(Qt::Key_Return)) << "the press that opened the card reaches no view";
    EXPECT_TRUE(card.empty()) << "nor the card";
    EXPECT_FALSE(shown.press(Qt::Key_Return));
    EXPECT_EQ(card, std::vector<Key>{Key::enter});
}

// A key held down repeats: a held Return or Enter never chooses, nor reaches the field behind, while a
// held arrow goes on moving.
TEST(KeyDownMonitor, AHeldReturnIsNeverOfferedButAHeldArrowIs)
{
    Window shown;
    int submitted = 0;
    QObject::connect(shown.field, &QLineEdit::returnPressed, [&submitted] { ++submitted; });
    quint64 stamp = 0;
    const auto held = [&](Qt::Key key) {
        const QString text = key == Qt::Key_Return || key == Qt::Key_Enter ? QStringLiteral("\r") : QString();
        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier, text, true);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, true);
        override.setTimestamp(++stamp);
        press.setTimestamp(stamp);
        QApplication::sendEvent(shown.field, &override);
        QApplication::sendEvent(shown.field, &press);
    };
    for (const bool take : {true, false}) {
        shown.take = take;
        shown.offered.clear();
        held(Qt::Key_Return);
        held(Qt::Key_Enter);
        held(Qt::Key_Down);
        held(Qt::Key_Up);
        EXPECT_EQ(shown.offered, (std::vector<Key>{Key::down, Key::up})) << take;
        EXPECT_EQ(submitted, 0) << take;
    }
}
