#include "conversation/HerdrOutputView.h"
#include "conversation/HerdrTerminalSheet.h"
#include "conversation/TerminalTestKit.h"

#include <QPushButton>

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
    f.hub.setAgents({first});
    f.hub.select(first, false);
    EXPECT_EQ(view.terminalSheet(), nullptr);
    view.openTerminal();
    QPointer<HerdrTerminalSheet> sheet = view.terminalSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->agent().terminalID, first.terminalID);

    HerdrAgent renamed = first;
    renamed.title = "renamed";
    f.hub.setAgents({renamed});  // the same agent and terminal: the same sheet
    EXPECT_EQ(view.terminalSheet(), sheet);

    HerdrAgent otherTerminal = first;
    otherTerminal.terminalID = "tp9";
    f.hub.setAgents({otherTerminal});
    ASSERT_NE(view.terminalSheet(), nullptr);
    EXPECT_NE(view.terminalSheet(), sheet.data());
    EXPECT_EQ(view.terminalSheet()->agent().terminalID, "tp9");

    button(*view.terminalSheet(), "Done")->click();
    EXPECT_EQ(view.terminalSheet(), nullptr);
    f.hub.setAgents({first});  // closed stays closed
    EXPECT_EQ(view.terminalSheet(), nullptr);
}
