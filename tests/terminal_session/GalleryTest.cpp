#include "support/Gallery.h"
#include "support/TerminalTestKit.h"
#include "terminal/HerdrTerminalSheet.h"
#include "terminal/SkelbruneTerminalView.h"
#include "terminal_session/TerminalEmulator.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace TerminalTestKit;

// The live terminal window at its size, showing every colour a program names: as text, bright, reversed
// (a selection bar) and as a fill under black text, under an agent's menu with its reversed blue choice.
TEST(Gallery, LiveTerminalColours)
{
    QByteArray screen = "\x1b[2J\x1b[H \x1b[1mDo you want to make this edit to\x1b[0m \x1b[36msrc/main.cpp\x1b[0m?\r\n\r\n"
                        " \x1b[7;34m\xe2\x9d\xaf 1. Yes                      \x1b[0m\r\n"
                        "   2. Yes, and don't ask again\r\n   3. No, and tell Claude (esc)\r\n\r\n";
    const char* names[] = {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};
    for (int n = 0; n < 8; ++n) {
        const QByteArray name = QByteArray(names[n]).leftJustified(8, ' ');
        const QByteArray digit = QByteArray::number(n);
        screen += " \x1b[3" + digit + "m" + name + "\x1b[0m  \x1b[9" + digit + "mbright " + name + "\x1b[0m  \x1b[3" + digit
                  + ";7m reversed \x1b[0m  \x1b[30;4" + digit + "m on " + name + "\x1b[0m  \x1b[1;3" + digit + "mbold\x1b[0m\r\n";
    }
    screen += "\r\n \x1b[7m default reversed \x1b[0m  plain\r\n\r\n \x1b[1;33m>\x1b[0m ";

    Fixture f;
    f.herdr.fake.setScenario({{"--session main agent list", reply(agentList({"p1"}))}, {"*", controlStream(frameRecord(screen))}});
    HerdrTerminalSheet sheet(f.hub, paneAgent(), [] {});
    sheet.resize(sheet.sizeHint());
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return sheet.session().connected(); }));
    QCoreApplication::processEvents();
    const QImage image = Gallery::renderBoth(sheet, QStringLiteral("live-terminal-colours"));
    EXPECT_EQ(image.size(), QSize(916, 636));  // the 900 × 620 pane and its margin
    // The agent's choice is drawn on the palette's blue, not libvterm's pure one.
    SkelbruneTerminalView* view = sheet.view();
    const QPoint bar = view->mapTo(&sheet, QPoint(view->width() / 40, 0)) + QPoint(0, 1);
    bool blue = false;
    for (int y = bar.y(); y < bar.y() + 80 && !blue; ++y) {
        blue = Gallery::at(image, QPointF(bar.x() + 2, y)).rgb() == TerminalEmulator::palette[4];
    }
    EXPECT_TRUE(blue);
    sheet.session().stop();
}
