/*
 * Checks how the Claude model picker reads a reported model, what it highlights, and which slash
 * commands it sends. Plain function checks come first. The rest build a ModelPickerFixture, which
 * holds a picker in a CardHarness window, drives it by clicks or key presses, and collects sends
 * and closes through callbacks. Row and chip indexes follow the order of models() and efforts(),
 * so the table test also pins down what the index-based checks rely on. Delayed sends run on a
 * ManualClock.
 */
#include "commands/ClaudeModelPicker.h"

#include "commands/CardRow.h"
#include "platform/OutsideText.h"
#include "support/CardHarness.h"
#include "support/CommandTestKit.h"
#include "support/ManualClock.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

TEST(ClaudeModelPicker, CurrentAliasOfTheReportedModel)
{
    // The family name is looked for anywhere in the text, ignoring case, and a one million mark
    // adds [1m] only where the table has such an alias. So "claude-haiku-4-5[1m]" gives plain
    // "haiku", while both "[1m]" and "(1M context)" give "opus[1m]".
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {std::nullopt, std::nullopt},
        {"claude-opus-4-7[1m]", "opus[1m]"},
        {"Claude Opus 4.7 (1M context)", "opus[1m]"},
        {"claude-sonnet-4-6[1M]", "sonnet[1m]"},
        {"claude-haiku-4-5[1m]", "haiku"},
        {"fable-1M", "fable"},
        {"claude-opus-4-7", "opus"},
        {"sonnet that quotes opus", "opus"},  // the earlier family in the list wins
        {"fable and opus", "fable"},
        {"gpt-5", std::nullopt},
        {"default", std::nullopt},
    };
    for (const auto& [current, alias] : cases) {
        EXPECT_EQ(ClaudeModelPicker::currentAlias(current), alias) << current.value_or("(none)").toStdString();
    }
}

TEST(ClaudeModelPicker, TablesAndLabels)
{
    QStringList aliases;
    for (const auto& model : ClaudeModelPicker::models()) {
        aliases << model.alias;
    }
    // Order matters as well as content: it is the order of the rows, so "opus[1m]" is row 3 and
    // "sonnet" row 4.
    EXPECT_EQ(aliases, (QStringList{"default", "fable", "opus", "opus[1m]", "sonnet", "sonnet[1m]", "haiku"}));
    QStringList labels;
    for (const QString& level : ClaudeModelPicker::efforts()) {
        labels << ClaudeModelPicker::effortLabel(level);
    }
    EXPECT_EQ(labels, (QStringList{"Low", "Medium", "High", "X-High", "Max"}));
}

namespace {

// The picker in a window, its sends and closes recorded; sends go through a Sender as the window's do.
struct ModelPickerFixture {
    // The callbacks capture the fixture's address, so it must not be copied or moved. These two
    // members come before the window, so they are still alive while the window is torn down.
    QStringList sent;
    int closed = 0;
    CardHarness window;
    ClaudeModelPicker* card;

    ModelPickerFixture(std::optional<QString> current, std::optional<QString> effort)
    {
        // The outer callback hands out the function that sends. That inner function writes to the
        // fixture and not to the card, so a send made after the card has closed is still recorded.
        card = window.hold(new ClaudeModelPicker(
            std::move(current), std::move(effort), [this] { return [this](const QString& text) { sent << text; }; },
            [this] { ++closed; }));
    }

    void clickModel(const QString& alias)
    {
        const auto& table = ClaudeModelPicker::models();
        for (qsizetype i = 0; i < table.size(); ++i) {
            // An alias missing from the table clicks nothing and reports nothing, so a misspelt
            // one shows up only in later checks.
            if (table[i].alias == alias) {
                card->modelRows()[i]->click();
            }
        }
    }
    // The level must be one of efforts(): for another, indexOf gives -1, which is no valid chip
    // index.
    void clickEffort(const QString& level) { card->effortChips()[ClaudeModelPicker::efforts().indexOf(level)]->click(); }
};

} // namespace

