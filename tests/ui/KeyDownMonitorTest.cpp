#include "ui/KeyDownMonitor.h"

#include "support/ManualEventClock.h"
#include "ui/GlassSurface.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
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

// X reports a held key as a release and a press of one stamp, and Qt flags the press as a repeat only when
// it was queued already: a press stamped with the release before it is a repeat all the same.
TEST(KeyDownMonitor, APressStampedWithTheReleaseBeforeItIsARepeat)
{
    Window shown;
    int submitted = 0;
    QObject::connect(shown.field, &QLineEdit::returnPressed, [&submitted] { ++submitted; });
    const struct {
        Qt::Key key;
        quint32 released;
        quint32 pressed;
        bool offered;
    } cases[] = {
        {Qt::Key_Return, 1000, 1000, false},
        {Qt::Key_Enter, 2000, 2000, false},
        {Qt::Key_Return, 3000, 3090, true},  // let go, then pressed again
        {Qt::Key_Down, 4000, 4000, true},    // a held arrow goes on moving
    };
    for (const auto& sample : cases) {
        shown.offered.clear();
        ManualEventClock::release(*shown.field, sample.key, sample.released);
        ManualEventClock::press(*shown.field, sample.key, sample.pressed);
        EXPECT_EQ(!shown.offered.empty(), sample.offered) << sample.key << " at " << sample.pressed;
    }
    EXPECT_EQ(submitted, 0);
}

namespace {

// A window whose focused field sits beside a card; the card's monitor is the card's, and the window's own
// monitor stands for whatever else takes keys there (a menu or card over it). The keys act on the card's
// header and on a row in a view of its own; below them lies the rest of the card, its foot.
struct CardWindow : Window {
    ManualEventClock server{kDrawn};
    QWidget* card = new QWidget(&window);
    QWidget* header = new QWidget(card);
    QWidget* view = new QWidget(card);
    QWidget* row = new QWidget(view);
    std::vector<Key> cardOffered;
    KeyDownMonitor cardKeys{&window, [this](Key key) {
                                cardOffered.push_back(key);
                                return true;
                            }};
    static constexpr quint32 kDrawn = 100000;

    CardWindow()
    {
        window.resize(400, 300);
        card->setGeometry(20, 120, 200, 100);
        header->setGeometry(0, 0, 200, 20);
        view->setGeometry(0, 30, 200, 50);
        row->setGeometry(0, 5, 200, 30);
        cardKeys.guard(card, [this] { return QList<const QWidget*>{header, row}; });
        card->show();
        cardKeys.setActive(true);
        EXPECT_TRUE(QTest::qWaitFor([this] { return cardKeys.drawnInView(); }));
    }

    // A surface laid over the content, a child of the window stacked above the card.
    QWidget* surface(const QRect& place)
    {
        auto* widget = new QWidget(&window);
        GlassSurface::standOverContent(*widget);
        widget->setGeometry(place);
        widget->show();
        return widget;
    }
};

} // namespace

