/*
 * Drives the live terminal's sheet against a fake Herdr and checks both directions: the user's
 * pointer, wheel and keys must reach the program as JSON records, and the program's stream must
 * show in the status, the buttons and the pictures. The usual path is to build a Sheet, wait until
 * its session is connected, send events to its view or click its buttons, then compare the records
 * the fake received. The wait matters because a child process serves the connection. The gallery
 * cases draw the sheet and read pixels back; two of them show it in a window over a host instead
 * of using Sheet. The pointer arithmetic is checked on its own, without a process.
 */
#include "conversation/HerdrOutputView.h"
#include "support/CopiedText.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "support/TerminalTestKit.h"
#include "terminal/HerdrTerminalSheet.h"
#include "terminal/HerdrTerminalSurface.h"
#include "terminal/SkelbruneTerminalView.h"
#include "ui/ElidedLine.h"
#include "ui/SheetWindow.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <csignal>

using namespace TerminalTestKit;

namespace {

// An agent's approval screen: colours, bold, inverse, a box-drawing menu, the cursor after the prompt.
const QByteArray kScreen =
    "\x1b[2J\x1b[H"
    " \x1b[1;38;5;208m\xe2\x9c\xbb Claude Code\x1b[0m  \x1b[2m~/work/skelbrune\x1b[0m\r\n\r\n"
    " \x1b[1mDo you want to make this edit to\x1b[0m \x1b[36msrc/main.cpp\x1b[0m?\r\n\r\n"
    " \xe2\x95\xad\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"
    "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"
    "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"
    "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x95\xae\r\n"
    " \xe2\x94\x82 \x1b[7;34m\xe2\x9d\xaf 1. Yes                      \x1b[0m \xe2\x94\x82\r\n"
    " \xe2\x94\x82   2. Yes, and don't ask again  \xe2\x94\x82\r\n"
    " \xe2\x94\x82   3. No, and tell Claude (esc) \xe2\x94\x82\r\n"
    " \xe2\x95\xb0\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"
    "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"
    "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"
    "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x95\xaf\r\n\r\n"
    " \x1b[32m+   return run(arguments);\x1b[0m\r\n"
    " \x1b[31m-   return 0;\x1b[0m\r\n\r\n"
    " \x1b[1;33m>\x1b[0m ";

// A shown sheet on the fake Herdr; the stream answers every control command line, whatever the size.
struct Sheet : Fixture {
    explicit Sheet(const QJsonObject& stream)
    {
        herdr.fake.setScenario({{"--session main agent list", reply(agentList({"p1"}))}, {"*", stream}});
        // Runs when the sheet asks to be closed, and deletes it on the spot, so the sheet may not
        // touch its own members once it has called this. The flag lives in the fixture and can
        // still be read afterwards.
        sheet = new HerdrTerminalSheet(hub, paneAgent(), [this] {
            closed = true;
            delete sheet;
        });
        sheet->resize(sheet->sizeHint());
        sheet->show();
    }
    // After Done the callback has deleted the sheet already. The QPointer is null by then, and
    // deleting null does nothing, so both ways of ending a test work.
    ~Sheet() { delete sheet.data(); }
    [[nodiscard]] TerminalSession& terminal() { return sheet->session(); }
    [[nodiscard]] SkelbruneTerminalView* view() { return sheet->view(); }
    [[nodiscard]] QPushButton* button(const QString& text) const
    {
        // The match is on the exact label, so the words on the buttons are part of what these
        // tests fix.
        for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
            if (button->text() == text) {
                return button;
            }
        }
        return nullptr;
    }
    // Sends the event straight to the view, so a position outside it arrives too, as when a drag
    // leaves the widget with the button held. The position is in the view's own coordinates.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
    {
        // Qt tells the button that caused an event from the buttons held after it. A release
        // therefore holds none, and a move is caused by none but still holds the one being
        // dragged.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, view()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                          modifiers);
        QApplication::sendEvent(view(), &event);
    }
    // The amount goes into the angle delta, in eighths of a degree: 120 is one notch of a common
    // wheel, and a positive value turns away from the user. The pixel delta stays empty.
    void wheel(int vertical, Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent event(QPointF(10, 10), view()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, vertical),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view(), &event);
    }
    // The records other than resizes (the layout decides those).
    [[nodiscard]] QList<QJsonObject> userRecords() const
    {
        QList<QJsonObject> kept;
        // Filtering keeps the order of the rest, which lets a test compare the whole list at once.
        for (const QJsonObject& record : records()) {
            if (record.value("type") != "terminal.resize") {
                kept.append(record);
            }
        }
        return kept;
    }

    // Becomes null by itself when the callback deletes the sheet, which the destructor relies on.
    QPointer<HerdrTerminalSheet> sheet;
    bool closed = false;
};