TEST(ClaudeModelPicker, ShowsTheCurrentModelAndEffort)
{
    ModelPickerFixture none(std::nullopt, QStringLiteral("high"));
    // An effort alone makes no subtitle; without a model there is nothing to show as current.
    EXPECT_EQ(none.card->subtitle(), std::nullopt);
    EXPECT_EQ(none.card->highlightedModel(), std::nullopt);
    for (QAbstractButton* row : none.card->modelRows()) {
        EXPECT_FALSE(static_cast<CardRow*>(row)->isSelected());
    }

    ModelPickerFixture opus(QStringLiteral("claude-opus-4-7[1m]"), QStringLiteral("high"));
    EXPECT_EQ(opus.card->subtitle(), "Now " + OutsideText::line("claude-opus-4-7[1m]") + " · " + OutsideText::line("high"));
    EXPECT_TRUE(static_cast<CardRow*>(opus.card->modelRows()[3])->isSelected());
    EXPECT_EQ(opus.card->highlightedEffort(), QStringLiteral("high"));
    // Nothing differs from the reported state yet, so there is nothing to apply.
    EXPECT_FALSE(opus.card->applyButton()->isEnabled());

    ModelPickerFixture odd(QStringLiteral("claude-sonnet-4-6"), QStringLiteral("High"));  // matches no level exactly
    // The subtitle repeats the effort as reported, "High", even though the levels are spelt in
    // lower case.
    EXPECT_EQ(odd.card->subtitle(), "Now " + OutsideText::line("claude-sonnet-4-6") + " · " + OutsideText::line("High"));
    EXPECT_EQ(odd.card->highlightedModel(), QStringLiteral("sonnet"));
}

TEST(ClaudeModelPicker, ApplySendsWhatChangedAndTheEffortFollowsTheModel)
{
    ManualClock clock;
    {
        ModelPickerFixture effortOnly(QStringLiteral("claude-opus-4-7"), QStringLiteral("high"));
        effortOnly.clickModel(QStringLiteral("opus"));  // the current model again changes nothing
        effortOnly.clickEffort(QStringLiteral("max"));
        effortOnly.card->applyButton()->click();
        // With one command to send there is no wait: it is there before the clock has moved.
        EXPECT_EQ(effortOnly.sent, QStringList{"/effort max"});
        EXPECT_EQ(effortOnly.closed, 1);
    }
    ModelPickerFixture both(QStringLiteral("claude-opus-4-7"), QStringLiteral("high"));
    both.clickModel(QStringLiteral("sonnet[1m]"));
    both.clickEffort(QStringLiteral("xhigh"));
    EXPECT_TRUE(both.card->changed());
    EXPECT_TRUE(both.window.press(Qt::Key_Return));
    // The model command goes first and the effort follows 1200 ms later: after 1199 ms there is
    // still one send, and one more millisecond brings the second. The card has already asked to
    // close by then.
    EXPECT_EQ(both.sent, QStringList{"/model sonnet[1m]"});
    EXPECT_EQ(both.closed, 1);
    clock.advance(std::chrono::milliseconds(1199));
    EXPECT_EQ(both.sent.size(), 1);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(both.sent, (QStringList{"/model sonnet[1m]", "/effort xhigh"}));
}

TEST(ClaudeModelPicker, KeysMoveTheModelWithoutWrappingAndEscapeSendsNothing)
{
    ModelPickerFixture fresh(std::nullopt, std::nullopt);
    // With no row highlighted, Up and Down both start at the first row.
    EXPECT_TRUE(fresh.window.press(Qt::Key_Up));
    EXPECT_EQ(fresh.card->highlightedModel(), QStringLiteral("default"));
    ModelPickerFixture down(std::nullopt, std::nullopt);
    EXPECT_TRUE(down.window.press(Qt::Key_Down));
    EXPECT_EQ(down.card->highlightedModel(), QStringLiteral("default"));
    // From row 0 six presses reach "haiku" at row 6; the other two would show up as a wrap to the
    // top.
    for (int i = 0; i < 8; ++i) {
        down.window.press(Qt::Key_Down);
    }
    EXPECT_EQ(down.card->highlightedModel(), QStringLiteral("haiku"));
    // A false result means the card left the key to others.
    EXPECT_FALSE(down.window.press(Qt::Key_Tab));
    EXPECT_FALSE(down.window.press(Qt::Key_Left));
    EXPECT_TRUE(down.window.press(Qt::Key_Escape));
    EXPECT_EQ(down.closed, 1);
    EXPECT_TRUE(down.sent.isEmpty());

    ModelPickerFixture same(QStringLiteral("claude-haiku-4-5"), std::nullopt);
    same.clickModel(QStringLiteral("haiku"));
    EXPECT_FALSE(same.card->applyButton()->isEnabled());
    EXPECT_TRUE(same.window.press(Qt::Key_Return));  // taken, and nothing happens
    EXPECT_EQ(same.closed, 0);
    EXPECT_TRUE(same.sent.isEmpty());
}
