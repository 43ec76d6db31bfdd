#include "conversation/ConversationPanel.h"
#include "conversation/HerdrOutputView.h"
#include "conversation/RenameDialog.h"
#include "conversation/WindowSectionKit.h"
#include "hub/DraftStore.h"
#include "terminal/HerdrTerminalSheet.h"
#include "terminal/SkelbruneTerminalView.h"
#include "ui/SheetLayer.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QAbstractButton>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace WindowSectionKit;

namespace {

// The conversation window, shown and active, over the hub connected to the fake Herdr with pane p1 of
// session "default" selected in `status`. Prompts are logged instead of sent.
struct LiveWindow {
    explicit LiveWindow(const QString& status) : hub(services())
    {
        const QJsonObject pane{{"pane_id", "p1"}, {"agent", "claude"}, {"agent_status", status}, {"terminal_id", "tp1"}};
        herdr.fake.setScenario({
            {"api schema --json", schema(3)},
            {listSessions.join(' '), reply(sessionList({{"default", ""}}))},
            {"integration status", QJsonObject{{"stdout", "claude: current (1)\n"}}},
            {"--session default agent list", reply({{"agents", QJsonArray{pane}}})},
            {paneRead("default", "p1").join(' '), QJsonObject{{"stdout", "❯"}}},
            {"--session default agent read p1 --source visible --format text", QJsonObject{{"stdout", "❯"}}},
        });
        hub.connect();
        EXPECT_TRUE(waitUntil([&] { return hub.connected() && !hub.agents().isEmpty(); }));
        if (!hub.agents().isEmpty()) {
            hub.select(hub.agents().first(), false);
        }
        ConversationHubActions actions;
        actions.sendPrompt = [this](HerdrClient& client) { sent << client.draftStore()->draft(*client.selectedID()); };
        view = std::make_unique<HerdrOutputView>(hub, [] {}, [](bool) {}, actions);
        view->resize(526, 596);
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    ~LiveWindow()
    {
        view.reset();
        // A closed terminal's cancelled check ends after its grace period.
        clock.advance(platform::Millis(20'000));
        settle();
    }
    [[nodiscard]] ConversationPanel& panel() const { return view->panel(); }
    [[nodiscard]] QString id() const { return hub.selectedID().value_or(QString()); }

    ManualClock clock;
    HerdrOnPath herdr;
    HerdrClient hub;
    QStringList sent;
    std::unique_ptr<HerdrOutputView> view;
};

// Notes the presses of one key that reach `widget` itself.
struct Witness final : QObject {
    Witness(QWidget& widget, int key) : widget(widget), key(key) { widget.installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        heard = heard
                || (watched == &widget && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key);
        return false;
    }
    QWidget& widget;
    int key;
    bool heard = false;
};

void copyImageOnly()
{
    auto* data = new QMimeData;
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    data->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(data);
}

QWidget* renameField(LiveWindow& w)
{
    w.panel().update([](auto& state) { state.renaming = true; });
    auto* dialog = qobject_cast<RenameDialog*>(w.view->sheetLayer().current());
    return dialog ? dialog->field() : nullptr;
}

QWidget* liveTerminal(LiveWindow& w)
{
    w.view->openTerminal();
    HerdrTerminalSheet* sheet = w.view->terminalSheet();
    if (!sheet) {
        return nullptr;
    }
    QTest::mouseClick(sheet->view(), Qt::LeftButton);  // the keyboard goes to the terminal
    return sheet->view();
}

} // namespace

// A sheet is modal: the composer's Ctrl+Return and Ctrl+. and its Ctrl+V of an image never act from it,
// and the key reaches the sheet's own field or terminal.
TEST(ConversationSheets, KeysInASheetNeverReachTheComposer)
{
    enum class Effect { sends, stops, attaches };
    const struct {
        const char* name;
        const char* status;
        QString draft;
        std::function<QWidget*(LiveWindow&)> open;
        Qt::Key key;
        Effect effect;
    } cases[] = {
        {"Ctrl+Return in the rename field", "idle", "hello", renameField, Qt::Key_Return, Effect::sends},
        {"Ctrl+Return in the live terminal", "idle", "hello", liveTerminal, Qt::Key_Return, Effect::sends},
        {"Ctrl+. in the live terminal", "working", "", liveTerminal, Qt::Key_Period, Effect::stops},
        {"Ctrl+V of an image in the live terminal", "idle", "", liveTerminal, Qt::Key_V, Effect::attaches},
        {"Ctrl+V of an image in the rename field", "idle", "", renameField, Qt::Key_V, Effect::attaches},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveWindow w(c.status);
        ASSERT_FALSE(w.id().isEmpty());
        w.panel().setDraft(c.draft);
        if (c.effect == Effect::sends) {
            ASSERT_TRUE(w.panel().canSubmit());  // without the sheet, the key would send
        }
        if (c.effect == Effect::attaches) {
            copyImageOnly();
        }
        QWidget* target = c.open(w);
        ASSERT_TRUE(target);
        Witness witness(*target, c.key);
        QTest::keyClick(target, c.key, Qt::ControlModifier);
        EXPECT_TRUE(witness.heard);
        EXPECT_TRUE(w.sent.isEmpty());
        EXPECT_EQ(w.panel().draft(), c.draft);
        EXPECT_TRUE(w.hub.stopping().isEmpty());
        EXPECT_FALSE(w.hub.sendStatus().contains(w.id())) << w.hub.sendStatus().value(w.id()).toStdString();
        EXPECT_TRUE(w.panel().attachments().isEmpty());
    }
    QGuiApplication::clipboard()->clear();
}

// A sheet keeps the keyboard when its focused button is disabled (as the migration sheet's are while it
// connects): the focus moves within the sheet, never to the composer behind it, so Escape then closes the
// sheet and not the window.
TEST(ConversationSheets, TheKeyboardStaysInASheetWhoseFocusedButtonIsDisabled)
{
    LiveWindow w("idle");
    ASSERT_TRUE(renameField(w));
    SheetLayer& layer = w.view->sheetLayer();
    const QList<QAbstractButton*> buttons = layer.current()->findChildren<QAbstractButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    QAbstractButton* button = buttons.last();
    button->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), button);