// Builds the record expected for one pointer step. Columns and rows count from 0, and the button
// is fixed as "left" because the other buttons send nothing.
QJsonObject mouseRecord(const QString& action, int column, int row, int modifiers)
{
    return {{"type", "terminal.mouse"}, {"action", action}, {"button", "left"},
            {"column", column},        {"row", row},       {"modifiers", modifiers}};
}

QJsonObject scrollRecord(const QString& direction) { return {{"type", "terminal.scroll"}, {"direction", direction}, {"lines", 12}}; }

} // namespace

TEST(HerdrTerminalSurface, MapsThePointerToACell)
{
    // The width of a cell comes from what is left after the 15 pixels: (915 - 15) / 100 = 9, and
    // the height is 600 / 30 = 20. So x 450 is column 450 / 9 = 50, and y 30 is row 1.
    const HerdrTerminalSurface::Grid grid{QSizeF(915, 600), 15, 100, 30};  // cells of 9 × 20
    struct Row {
        QPointF at;
        QPoint cell;
    };
    // Points past an edge take the nearest cell instead of being dropped: x 914 would be column
    // 101 and becomes 99, y 900 would be row 45 and becomes 29, and negative positions become 0.
    // Fractions round down, so 8.9 is still column 0.
    const Row rows[] = {
        {{450, 10}, {50, 0}},     {{0, 0}, {0, 0}},       {{8.9, 19.9}, {0, 0}},   {{-40, -3}, {0, 0}},
        {{914, 599}, {99, 29}},   {{450, 900}, {50, 29}}, {{5000, 30}, {99, 1}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(HerdrTerminalSurface::cell(row.at, grid), row.cell) << row.at.x() << "," << row.at.y();
    }
    // Clamping has a limit: 5000 still gives the last column, but a number this large gives no
    // cell at all.
    EXPECT_EQ(HerdrTerminalSurface::cell({1e300, 0}, grid), std::nullopt);
    EXPECT_EQ(HerdrTerminalSurface::cell({10, 10}, {QSizeF(0, 0), 0, 0, 0}), QPoint(0, 0));  // cells of at least 1
    // The modifiers are packed into one number. Control with Alt makes 6, while Shift with Meta
    // makes 1, so one key of that second pair adds nothing.
    EXPECT_EQ(HerdrTerminalSurface::modifiers(Qt::ControlModifier | Qt::AltModifier), 6);
    EXPECT_EQ(HerdrTerminalSurface::modifiers(Qt::ShiftModifier | Qt::MetaModifier), 1);
}

TEST(HerdrTerminalSheet, MouseWheelAndButtonsBecomeRecordsExceptWithShift)
{
    Sheet f(controlStream(frameRecord(kScreen)));
    // Scrolling needs a connection, so the button is disabled until the stream is up.
    EXPECT_FALSE(f.button("Earlier")->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return f.terminal().connected(); }));
    EXPECT_TRUE(f.button("Earlier")->isEnabled());
    const QSizeF cell = f.view()->cellSize();

    // A widget has focus only while its window is active, so the window is activated first. The
    // view must then be without focus, or the check after the click would prove nothing.
    f.sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.sheet));
    ASSERT_FALSE(f.view()->hasFocus());
    f.mouse(QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(f.view()->hasFocus()) << "the first click gives the terminal the keyboard";
    // The middle of the sixth cell is column 5. The pointer is 50 pixels above the view, which
    // counts as row 0; the release below the view counts as the last row.
    f.mouse(QEvent::MouseMove, {cell.width() * 5.5, -50}, Qt::LeftButton, Qt::NoModifier);
    f.mouse(QEvent::MouseButtonRelease, {cell.width() * 5.5, f.view()->height() + 50.0}, Qt::LeftButton, Qt::NoModifier);
    f.mouse(QEvent::MouseButtonPress, {1, 1}, Qt::RightButton, Qt::NoModifier);  // not the left button
    f.mouse(QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::ShiftModifier);  // local selection
    f.mouse(QEvent::MouseMove, {cell.width() * 8.5, cell.height() * 2.5}, Qt::LeftButton, Qt::ShiftModifier);
    f.mouse(QEvent::MouseButtonRelease, {cell.width() * 8.5, cell.height() * 2.5}, Qt::LeftButton, Qt::ShiftModifier);
    // With Shift held the drag selects text on the local screen, and the list of expected records
    // has no entry for it.
    EXPECT_TRUE(f.view()->screen().hasSelection());
    for (int i = 0; i < 3; ++i) {
        f.wheel(120, Qt::NoModifier);  // one record per wheel event
    }
    // A small turn still counts as a whole step: -15 is an eighth of a notch and gives a full
    // "down" record, as nothing is added up between events.
    f.wheel(-15, Qt::NoModifier);
    f.wheel(0, Qt::NoModifier);  // sideways only: nothing
    f.wheel(120, Qt::ShiftModifier);  // the local scroll-back
    f.button("Earlier")->click();
    f.button("Later")->click();

    // Nine records in the order of the actions: three for the drag, three for the wheel up, one
    // for the wheel down, two for the buttons. The right click, the Shift drag, the sideways wheel
    // and the Shift wheel must leave no trace between them.
    const QList<QJsonObject> expected{
        mouseRecord("down", 0, 0, 6),
        mouseRecord("drag", 5, 0, 0),
        mouseRecord("up", 5, f.view()->rows() - 1, 0),
        scrollRecord("up"),
        scrollRecord("up"),
        scrollRecord("up"),
        scrollRecord("down"),
        scrollRecord("up"),
        scrollRecord("down"),
    };
    // The records cross to another process, so they are waited for. Stopping at "at least" lets a
    // surplus record show as a difference between the lists and not as a timeout.
    ASSERT_TRUE(waitUntil([&] { return f.userRecords().size() >= expected.size(); }));
    EXPECT_EQ(f.userRecords(), expected);
}

