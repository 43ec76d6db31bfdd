/*
 * Checks the slash command menu: its height, what its rows show, how it scrolls to the highlight
 * and what a click reports. Shown builds a menu from a command list, lays it out and records
 * chosen commands through the menu's callback. The highlight is given from outside with each
 * setCommands() call, so tests move it by passing the same list with another index. Scrolling is
 * eased over time, and the scrolling test therefore steps a ManualClock and tells the target apart
 * from the bar's present value.
 */
#include "commands/CardRow.h"
#include "commands/CommandMenu.h"
#include "support/Gallery.h"
#include "support/ManualClock.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The defaults describe the plainest row: a built-in command that runs in the agent, with no hint,
// badge or mark.
AgentCommand command(const QString& name, AgentCommand::Source source = AgentCommand::Source::builtIn(),
                     AgentCommand::Kind kind = AgentCommand::Kind::runs(), std::optional<QString> hint = std::nullopt)
{
    return AgentCommand{name, "Does " + name + " for the project", hint, kind, source};
}

QList<AgentCommand> numbered(int count)
{
    QList<AgentCommand> list;
    for (int i = 0; i < count; ++i) {
        list.append(command(QStringLiteral("command%1").arg(i)));
    }
    return list;
}

// The menu as the composer floats it: 410 wide, its rows laid out.
struct Shown {
    // Declared before the menu because the menu's callback appends to it. The callback captures
    // this object's address, so a Shown must stay where it was built.
    QList<AgentCommand> chosen;
    CommandMenu menu{[this](const AgentCommand& picked) { chosen.append(picked); }};

    Shown(const QList<AgentCommand>& commands, int highlighted)
    {
        // Setting the commands gives the menu its height, so this comes before resize(), which
        // changes only the width.
        menu.setCommands(commands, highlighted);
        menu.resize(410, menu.height());
        menu.show();
        // Runs the pending layout; before that, the row positions that visible() reads are not
        // settled.
        QApplication::processEvents();
    }

    // The names of the badge and mark a row carries, in order.
    [[nodiscard]] QStringList trailing(int row) const
    {
        QStringList names;
        // findChildren() also searches nested widgets. Parts without an accessible name are passed
        // over, and a tooltip is added in brackets, as in "sparkle (Opens here in Skelbrune)".
        for (const QWidget* part : menu.row(row)->findChildren<QWidget*>()) {
            if (!part->accessibleName().isEmpty()) {
                names << part->accessibleName() + (part->toolTip().isEmpty() ? QString() : " (" + part->toolTip() + ")");
            }
        }
        return names;
    }

    // Whether row `index` has been made and lies wholly inside the visible part of the list.
    [[nodiscard]] bool visible(int index) const
    {
        const CardRow* made = menu.row(index);
        // Rows are made only as they are needed, so a null row is a normal answer here and means
        // it cannot be seen.
        if (!made) {
            return false;
        }
        const int offset = menu.scrollArea()->verticalScrollBar()->value();
        // bottom() is the last pixel inside the row, hence the strict comparison: a 44 high row at
        // y 0 has its bottom at 43 and just fits a view 44 high.
        return made->y() >= offset && made->geometry().bottom() < offset + menu.scrollArea()->viewport()->height();
    }
};

} // namespace

TEST(CommandMenu, HeightFollowsTheRowsUpToSix)
{
    // Each row adds 44 to a fixed 12: one row gives 56, two give 100, six give 6 * 44 + 12 = 276.
    // Twenty rows keep the height of six and scroll.
    const struct {
        int commands;
        int height;
    } cases[] = {{1, 56}, {2, 100}, {6, 276}, {20, 276}};
    for (const auto& sample : cases) {
        Shown shown(numbered(sample.commands), 0);
        EXPECT_EQ(shown.menu.height(), sample.height) << sample.commands;
        for (int i = 0; i < std::min(sample.commands, 6); ++i) {
            // Stops the test here when a row is absent, as the next lines dereference it.
            ASSERT_NE(shown.menu.row(i), nullptr) << i;
            EXPECT_EQ(shown.menu.row(i)->height(), 44);
            EXPECT_TRUE(shown.visible(i)) << i;
        }
        EXPECT_EQ(shown.menu.scrollArea()->verticalScrollBar()->maximum() > 0, sample.commands > 6) << sample.commands;
        // Rows far below the view are not made yet.
        EXPECT_EQ(shown.menu.row(sample.commands - 1) == nullptr, sample.commands > 7) << sample.commands;
    }
}

