/*
 * Checks how the size of a conversation is counted from its file and how the context card words
 * it. The first tests call the counting and formatting functions directly on small written files.
 * The others put a ContextSummary in a window through Card, let its background read finish, and
 * compare the texts shown. A PoolGate holds the read back where the state before the answer
 * matters.
 */
#include "commands/ContextSummary.h"

#include "slash_commands/CardReading.h"
#include "support/CardHarness.h"
#include "support/CommandTestKit.h"
#include "support/ConversationFiles.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ConversationFiles;

namespace {

// A fixed time stamped on the written files, so they do not depend on when the tests run.
const QDateTime someDay(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);

} // namespace

TEST(ContextSummary, CountsTheLatestResponsesInputSide)
{
    const QByteArray early = reply(1, 2, 3);
    // The count is the sum of the input figures in the last line that has a usage object inside
    // "message". In the second case 7 replaces the earlier 6, while a usage outside "message", a
    // usage that is text and a line that is not JSON are skipped. Among single values, -5 and the
    // text "7" count as nothing and 12.9 is cut to 12, giving 12. Two values of 1e300 are held
    // down so that the sum is 2e15, well within qint64.
    const struct {
        const char* name;
        QByteArray contents;
        std::optional<qint64> tokens;
    } cases[] = {
        {"three counts summed", prompt("s", "hi") + reply(50'000, 100'000, 10'000), 160'000},
        {"the last usage wins over later other shapes",
         early + reply(7, 0, 0) + line({{"type", "summary"}, {"usage", QJsonObject{{"input_tokens", 99}}}}) +
             line({{"message", QJsonObject{{"usage", "none"}}}}) + "not json \"usage\"\n",
         7},
        {"no usage at all", prompt("s", "hi"), std::nullopt},
        {"empty file", "", std::nullopt},
        {"no line feed at the end", reply(5, 6, 7).chopped(1), 18},
        {"negative, fractional and text values",
         line({{"message", QJsonObject{{"usage", QJsonObject{{"input_tokens", -5}, {"cache_creation_input_tokens", 12.9},
                                                             {"cache_read_input_tokens", "7"}}}}}}),
         12},
        {"a huge value is held, not overflowed",
         line({{"message", QJsonObject{{"usage", QJsonObject{{"input_tokens", 1e300}, {"cache_read_input_tokens", 1e300}}}}}}),
         qint64(2e15)},
    };
    for (const auto& sample : cases) {
        const QString path = write(TestEnvironment::path("c.jsonl"), sample.contents, someDay);
        EXPECT_EQ(ContextUsage::fileTokens(path), sample.tokens) << sample.name;
    }
    // A file that cannot be read gives no count, the same answer as a file without usage, and not
    // zero.
    EXPECT_EQ(ContextUsage::fileTokens(TestEnvironment::path("missing.jsonl")), std::nullopt);
}

TEST(ContextSummary, OnlyTheLastMillionBytesCount)
{
    // A usage line wholly before the last 1,000,000 bytes is never seen; one cut by the boundary fails to parse.
    const QByteArray tailFiller = filler(ContextUsage::tailBytes);
    // The filler is exactly as long as the part that is read, so the reply ends right where
    // reading begins.
    const QString before = write(TestEnvironment::path("before.jsonl"), reply(10, 20, 30) + tailFiller, someDay);
    EXPECT_EQ(ContextUsage::fileTokens(before), std::nullopt);
    const QByteArray cut = reply(10, 20, 30);
    // Shortening the filler by half the reply's length puts the start of reading in the middle of
    // that line. Its second half is read but is no whole JSON object.
    const QString straddling = write(TestEnvironment::path("cut.jsonl"), cut + filler(ContextUsage::tailBytes - cut.size() / 2), someDay);
    EXPECT_EQ(ContextUsage::fileTokens(straddling), std::nullopt);
    // Only 500,000 bytes follow the second reply, so it is in reach and gives 4 + 5 + 6 = 15. More
    // than 1,100,000 bytes follow the first, which is out of reach.
    const QString inside =
        write(TestEnvironment::path("inside.jsonl"), reply(1, 1, 1) + filler(600'000) + reply(4, 5, 6) + filler(500'000), someDay);
    EXPECT_EQ(ContextUsage::fileTokens(inside), 15);
}

TEST(ContextSummary, ShortTextsWindowsAndFractions)
{
    // Thousands are cut, not rounded: 12,345 gives "12K", and 999,999 stays "999K" where rounding
    // would give "1000K". Millions are rounded to one decimal, so 16,260,000 gives "16.3M".
    const std::pair<qint64, const char*> texts[] = {{0, "0"},         {999, "999"},         {1'000, "1K"},
                                                    {12'345, "12K"},  {200'000, "200K"},    {999'999, "999K"},
                                                    {1'000'000, "1.0M"}, {1'500'000, "1.5M"}, {16'260'000, "16.3M"}};
    for (const auto& [tokens, text] : texts) {
        EXPECT_EQ(ContextSummary::format(tokens), QString::fromLatin1(text)) << tokens;
    }
    // An unknown model is taken to have the 200,000 window; the one million mark is accepted in
    // either case of the letter.
    EXPECT_EQ(ContextSummary::window(std::nullopt), 200'000);
    EXPECT_EQ(ContextSummary::window(QStringLiteral("claude-opus-4-7[1M]")), 1'000'000);
    EXPECT_EQ(ContextSummary::window(QStringLiteral("claude-sonnet-4-6")), 200'000);
    EXPECT_DOUBLE_EQ(ContextSummary::fraction(160'000, 200'000), 0.8);
    // A count above the window is held at 1.0, so the card never shows more than 100%.
    EXPECT_DOUBLE_EQ(ContextSummary::fraction(1'500'000, 1'000'000), 1.0);
    EXPECT_DOUBLE_EQ(ContextSummary::fraction(qint64(3e15), 200'000), 1.0);
}

namespace {

// The card in a window, after its reading ended.
struct Card {
    // The counters come before the window so that they outlive it, and the callbacks point at this
    // object, so it must not be copied or moved.
    int closed = 0;
    int full = 0;
    CardHarness window;
    ContextSummary* card;

    Card(std::optional<ContextUsage::Link> link, std::optional<QString> model)
    {
        // Building the card starts its reading but does not wait for it. Tests that need the count
        // must check isLoaded() or wait for loaded() themselves.
        card = window.hold(new ContextSummary(std::make_unique<CardReading>(), std::move(link), std::move(model),
                                              [this] { ++full; }, [this] { ++closed; }));
    }
};

ContextUsage::Link conversationWith(const QByteArray& contents)
{
    return linkTo(write(projectFolder("-work-app") + "/conversation.jsonl", contents, someDay));
}

} // namespace

TEST(ContextSummary, ShowsTheCountOutOfTheWindow)
{
    const QString plenty = QStringLiteral("Plenty of room left.");
    const QString getting = QStringLiteral("Getting full. /compact summarises the conversation to free up space.");
    // The warning begins above 80%, judged on the exact count and not on the rounded texts.
    // 160,000 of 200,000 still has plenty of room, while 160,001 is getting full, though both read
    // "160K" and "80%". The last case also shows the window used when no model is known.
    const struct {
        QByteArray usage;
        std::optional<QString> model;
        QStringList texts;
        bool full;
    } cases[] = {
        {reply(50'000, 100'000, 10'000), QStringLiteral("claude-sonnet-4-6"), {"160K", "of 200K tokens", "80%", plenty}, false},
        {reply(50'000, 100'000, 10'000), QStringLiteral("claude-opus-4-7[1M]"), {"160K", "of 1.0M tokens", "16%", plenty}, false},
        {reply(1'500'000, 0, 0), QStringLiteral("opus[1m]"), {"1.5M", "of 1.0M tokens", "100%", getting}, true},
        {reply(160'001, 0, 0), std::nullopt, {"160K", "of 200K tokens", "80%", getting}, true},
    };
    for (const auto& sample : cases) {
        Card shown(conversationWith(prompt("s", "hi") + sample.usage), sample.model);
        QSignalSpy loaded(shown.card, &ContextSummary::loaded);
        // Asking isLoaded() first covers a read that ended before the spy was attached.
        ASSERT_TRUE(shown.card->isLoaded() || loaded.wait());
        EXPECT_EQ(shown.card->shownTexts(), sample.texts);
        EXPECT_EQ(shown.card->isFull(), sample.full);
    }
}

TEST(ContextSummary, WithoutACountItSaysWhy)
{
    // Closed before the card is made, so its read cannot finish before the reading text is
    // checked.
    PoolGate gate;
    Card unanswered(conversationWith(prompt("s", "hi")), std::nullopt);
    EXPECT_EQ(unanswered.card->shownTexts(), QStringList{"Reading…"});
    QSignalSpy loaded(unanswered.card, &ContextSummary::loaded);
    // The spy is already attached, so the signal cannot be missed and no isLoaded() check is
    // needed.
    gate.release();
    ASSERT_TRUE(loaded.wait());
    EXPECT_EQ(unanswered.card->shownTexts(), QStringList{"No responses yet."});

    const QStringList notLinked{"This conversation isn't linked to its history, so its size isn't known."};
    Card unlinked(std::nullopt, std::nullopt);
    // Without a link there is nothing to read, so the text is there at once, with no wait.
    EXPECT_EQ(unlinked.card->shownTexts(), notLinked);

    // A link that names no conversation file is found out by the reading.
    Card unresolved(linkTo(TestEnvironment::path("elsewhere.jsonl")), std::nullopt);
    QSignalSpy resolved(unresolved.card, &ContextSummary::loaded);
    ASSERT_TRUE(unresolved.card->isLoaded() || resolved.wait());
    EXPECT_EQ(unresolved.card->shownTexts(), notLinked);
}

TEST(ContextSummary, EscapeClosesOtherKeysPassAndAClosedCardDropsItsReading)
{
    Card shown(std::nullopt, std::nullopt);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Up, Qt::Key_Down}) {
        // Even Return is left to others, as this card has nothing to confirm.
        EXPECT_FALSE(shown.window.press(key)) << key;
    }
    EXPECT_TRUE(shown.window.press(Qt::Key_Escape));
    EXPECT_EQ(shown.closed, 1);

    PoolGate gate;
    // The card is deleted while its read is still held, then the read is let go. No check follows:
    // the test passes if the late answer finds no card and does no harm.
    auto* early = new ContextSummary(std::make_unique<CardReading>(), conversationWith(reply(1, 2, 3)), std::nullopt, [] {}, [] {});
    delete early;
    gate.release();
    // Waits for the released read here, so that it ends within this test.
    settleReads();
}
