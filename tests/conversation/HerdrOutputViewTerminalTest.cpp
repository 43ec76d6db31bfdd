#include "EventTurn.h"
#include "conversation/ConversationPanel.h"
#include "conversation/HerdrOutputView.h"
#include "support/HubSources.h"
#include "support/TerminalTestKit.h"
#include "terminal/HerdrTerminalSheet.h"
#include "terminal/SkelbruneTerminalView.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/SheetLayer.h"
#include "ui/SheetWindow.h"

#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace TerminalTestKit;

namespace {

QPushButton* button(QWidget& widget, const QString& text)
{
    for (QPushButton* button : widget.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

TEST(HerdrOutputViewTerminal, OpensTheSheetForTheShownAgentAndFollowsItsIdentity)
{
    Fixture f;  // no agent list: every connect fails, no child starts
    HerdrOutputView view(f.hub, [] {}, [](bool) {});
    const HerdrAgent first = paneAgent();
    HubSources::setAgents(f.hub, {first});
    f.hub.select(first, false);
    EXPECT_EQ(view.terminalSheet(), nullptr);
    view.openTerminal();
    QPointer<HerdrTerminalSheet> sheet = view.terminalSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->agent().terminalID, first.terminalID);

    HerdrAgent renamed = first;
    renamed.title = "renamed";
    HubSources::setAgents(f.hub, {renamed});  // the same agent and terminal: the same sheet
    endTurn();
    EXPECT_EQ(view.terminalSheet(), sheet);

    HerdrAgent otherTerminal = first;
    otherTerminal.terminalID = "tp9";
    HubSources::setAgents(f.hub, {otherTerminal});
    endTurn();
    ASSERT_NE(view.terminalSheet(), nullptr);
    EXPECT_NE(view.terminalSheet(), sheet.data());
    EXPECT_EQ(view.terminalSheet()->agent().terminalID, "tp9");

    button(*view.terminalSheet(), "Done")->click();
    EXPECT_EQ(view.terminalSheet(), nullptr);
    HubSources::setAgents(f.hub, {first});  // closed stays closed
    EXPECT_EQ(view.terminalSheet(), nullptr);
}

TEST(SheetWindow, StandsCentredOverItsWindowWithinTheScreen)
{
    const QSize sheet(916, 636);
    const struct {
        const char* name;
        QRect host;
        QRect screen;
        QRect frame;
    } cases[] = {
        {"room all round", QRect(700, 200, 526, 596), QRect(0, 0, 1920, 1080), QRect(505, 180, 916, 636)},
        {"window at the right edge", QRect(1394, 40, 526, 596), QRect(0, 0, 1920, 1080), QRect(996, 20, 916, 636)},
        {"window at the left edge of a second screen", QRect(1920, 0, 526, 316), QRect(1920, 0, 1280, 1024),
         QRect(1928, 8, 916, 636)},
        {"screen smaller than the sheet", QRect(100, 50, 526, 596), QRect(0, 0, 800, 600), QRect(8, 8, 784, 584)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SheetWindow::frameFor(sheet, c.host, c.screen), c.frame) << c.name;
    }
}

namespace {

AgentOverlaySurface* pane(QWidget& sheet) { return sheet.findChild<AgentOverlaySurface*>(); }

// Whether `widget` lies wholly inside its window.
bool insideWindow(QWidget& widget)
{
    return widget.isVisible() && widget.window()->rect().contains(QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()));
}

} // namespace

TEST(HerdrOutputViewTerminal, TheSheetShowsWholeInAWindowOfItsOwnWithAWayOutOfTheTerminal)
{
    Fixture f;  // no agent list: every connect fails, no child starts
    HerdrOutputView view(f.hub, [] {}, [](bool) {});
    const HerdrAgent agent = paneAgent();
    HubSources::setAgents(f.hub, {agent});
    f.hub.select(agent, false);
    view.resize(526, 596);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.openTerminal();
    QPointer<HerdrTerminalSheet> sheet = view.terminalSheet();
    ASSERT_NE(sheet, nullptr);
    QPointer<QWidget> window = sheet->window();
    ASSERT_NE(window.data(), &view);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));  // it takes the keyboard, as a sheet does
    // The conversation behind is dimmed, and its keys go on to the sheet.
    EXPECT_TRUE(view.sheetLayer().isVisible());
    EXPECT_EQ(view.focusWidget(), &view.sheetLayer());
    // At its size, or the screen's less 8 all round when that is smaller; on the overlay pane 8 inside its frame.
    EXPECT_EQ(window->size(),
              QSize(916, 636).boundedTo(window->screen()->availableGeometry().size() - QSize(16, 16)));
    EXPECT_EQ(sheet->geometry(), window->rect());
    ASSERT_TRUE(pane(*sheet));
    EXPECT_EQ(pane(*sheet)->pane(), QRectF(sheet->rect()).adjusted(8, 8, -8, -8));
    for (const char* text : {"Done", "Earlier", "Later"}) {
        ASSERT_TRUE(button(*sheet, text)) << text;
        EXPECT_TRUE(insideWindow(*button(*sheet, text))) << text;
    }
    EXPECT_TRUE(insideWindow(*sheet->view()));

    // The terminal has the keyboard from the start, and keeps Escape for the agent; Ctrl+Shift+W leaves it.
    SkelbruneTerminalView* terminal = sheet->view();
    EXPECT_EQ(window->focusWidget(), terminal);
    QTest::keyPress(window->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(view.panel().state().interactiveTerminal);
    EXPECT_EQ(view.terminalSheet(), sheet.data());
    QTest::keyClick(terminal, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(view.panel().state().interactiveTerminal);
    EXPECT_EQ(view.terminalSheet(), nullptr);
    EXPECT_FALSE(view.sheetLayer().isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    // It goes and comes back with the conversation window; an Escape outside the terminal closes it.
    view.openTerminal();
    sheet = view.terminalSheet();
    ASSERT_NE(sheet, nullptr);
    window = sheet->window();
    view.hide();
    EXPECT_FALSE(window->isVisible());
    view.show();
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(view.panel().state().interactiveTerminal);
    EXPECT_EQ(view.terminalSheet(), nullptr);
}