TEST(CommandMenu, RowsShowNameHintDetailBadgeAndMark)
{
    Shown shown({command("compact"), command("review", AgentCommand::Source::skill()),
                 command("lint", AgentCommand::Source::plugin("Acme tools")),
                 command("mine", AgentCommand::Source::custom(), AgentCommand::Kind::runs(), "<file>"),
                 command("usage", AgentCommand::Source::builtIn(), AgentCommand::Kind::native(NativeCommand::usage)),
                 command("status", AgentCommand::Source::builtIn(), AgentCommand::Kind::screen())},
                1);
    // Built-in commands carry no badge, skills and custom ones a fixed word, and plugin commands
    // the plugin's own name. The mark depends on the kind instead: one for commands that open
    // here, another for those that open a screen in the terminal.
    const struct {
        QString title;
        std::optional<QString> hint;
        QStringList trailing;
    } cases[] = {
        {"/compact", std::nullopt, {}},
        {"/review", std::nullopt, {"Skill"}},
        {"/lint", std::nullopt, {"Acme tools"}},  // named in plain words
        {"/mine", "<file>", {"Custom"}},
        {"/usage", std::nullopt, {"sparkle (Opens here in Skelbrune)"}},
        {"/status", std::nullopt, {"macwindow (Opens a screen in the agent's terminal)"}},
    };
    for (int i = 0; i < 6; ++i) {
        const CardRow& row = *shown.menu.row(i);
        EXPECT_EQ(row.title(), cases[i].title);
        EXPECT_EQ(row.hint(), cases[i].hint);
        EXPECT_TRUE(row.detail().has_value());
        EXPECT_EQ(row.isSelected(), i == 1);
        EXPECT_EQ(shown.trailing(i), cases[i].trailing) << i;
    }
}

TEST(CommandMenu, KeepsTheHighlightInViewAndChoosesAClickedRow)
{
    // Made before the menu, so that its scrolling runs on this clock from the start and the clock
    // outlives it.
    ManualClock clock;
    const QList<AgentCommand> list = numbered(20);
    Shown shown(list, 10);
    EXPECT_EQ(shown.menu.scrollTarget(), 0);  // the first showing does not scroll
    // Rows 0 to 5 fit without scrolling, so moving among them must leave the target at 0.
    shown.menu.setCommands(list, 0);
    for (int index = 1; index < 6; ++index) {
        shown.menu.setCommands(list, index);
        EXPECT_EQ(shown.menu.scrollTarget(), 0) << index;
    }
    // Past the sixth row the list eases to the row in a tenth of a second.
    QScrollBar& bar = *shown.menu.scrollArea()->verticalScrollBar();
    shown.menu.setCommands(list, 6);
    // The target is known as soon as the highlight changes, while the bar gets there only as the
    // clock advances. At 48 ms it must be strictly between the two ends.
    const int landing = shown.menu.scrollTarget();
    EXPECT_GT(landing, 0);
    clock.advance(std::chrono::milliseconds(48));
    EXPECT_GT(bar.value(), 0);
    EXPECT_LT(bar.value(), landing);
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(bar.value(), landing);
    shown.menu.setCommands(list, 0);
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(bar.value(), 0);

    // Starts from the top. Rows 6 and 7 each lie below the view and move it; 5 is still in view
    // after 7, so nothing moves; 19 and 0 go to the two ends. The last two, -1 and 25, name no row
    // and leave the list where it is.
    const struct {
        int highlighted;
        bool moves;
    } steps[] = {{6, true}, {7, true}, {5, false}, {19, true}, {0, true}, {-1, false}, {25, false}};
    for (const auto& step : steps) {
        // Read before the new highlight is set, so the comparison shows whether this step alone
        // changed the target.
        const int before = shown.menu.scrollTarget();
        shown.menu.setCommands(list, step.highlighted);
        EXPECT_EQ(shown.menu.scrollTarget() != before, step.moves) << step.highlighted;
        clock.advance(std::chrono::milliseconds(100));
        // The indexes outside the list have no row to look at.
        if (step.highlighted >= 0 && step.highlighted < list.size()) {
            EXPECT_TRUE(shown.visible(step.highlighted)) << step.highlighted;
            EXPECT_TRUE(shown.menu.row(step.highlighted)->isSelected());
        }
    }

    shown.menu.setCommands(list, 0);
    // The point lies well inside a row 410 wide and 44 high. The clicked command is reported
    // although another row is highlighted, and the highlight stays at 0, since only setCommands()
    // moves it.
    QTest::mouseClick(shown.menu.row(2), Qt::LeftButton, {}, QPoint(300, 20));
    ASSERT_EQ(shown.chosen.size(), 1);
    EXPECT_EQ(shown.chosen.first().name, "command2");
    EXPECT_EQ(shown.menu.highlighted(), 0);
}

TEST(Gallery, CommandMenuOneRow)
{
    Shown shown({command("compact", AgentCommand::Source::builtIn(), AgentCommand::Kind::runs(), "[instructions]")}, 0);
    Gallery::renderBoth(shown.menu, QStringLiteral("command-menu-one"));
    EXPECT_EQ(shown.menu.height(), 56);
}

TEST(Gallery, CommandMenuEightRows)
{
    Shown shown({command("model", AgentCommand::Source::builtIn(), AgentCommand::Kind::native(NativeCommand::model)),
                 command("memory"), command("mcp", AgentCommand::Source::builtIn(), AgentCommand::Kind::screen()),
                 command("migrate", AgentCommand::Source::custom(), AgentCommand::Kind::runs(), "<target>"),
                 command("mock-server", AgentCommand::Source::skill()),
                 command("metrics", AgentCommand::Source::plugin("observability")), command("merge"),
                 command("move")},
                1);
    Gallery::renderBoth(shown.menu, QStringLiteral("command-menu-eight"));
    // Eight rows are more than the six shown at once, so the height stops at the six-row value.
    EXPECT_EQ(shown.menu.height(), 276);
}