TEST(HerdrTerminalSheet, PasteKeysGoThroughTheSessionAndCtrlVReachesTheAgent)
{
    Sheet f(controlStream(frameRecord("$ ")));
    ASSERT_TRUE(waitUntil([&] { return f.terminal().connected(); }));
    QApplication::clipboard()->setText("two\nlines");
    QTest::keyClick(f.view(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // Without Shift, Ctrl+V is a key for the program and not a paste: it arrives as the control
    // byte 0x16, whatever the clipboard holds.
    QTest::keyClick(f.view(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(f.view(), Qt::Key_Insert, Qt::ShiftModifier);
    QApplication::clipboard()->clear();
    QTest::keyClick(f.view(), Qt::Key_Insert, Qt::ShiftModifier);  // no text: nothing
    // A paste is framed by the bracketed-paste marks ESC[200~ and ESC[201~, with its line break
    // kept between them, so the program can tell it from typed lines.
    const QString pasted = QString::fromLatin1(QByteArray("\x1b[200~two\nlines\x1b[201~").toBase64());
    const QList<QJsonObject> expected{
        {{"type", "terminal.input"}, {"bytes", pasted}},
        {{"type", "terminal.input"}, {"bytes", QString::fromLatin1(QByteArray("\x16").toBase64())}},
        {{"type", "terminal.input"}, {"bytes", pasted}},
    };
    ASSERT_TRUE(waitUntil([&] { return f.userRecords().size() >= expected.size(); }));
    EXPECT_EQ(f.userRecords(), expected);
}

TEST(HerdrTerminalSheet, DoneReleasesTheTerminalAndLeavesNoChild)
{
    Sheet f(controlStream(frameRecord("$ ")));
    ASSERT_TRUE(waitUntil([&] { return f.terminal().connected(); }));
    // The process id is read from the last call the fake noted, so both calls must have been noted
    // before it is taken.
    ASSERT_TRUE(f.herdr.fake.waitForCalls(2));
    const auto pid = static_cast<pid_t>(f.herdr.fake.calls().back().value("pid").toInteger());
    f.button("Done")->click();
    EXPECT_TRUE(f.closed);
    // The count must reach zero before the process is looked for, as the child ends a moment after
    // the click.
    EXPECT_TRUE(waitUntil([] { return platform::StreamingProcess::liveCount() == 0; }));
    // Signal 0 sends nothing and only asks whether the process exists. A child that has ended but
    // is not reaped would still answer 0, so -1 means it is gone entirely.
    EXPECT_EQ(::kill(pid, 0), -1);
}

TEST(HerdrTerminalSheet, ClosingWhileConnectingLeavesNoChild)
{
    const QString gatePath = gate("stream");
    Sheet f(held(controlStream(frameRecord("$ ")), gatePath));
    // Waits until the fake has reached the gate. Closing earlier could come before there is a
    // child to leave behind, and the test would then pass without testing anything.
    ASSERT_TRUE(waitUntil([&] { return isHeld(gatePath); }));
    EXPECT_EQ(f.terminal().status(), "Connecting to this computer…");
    // The status line copies as it reads.
    QLabel* status = nullptr;
    for (QLabel* label : f.sheet->findChildren<QLabel*>()) {
        status = label->text().contains("Connecting to this computer") ? label : status;
    }
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(copiedText(*status), "Connecting to this computer…");
    f.button("Done")->click();
    EXPECT_TRUE(waitUntil([] { return platform::StreamingProcess::liveCount() == 0; }));
}

// ---- Gallery ----

namespace {

// The middle of the connection dot: the sheet's one child of the dot's size.
QPointF lightCentre(QWidget& sheet)
{
    const QSize dot = QSizeF(Theme::liveTerminal.light, Theme::liveTerminal.light).toSize();
    // If no child has this size the result is the point (0, 0), and the colour check then reads
    // the corner of the picture, outside the pane.
    for (QWidget* child : sheet.findChildren<QWidget*>()) {
        if (child->size() == dot) {
            return QRectF(child->mapTo(&sheet, QPoint(0, 0)), QSizeF(dot)).center();
        }
    }
    return {};
}

} // namespace

TEST(Gallery, LiveTerminalConnected)
{
    Sheet f(controlStream(frameRecord(kScreen)));
    ASSERT_TRUE(waitUntil([&] { return f.terminal().connected(); }));
    // Handles the events still queued after connecting, so that the picture shows the connected
    // state.
    QCoreApplication::processEvents();
    const QImage image = Gallery::renderBoth(*f.sheet, QStringLiteral("live-terminal-connected"));
    EXPECT_EQ(image.size(), QSize(916, 636));  // the 900 × 620 pane and its margin
    EXPECT_TRUE(f.button("Earlier")->isEnabled());
    EXPECT_TRUE(f.button("Later")->isEnabled());
    // The buttons are the overlay's own: a faint fill on the dark pane, never the desktop's light default.
    for (const char* text : {"Done", "Earlier", "Later"}) {
        QPushButton* button = f.button(text);
        // Three pixels in from the left edge, at half height, lies beside the label, so the colour
        // read is the button's fill and not its text.
        const QPoint edge = button->mapTo(f.sheet, QPoint(3, button->height() / 2));
        EXPECT_LT(Gallery::at(image, edge).lightness(), 96) << text;
    }
    // The terminal's own background inside the sheet.
    const QPoint inside = f.view()->mapTo(f.sheet, QPoint(f.view()->width() - 4, f.view()->height() - 4));
    // Four pixels in from the bottom right corner, far from the text, which fills the top left of
    // the screen.
    EXPECT_EQ(Gallery::at(image, inside).rgb(), Theme::liveTerminal.background.color().rgb());
    EXPECT_EQ(Gallery::at(image, lightCentre(*f.sheet)).rgb(), Theme::palette.systemGreen.color().rgb());
}

TEST(Gallery, LiveTerminalDisconnected)
{
    // The fake prints one frame and exits with 0, so even a stream that ends without an error
    // counts as an interruption. A retry gets the same answer and ends the same way.
    QJsonObject ended{{"stdout", QString::fromUtf8(frameRecord(kScreen))}, {"exit", 0}};
    Sheet f(ended);
    ASSERT_TRUE(waitUntil([&] {
        return f.terminal().status() == "Connection interrupted. Reconnecting to the same terminal…";
    }));
    QCoreApplication::processEvents();
    const QImage image = Gallery::renderBoth(*f.sheet, QStringLiteral("live-terminal-disconnected"));
    EXPECT_EQ(image.size(), QSize(916, 636));  // the 900 × 620 pane and its margin
    EXPECT_FALSE(f.button("Earlier")->isEnabled());
    EXPECT_FALSE(f.button("Later")->isEnabled());
    EXPECT_EQ(Gallery::at(image, lightCentre(*f.sheet)).rgb(), Theme::palette.systemOrange.color().rgb());
}

// An agent's title of 200 letters without a break: the title is cut with "…", the sheet keeps its size and
// its window stays within the screen, with the machine's name and every button on it. The title used to
// widen the sheet to thousands of pixels, its buttons past the screen's right edge.
TEST(Gallery, LiveTerminalWithALongTitle)
{
    Fixture f;
    HerdrAgent agent = paneAgent();
    agent.title = QString(200, QLatin1Char('w'));
    f.herdr.fake.setScenario({{"--session main agent list", reply(agentList({"p1"}))}, {"*", controlStream(frameRecord(kScreen))}});
    QWidget host;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    host.setGeometry(QRect(screen.topLeft() + QPoint(40, 40), QSize(526, 300)));
    auto* sheet = new HerdrTerminalSheet(f.hub, agent, [] {});
    SheetWindow window(sheet, host);
    host.show();
    window.show();
    window.place();
    ASSERT_TRUE(waitUntil([&] { return sheet->session().connected(); }));
    QCoreApplication::processEvents();
    EXPECT_LE(window.width(), screen.width());
    EXPECT_LE(window.height(), screen.height());
    EXPECT_LE(SheetWindow::shownSize(*sheet).width(), sheet->sizeHint().width());
    EXPECT_EQ(sheet->size(), window.size()) << sheet->height() << " in " << window.height();

    const QImage image = Gallery::renderBoth(*sheet, QStringLiteral("live-terminal-long-title"));
    // The pane without its margin of 8 pixels on each side: at full size 916 - 16 = 900 wide and
    // 636 - 16 = 620 high.
    const QRect pane = QRect(QPoint(0, 0), sheet->size()).adjusted(8, 8, -8, -8);
    QList<QWidget*> row;
    for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
        row << button;
    }
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("This computer")) {
            row << label;
        }
    }
    // Three buttons and the machine's name. Without this count a missing widget would simply not
    // be checked by the loop below.
    EXPECT_EQ(row.size(), 4);
    for (QWidget* shown : row) {
        const QRect at(shown->mapTo(sheet, QPoint(0, 0)), shown->size());
        EXPECT_TRUE(pane.contains(at)) << shown->objectName().toStdString() << " at " << at.x();
        EXPECT_GT(Gallery::brightPixels(image, at), 0);
    }
    const auto* title = sheet->findChild<ElidedLine*>();
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->shownText().contains(QStringLiteral("…"))) << title->shownText().toStdString();
    // The ellipsis alone would not prove a cut; the shown text must also be shorter than the 200
    // letters given.
    EXPECT_LT(title->shownText().size(), 200);
}