// A card takes keys only while what it shows of its header and its row is whole and on top: a surface laid
// over the content (a menu, another card, a sheet) stacked above them, an edge that cuts them, or a scroll
// view that has them out of sight or masked, leaves its keys to the rest. Its foot may be cut or covered.
TEST(KeyDownMonitor, ACardTakesKeysOnlyWhileNothingCoversIt)
{
    const struct {
        const char* name;
        std::function<void(CardWindow&)> arrange;
        bool inView;
    } cases[] = {
        {"alone", [](CardWindow&) {}, true},
        {"a surface over its row", [](CardWindow& w) { w.surface({150, 170, 50, 50}); }, false},
        {"a surface over its header", [](CardWindow& w) { w.surface({0, 100, 60, 30}); }, false},
        {"a surface over its foot only", [](CardWindow& w) { w.surface({20, 200, 200, 40}); }, true},
        {"a surface beside it", [](CardWindow& w) { w.surface({230, 120, 100, 100}); }, true},
        {"a hidden surface", [](CardWindow& w) { w.surface({20, 120, 200, 100})->hide(); }, true},
        {"a surface below it", [](CardWindow& w) { w.surface({0, 0, 400, 300}); w.card->raise(); }, true},
        {"a plain widget over it", [](CardWindow& w) { (new QWidget(&w.window))->setGeometry(0, 0, 400, 300); }, true},
        {"a surface inside it", [](CardWindow& w) {
             auto* inner = new QWidget(w.card);
             GlassSurface::standOverContent(*inner);
             inner->setGeometry(0, 0, 50, 50);
             inner->show();
         }, true},
        {"cut at the window's edge", [](CardWindow& w) { w.card->move(300, 120); }, false},
        {"its foot cut by the window's edge", [](CardWindow& w) { w.card->move(20, 230); }, true},
        {"its row cut by the window's edge", [](CardWindow& w) { w.card->move(20, 250); }, false},
        {"its row scrolled out of its view", [](CardWindow& w) { w.row->move(0, 30); }, false},
        {"its row masked out of its view", [](CardWindow& w) { w.view->setMask(QRegion(0, 0, 200, 20)); }, false},
    };
    for (const auto& sample : cases) {
        SCOPED_TRACE(sample.name);
        CardWindow w;
        sample.arrange(w);
        EXPECT_EQ(KeyDownMonitor::inView(*w.card, {w.header, w.row}), sample.inView);
        ManualEventClock::press(*w.field, Qt::Key_Down, CardWindow::kDrawn + 600);
        EXPECT_EQ(w.cardOffered.size(), sample.inView ? 1 : 0);
        EXPECT_EQ(w.offered.size(), sample.inView ? 0 : 1) << "the key goes on to the rest";
    }
}

// A card takes no key in its first half second in view, by the key's own stamp against the window system's
// time when it was drawn: an arrow or a Return pressed before the card was drawn, or in that half second,
// chooses nothing however late it is handled, and goes on. So does a key within half a second of an arrow
// it refused: Down and Return in a quick pair are one gesture, meant for something else. A click on the
// card after it was drawn ends the wait.
TEST(KeyDownMonitor, ACardTakesNoKeyPressedInItsFirstHalfSecondInView)
{
    enum class Step { key, clickCard, clickField };
    constexpr quint32 drawn = CardWindow::kDrawn;
    const struct {
        const char* name;
        std::vector<std::tuple<Step, Qt::Key, quint32>> steps;
        std::vector<Key> taken;
    } cases[] = {
        {"Return pressed before it was drawn", {{Step::key, Qt::Key_Return, drawn - 10}}, {}},
        {"Return pressed in its first half second", {{Step::key, Qt::Key_Return, drawn + 499}}, {}},
        {"Return pressed after it", {{Step::key, Qt::Key_Return, drawn + 500}}, {Key::enter}},
        {"an arrow and Return in its first half second",
         {{Step::key, Qt::Key_Down, drawn + 100}, {Step::key, Qt::Key_Return, drawn + 150}}, {}},
        {"an arrow before it was drawn, Return in its first half second",
         {{Step::key, Qt::Key_Down, drawn - 5}, {Step::key, Qt::Key_Return, drawn + 100}}, {}},
        {"an arrow in its first half second, Return and an arrow just after it",
         {{Step::key, Qt::Key_Down, drawn + 300}, {Step::key, Qt::Key_Return, drawn + 600},
          {Step::key, Qt::Key_Up, drawn + 700}},
         {}},
        {"an arrow in its first half second, Return half a second later",
         {{Step::key, Qt::Key_Down, drawn + 300}, {Step::key, Qt::Key_Return, drawn + 800}}, {Key::enter}},
        {"an arrow and Return after it",
         {{Step::key, Qt::Key_Down, drawn + 600}, {Step::key, Qt::Key_Return, drawn + 601}}, {Key::down, Key::enter}},
        {"after a click on it",
         {{Step::clickCard, {}, 0}, {Step::key, Qt::Key_Down, drawn + 100}, {Step::key, Qt::Key_Return, drawn + 101}},
         {Key::down, Key::enter}},
        {"after a click elsewhere", {{Step::clickField, {}, 0}, {Step::key, Qt::Key_Return, drawn + 100}}, {}},
    };
    for (const auto& sample : cases) {
        SCOPED_TRACE(sample.name);
        CardWindow w;
        // The main thread is late: every key is handled well after the wait is over.
        w.server.set(drawn + 10000);
        std::size_t refused = 0;
        for (const auto& [step, key, stamp] : sample.steps) {
            if (step == Step::key) {
                ManualEventClock::press(*w.field, key, stamp);
                ++refused;
            } else {
                QTest::mouseClick(step == Step::clickCard ? w.card : w.field, Qt::LeftButton);
            }
        }
        EXPECT_EQ(w.cardOffered, sample.taken);
        EXPECT_EQ(w.offered.size(), refused - sample.taken.size()) << "what the card refuses goes on";
    }
}

