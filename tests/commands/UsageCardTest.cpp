/*
 * Checks the usage card's lines, countdowns, bar colours and empty text from hand-made provider
 * rows. A manual clock stands in for time, so the countdowns change only when the test advances
 * it. A harness holds the card and sends it keys, of which Escape closes it.
 */
#include "commands/UsageCard.h"

#include "commands/CommandCardsTheme.h"
#include "platform/OutsideText.h"
#include "support/CardHarness.h"
#include "support/CommandTestKit.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

namespace {

UsageWindow window(const QString& title, int remaining, std::optional<QDateTime> resetsAt)
{
    return {title, remaining, std::move(resetsAt), std::nullopt};
}

} // namespace

TEST(UsageCard, ListsTheProvidersWithWindowsAndTheirCountdowns)
{
    ManualClock clock;
    const QDateTime now = clock.now();
    // The countdowns keep the two largest units: 125 minutes is 2h 5m, and 3000 minutes is 50
    // hours, so 2d 2h. A reset already past reads 0m, one without a time gives no text, and a
    // provider without windows gets no line.
    const QList<ProviderUsage> rows{
        {"claude", "Claude", QStringLiteral("Max"),
         {window("Session", 10, now.addSecs(125 * 60)), window("Weekly", 11, now.addSecs(3000 * 60))}, std::nullopt},
        {"codex", "Codex", std::nullopt, {}, std::nullopt},
        {"gemini", "Gemini", std::nullopt, {window("Daily", 50, std::nullopt), window("Past", 0, now.addSecs(-30))}, std::nullopt},
    };
    int closed = 0;
    CardHarness harness;
    UsageCard* card = harness.hold(new UsageCard(rows, [&] { ++closed; }));
    using Line = UsageCard::Line;
    const auto title = [](const char* text) { return OutsideText::line(text); };
    EXPECT_EQ(card->lines(), (QList<Line>{{"claude", title("Session"), "resets in 2h 5m", "10%", true},
                                          {"claude", title("Weekly"), "resets in 2d 2h", "11%", false},
                                          {"gemini", title("Daily"), "", "50%", false},
                                          {"gemini", title("Past"), "resets in 0m", "0%", true}}));
    EXPECT_EQ(card->emptyText(), QString());
    // 10 percent is the last low value and 11 the first that isn't. Low wins over the provider's
    // own colour, and a provider without one gets the shared other colour.
    EXPECT_EQ(UsageCard::barTint("claude", 10), Theme::usageCard.low.color());
    EXPECT_EQ(UsageCard::barTint("claude", 11), Theme::usageCard.claude.color());
    EXPECT_EQ(UsageCard::barTint("codex", 80), Theme::usageCard.codex.color());
    EXPECT_EQ(UsageCard::barTint("gemini", 80), Theme::usageCard.other.color());

    // The countdowns move on once a minute of the shared clock.
    clock.advance(std::chrono::seconds(59));
    // Only 124 minutes and 1 second remain here, yet the text stands until the full minute.
    EXPECT_EQ(card->lines().first().resets, "resets in 2h 5m");
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(card->lines().first().resets, "resets in 2h 4m");

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Up}) {
        EXPECT_FALSE(harness.press(key)) << key;
    }
    EXPECT_TRUE(harness.press(Qt::Key_Escape));
    EXPECT_EQ(closed, 1);
}

TEST(UsageCard, SaysSoWhenNoProviderReports)
{
    // No providers at all and a provider without windows must read the same.
    for (const QList<ProviderUsage>& rows :
         {QList<ProviderUsage>{}, QList<ProviderUsage>{{"codex", "Codex", std::nullopt, {}, std::nullopt}}}) {
        UsageCard card(rows, [] {});
        EXPECT_TRUE(card.lines().isEmpty());
        EXPECT_EQ(card.emptyText(), "No usage reported yet.");
    }
    // Newer rows from the hub replace them.
    UsageCard card({}, [] {});
    card.setRows({{"codex", "Codex", std::nullopt, {window("Weekly", 40, std::nullopt)}, std::nullopt}});
    EXPECT_EQ(card.emptyText(), QString());
    EXPECT_EQ(card.lines().size(), 1);
}