// The conversation window at the right edge of a 1440 × 900 screen with the live terminal's window over
// it, whole, as the window's sheet places it.
TEST(Gallery, LiveTerminalOverItsConversationWindow)
{
    Fixture f;
    f.herdr.fake.setScenario({{"--session main agent list", reply(agentList({"p1"}))}, {"*", controlStream(frameRecord(kScreen))}});
    HubSources::setAgents(f.hub, {paneAgent()});
    f.hub.select(paneAgent(), false);
    HerdrOutputView view(f.hub, [] {}, [](bool) {});
    const QRect screen(0, 0, 1440, 900);
    // The left edge is at 1440 - 526 - 64 = 850 and the right edge at 1376. A sheet 916 wide
    // centred on this window would reach 1571, past the screen, so its frame has to be moved left
    // to fit.
    const QRect host(screen.width() - 526 - 64, 72, 526, 596);
    view.resize(host.size());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.openTerminal();
    HerdrTerminalSheet* sheet = view.terminalSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->session().connected(); }));
    QWidget* window = sheet->window();
    const QRect frame = SheetWindow::frameFor(sheet->sizeHint(), host, screen);
    EXPECT_EQ(frame.size(), QSize(916, 636));
    EXPECT_TRUE(screen.contains(frame));
    // The frame was computed for the 1440 × 900 screen of the picture, so it is set by hand,
    // whatever the size of the screen the test runs on.
    window->setGeometry(frame);
    QCoreApplication::processEvents();
    // The picture below is painted by hand, without renderBoth. The test listener fails a gallery
    // case in which the gallery settled no window, so the view is settled here.
    Gallery::settleAndCheck(view, QStringLiteral("live-terminal-over-its-window"));

    QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The order of the two calls puts the terminal over the conversation. The block ends the
        // painter before the image is saved and read.
        QPainter painter(&image);
        view.render(&painter, host.topLeft(), QRegion(), QWidget::DrawChildren);
        window->render(&painter, frame.topLeft(), QRegion(), QWidget::DrawChildren);
    }
    Gallery::save(image, QStringLiteral("live-terminal-over-its-window"));
    for (const char* text : {"Done", "Earlier", "Later"}) {
        QPushButton* shown = nullptr;
        for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
            shown = button->text() == text ? button : shown;
        }
        ASSERT_TRUE(shown) << text;
        // The picture covers the whole screen, so the button's place in its window is moved by the
        // window's corner to get its place in the picture.
        const QRect at(shown->mapTo(window, QPoint(0, 0)) + frame.topLeft(), shown->size());
        EXPECT_TRUE(frame.adjusted(8, 8, -8, -8).contains(at)) << text;
        EXPECT_GT(Gallery::brightPixels(image, at), 0) << text;  // its label is drawn
    }
}