    button->setEnabled(false);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_TRUE(layer.isAncestorOf(focused)) << focused->metaObject()->className();
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_FALSE(w.panel().state().renaming) << "Escape closes the sheet";
    EXPECT_TRUE(w.view->isVisible()) << "and leaves the window";
}

// The rename dialog opens with the keyboard in its field: what is typed is the name, and Return saves it.
TEST(ConversationSheets, TheRenameDialogTakesTypingAndReturnSaves)
{
    LiveWindow w("idle");
    ASSERT_TRUE(renameField(w));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused, renameField(w));
    QTest::keyClicks(focused, "Zed");
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_FALSE(w.panel().state().renaming);
    EXPECT_EQ(w.panel().displayTitle(), "Zed");
}

namespace {

// What `widget` is, for a message: its class, its name and its text.
std::string described(const QWidget* widget)
{
    if (!widget) {
        return "nothing";
    }
    std::string what = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) {
        what += " " + widget->objectName().toStdString();
    }
    if (const QString text = widget->property("text").toString(); !text.isEmpty()) {
        what += " \"" + text.toStdString() + "\"";
    }
    return what;
}

} // namespace

// Tab goes round the whole window of a waiting agent with its controls out: from the reply field through
// every shown control that takes Tab and back to the field, and Shift+Tab goes the same way back. The
// keyboard never leaves the window.
TEST(ConversationSheets, TabGoesRoundTheWholeWindow)
{
    LiveWindow w("blocked");
    w.panel().update([](auto& state) { state.raw = true; });
    settle();
    QWidget* start = QApplication::focusWidget();
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(start->window(), w.view.get());

    QSet<QWidget*> stops;
    for (QWidget* each : w.view->findChildren<QWidget*>()) {
        if (each->window() == w.view.get() && each->isVisibleTo(w.view.get()) && each->isEnabled() &&
            (each->focusPolicy() & Qt::TabFocus) && !each->focusProxy() && !each->size().isEmpty()) {
            stops << each;
        }
    }
    const auto round = [&](Qt::Key key) {
        QList<QWidget*> passed;
        for (qsizetype press = 0; press <= stops.size(); ++press) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QWidget* now = QApplication::focusWidget();
            EXPECT_TRUE(now && now->window() == w.view.get()) << described(now) << " after " << press + 1 << " presses";
            if (!now || now == start || now->window() != w.view.get()) {
                break;
            }
            passed << now;
        }
        return passed;
    };
    const QList<QWidget*> forward = round(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), start) << "Tab comes back round to " << described(start);
    for (QWidget* stop : std::as_const(stops)) {
        EXPECT_TRUE(stop == start || forward.contains(stop)) << described(stop) << " is never reached";
    }
    QList<QWidget*> back = round(Qt::Key_Backtab);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, forward) << "Shift+Tab goes the same way back";
}