// While another card stands aside for this one, the keys it refuses in its wait were meant for that card:
// they are swallowed, and reach neither the field nor anything else. Once it is back, they go on again.
TEST(KeyDownMonitor, KeysRefusedBesideACardThatSteppedAsideAreSwallowed)
{
    CardWindow w;
    auto* aside = new QWidget(&w.window);
    KeyDownMonitor::stepAside(*aside, true);
    w.server.set(CardWindow::kDrawn + 10000);
    ManualEventClock::press(*w.field, Qt::Key_Down, CardWindow::kDrawn + 100);
    ManualEventClock::press(*w.field, Qt::Key_Return, CardWindow::kDrawn + 150);
    EXPECT_TRUE(w.cardOffered.empty());
    EXPECT_TRUE(w.offered.empty()) << "swallowed";
    ManualEventClock::press(*w.field, Qt::Key_Tab, CardWindow::kDrawn + 160);
    EXPECT_EQ(w.cardOffered, std::vector<Key>{Key::tab}) << "the wait holds only arrows and Return";

    KeyDownMonitor::stepAside(*aside, false);
    ManualEventClock::press(*w.field, Qt::Key_Return, CardWindow::kDrawn + 200);
    EXPECT_EQ(w.offered, std::vector<Key>{Key::enter});
    ManualEventClock::press(*w.field, Qt::Key_Return, CardWindow::kDrawn + 700);
    EXPECT_EQ(w.cardOffered, (std::vector<Key>{Key::tab, Key::enter}));
}

// A card that a surface covers and then uncovers waits again from when it is drawn in view again.
TEST(KeyDownMonitor, ACardUncoveredWaitsAgain)
{
    CardWindow w;
    ManualEventClock::press(*w.field, Qt::Key_Return, CardWindow::kDrawn + 600);
    ASSERT_EQ(w.cardOffered, std::vector<Key>{Key::enter});
    QWidget* cover = w.surface(w.card->geometry());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.cardKeys.drawnInView(); }));
    ManualEventClock::press(*w.field, Qt::Key_Return, CardWindow::kDrawn + 700);
    EXPECT_EQ(w.cardOffered.size(), 1);
    EXPECT_EQ(w.offered, std::vector<Key>{Key::enter});

    const quint32 shown = CardWindow::kDrawn + 800;
    w.server.set(shown);
    cover->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.cardKeys.drawnInView(); }));
    w.offered.clear();
    w.take = false;
    ManualEventClock::press(*w.field, Qt::Key_Return, shown + 499);
    EXPECT_EQ(w.cardOffered.size(), 1);
    ManualEventClock::press(*w.field, Qt::Key_Return, shown + 500);
    EXPECT_EQ(w.cardOffered.size(), 2);
}
