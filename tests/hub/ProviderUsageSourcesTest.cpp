/*
 * Checks how raw usage records become rows of windows. Claude's status line and the Codex answer
 * are parsed into windows that hold the share left, a title, a length and a reset time; collect()
 * then joins them with the catalogue and ranks the providers. The parsers take the current time as
 * an argument, so the tests pass kNow and need no running clock. Bad input is expected to cost as
 * little as possible: a field, a window or a note is left out, and nothing is reported as an
 * error.
 */
#include "hub/ProviderUsageSources.h"

#include "support/JsonText.h"
#include "support/ManualClock.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace ProviderUsageSources;

namespace {

QJsonObject statusLine(const QJsonObject& limits) { return QJsonObject{{"rate_limits", limits}}; }

QStringList titles(const QList<UsageWindow>& windows)
{
    QStringList result;
    for (const UsageWindow& w : windows) {
        result << w.title;
    }
    return result;
}

UsageWindow window(const QString& title, int remaining, std::optional<QDateTime> resetsAt = std::nullopt,
                   std::optional<int> minutes = std::nullopt)
{
    return UsageWindow{title, remaining, resetsAt, minutes};
}

} // namespace

// The record gives the share used and the window holds the share left, rounded down: 12.5 used
// leaves 87.5, kept as 87, and 99.5 used leaves 0. A use below 0 or above 100, or one that is not
// a number, drops the window instead of being clamped.
TEST(ProviderUsageSources, WindowPercentagesAndResets)
{
    const qint64 future = kNow.addSecs(3600).toSecsSinceEpoch();
    // Sixty seconds before kNow, so the window has started over and the recorded use no longer
    // counts: 40 used gives 100 left, not 60.
    const qint64 past = kNow.addSecs(-60).toSecsSinceEpoch();
    struct Case {
        QJsonValue used;
        QJsonValue resetsAt;
        std::optional<int> remaining; // nothing: the window is left out
    };
    const Case cases[] = {
        {12.5, future, 87},
        {0, future, 100},
        {99.5, QJsonValue(), 0},
        {100, future, 0},
        {100, past, 100},   // reset since the data was written
        {40, past, 100},
        {100.5, future, std::nullopt},
        {-1, future, std::nullopt},
        {"50", future, std::nullopt},
        {QJsonValue(), future, std::nullopt},
        {true, future, std::nullopt},
    };
    for (const Case& c : cases) {
        QJsonObject limit;
        // A null in the table stands for a missing key, so the key is left out rather than written
        // as a JSON null.
        if (!c.used.isNull()) {
            limit.insert("used_percentage", c.used);
        }
        if (!c.resetsAt.isNull()) {
            limit.insert("resets_at", c.resetsAt);
        }
        const auto windows = claude(statusLine({{"five_hour", limit}}), kNow);
        const auto label = QJsonDocument(limit).toJson(QJsonDocument::Compact).toStdString();
        if (!c.remaining) {
            EXPECT_TRUE(windows.isEmpty()) << label;
            continue;
        }
        ASSERT_EQ(windows.size(), 1) << label;
        EXPECT_EQ(windows[0].remaining, *c.remaining) << label;
    }
}

// A number may count seconds or milliseconds, and both forms of one moment must give the same
// date. A text needs a date, a T, whole seconds and a zone, which is Z or an offset with or
// without a colon: 09:00:05 at -0530 is 14:30:05 in UTC.
TEST(ProviderUsageSources, DatesFromSecondsMillisecondsAndInternetTime)
{
    const QDateTime reset(QDate(2026, 12, 14), QTime(14, 30, 5), Qt::UTC);
    const double seconds = static_cast<double>(reset.toSecsSinceEpoch());
    EXPECT_EQ(date(seconds), reset);
    EXPECT_EQ(date(seconds * 1000.0), reset);
    EXPECT_EQ(date(QJsonValue("2026-12-14T14:30:05Z")), reset);
    EXPECT_EQ(date(QJsonValue("2026-12-14T16:30:05+02:00")), reset);
    EXPECT_EQ(date(QJsonValue("2026-12-14T09:00:05-0530")), reset);

    for (const char* text : {"2026-12-14T14:30:05.123Z", "2026-12-14T14:30:05", "2026-12-14", "2026-13-14T14:30:05Z",
                             "2026-12-14 14:30:05Z", "tomorrow", ""}) {
        EXPECT_EQ(date(QJsonValue(text)), std::nullopt) << text;
    }
    EXPECT_EQ(date(QJsonValue()), std::nullopt);
    EXPECT_EQ(date(QJsonValue(QJsonValue::Undefined)), std::nullopt);
    EXPECT_EQ(date(true), std::nullopt);
    EXPECT_EQ(date(QJsonArray{1}), std::nullopt);
    // Far beyond what a 64-bit count of milliseconds can hold, so it must give nothing rather than
    // an overflowed date.
    EXPECT_EQ(date(1e300), std::nullopt);

    // A text with fractional seconds gives a window without a reset time.
    const auto windows = claude(
        statusLine({{"five_hour", QJsonObject{{"used_percentage", 10}, {"resets_at", "2026-12-14T14:30:05.5Z"}}}}), kNow);
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0], window("Session", 90, std::nullopt, 300));
}

// five_hour and seven_day come first whatever their place in the record, with lengths of 300 (5 ×
// 60) and 10080 (7 × 1440) minutes; windows under other keys have no length. Titles for those are
// made from the key: underscores part the words, empty parts vanish and each word gets one
// capital, so __extra__OPUS_usage becomes Extra Opus Usage. An entry that is not an object is
// skipped alone, while a rate_limits that is not an object gives no windows.
TEST(ProviderUsageSources, ClaudeWindowsOrderTitlesAndMinutes)
{
    const auto windows = claude(jsonObject(R"({"rate_limits": {
        "zeta_window": {"used_percentage": 1},
        "seven_day": {"used_percentage": 30, "resets_at": 1797325200},
        "not_an_object": 5,
        "__extra__OPUS_usage": {"used_percentage": 2},
        "five_hour": {"used_percentage": 20}
    }, "model": {"id": "ignored"}})"),
                                kNow);
    EXPECT_EQ(titles(windows), (QStringList{"Session", "Weekly", "Extra Opus Usage", "Zeta Window"}));
    EXPECT_EQ(windows[0].minutes, 300);
    EXPECT_EQ(windows[1], window("Weekly", 70, QDateTime::fromSecsSinceEpoch(1797325200, Qt::UTC), 10080));
    EXPECT_EQ(windows[2].minutes, std::nullopt);
    EXPECT_EQ(windows[3].minutes, std::nullopt);

    EXPECT_TRUE(claude(jsonObject(R"({"rate_limits": [1]})"), kNow).isEmpty());
    EXPECT_TRUE(claude(jsonObject(R"({})"), kNow).isEmpty());
}

// This form of claude() reads the file itself. A missing file, broken JSON, an array at the top
// and an empty file all end the same way, with no windows, so a caller can't tell them apart by
// the result.
TEST(ProviderUsageSources, ClaudeUsageFileInTheDataFolder)
{
    const QString file = TestEnvironment::path(".local/share/Skelbrune/usage/claude.json");
    EXPECT_EQ(usageFilePath(), file);
    EXPECT_TRUE(claude(kNow).isEmpty()); // no file yet

    for (const QByteArray& unreadable : {QByteArray("{not json"), QByteArray("[1, 2]"), QByteArray("")}) {
        TestEnvironment::writeFile(file, unreadable);
        EXPECT_TRUE(claude(kNow).isEmpty()) << unreadable.toStdString();
    }

    TestEnvironment::writeFile(file, R"({"rate_limits": {"five_hour": {"used_percentage": 25}}})");
    EXPECT_EQ(claude(kNow), (QList<UsageWindow>{window("Session", 75, std::nullopt, 300)}));
}

// The length picks the title. 300 and 10080 have names of their own; otherwise whole days are
// tried first, then whole hours, then minutes: 2880 is two days, 120 is two hours, and 90 is
// neither. Zero passes as whole days and gives 0-day, while a missing or fractional length gives
// Current.
TEST(ProviderUsageSources, CodexWindowTitlesFollowTheirLength)
{
    const std::pair<QJsonValue, const char*> cases[] = {
        {QJsonValue(), "Current"}, {300, "Session"},  {10080, "Weekly"},     {1440, "1-day"},  {2880, "2-day"},
        {0, "0-day"},              {120, "2-hour"},   {90, "90-minute"},     {60.5, "Current"},
    };
    for (const auto& [minutes, title] : cases) {
        QJsonObject primary{{"usedPercent", 10}};
        if (!minutes.isNull()) {
            primary.insert("windowDurationMins", minutes);
        }
        const ProviderUsage row = codex(QJsonObject{{"rateLimits", QJsonObject{{"primary", primary}}}}, kNow);
        ASSERT_EQ(row.windows.size(), 1) << title;
        EXPECT_EQ(row.windows[0].title, QString::fromUtf8(title));
    }
}

// The session window is listed before the weekly one even though the record has the weekly one as
// primary. The map's codex entry is left out because limitId names it as the main limit; otherwise
// its 1 percent would show up as another session window. Further limits follow, here in the order
// of their ids, and their titles end with limitName, else normalModelSlug, else the id.
TEST(ProviderUsageSources, CodexRowWithFurtherLimitsPlanAndNote)
{
    const ProviderUsage row = codex(jsonObject(R"({
        "rateLimits": {
            "limitId": "codex", "planType": "plus",
            "primary": {"usedPercent": 40, "windowDurationMins": 10080, "resetsAt": 1797325200},
            "secondary": {"usedPercent": 12.5, "windowDurationMins": 300}
        },
        "rateLimitsByLimitId": {
            "codex": {"primary": {"usedPercent": 1, "windowDurationMins": 300}},
            "spark": {"limitName": "GPT Spark", "primary": {"usedPercent": 10, "windowDurationMins": 300},
                      "secondary": {"usedPercent": 20, "windowDurationMins": 10080}},
            "mini": {"normalModelSlug": "gpt-mini", "primary": {"usedPercent": 5}},
            "bare": {"secondary": {"usedPercent": 50, "windowDurationMins": 120}}
        },
        "rateLimitResetCredits": {"availableCount": 3}
    })"),
                                    kNow);
    EXPECT_EQ(row.id, "codex");
    EXPECT_EQ(row.name, "Codex");
    EXPECT_EQ(row.plan, "Plus");
    EXPECT_EQ(row.note, "3 free resets available in Codex");
    EXPECT_EQ(titles(row.windows), (QStringList{"Session", "Weekly", "2-hour · bare", "Current · gpt-mini",
                                                "Session · GPT Spark", "Weekly · GPT Spark"}));
    EXPECT_EQ(row.windows[0], window("Session", 87, std::nullopt, 300));
    EXPECT_EQ(row.windows[1], window("Weekly", 60, QDateTime::fromSecsSinceEpoch(1797325200, Qt::UTC), 10080));
    // The length of a further limit shows in its title but is not kept in the window, even where
    // the record gives one, as it does for both windows of spark.
    for (qsizetype i = 2; i < row.windows.size(); ++i) {
        EXPECT_EQ(row.windows[i].minutes, std::nullopt) << i;
    }
    EXPECT_EQ(row.headline()->title, "Weekly");
}

TEST(ProviderUsageSources, CodexEdgeRecords)
{
    // A further limit that is not an object spoils the whole map; the main limit stays.
    ProviderUsage row = codex(jsonObject(R"({
        "rateLimits": {"primary": {"usedPercent": 10, "windowDurationMins": 300}},
        "rateLimitsByLimitId": {"a": {"primary": {"usedPercent": 10}}, "b": 3}
    })"),
                              kNow);
    EXPECT_EQ(titles(row.windows), QStringList{"Session"});
    EXPECT_EQ(row.plan, std::nullopt);

    // Without main windows, the headline falls back to a further limit's first window.
    row = codex(jsonObject(R"({"rateLimits": {"planType": ""},
                           "rateLimitsByLimitId": {"a": {"primary": {"usedPercent": 10, "windowDurationMins": 10080}}}})"),
                kNow);
    // An empty plan is kept as an empty text, which differs from the missing plan above.
    EXPECT_EQ(row.plan, "");
    EXPECT_EQ(row.headline()->title, "Weekly · a");

    // An empty record still gives a row with its id and name. It has no headline, so callers must
    // check headline() before they use its value.
    row = codex(QJsonObject{}, kNow);
    EXPECT_EQ(row, (ProviderUsage{"codex", "Codex", std::nullopt, {}, std::nullopt}));
    EXPECT_EQ(row.headline(), std::nullopt);

    // The note needs a whole number above zero: 1.5 and the text "3" give none, and a count of one
    // has its own singular wording.
    const std::pair<QJsonValue, std::optional<QString>> notes[] = {
        {0, std::nullopt},
        {1, QStringLiteral("1 free reset available in Codex")},
        {2, QStringLiteral("2 free resets available in Codex")},
        {1.5, std::nullopt},
        {"3", std::nullopt},
    };
    for (const auto& [count, note] : notes) {
        const auto credits = QJsonObject{{"rateLimitResetCredits", QJsonObject{{"availableCount", count}}}};
        EXPECT_EQ(codex(credits, kNow).note, note);
    }
}

// The weekly window takes over although it comes last and has more left, 50 against 10, so neither
// the order nor the tightest limit decides.
TEST(ProviderUsageSources, HeadlinePrefersTheWeeklyWindow)
{
    ProviderUsage row{"claude", "Claude", std::nullopt, {window("Session", 10, std::nullopt, 300)}, std::nullopt};
    EXPECT_EQ(row.headline()->title, "Session");
    row.windows.append(window("Weekly", 50, std::nullopt, 10080));
    EXPECT_EQ(row.headline()->title, "Weekly");
}

// Periods count in hours where the Codex titles count in days: 1440 minutes read 24h here and
// 1-day there. Lengths that are not whole hours, such as 45, stay in minutes.
TEST(ProviderUsageSources, PeriodTexts)
{
    const std::pair<std::optional<int>, const char*> cases[] = {
        {std::nullopt, "current window"}, {10080, "this week"}, {300, "5h window"},
        {1440, "24h window"},             {45, "45m window"},
    };
    for (const auto& [minutes, text] : cases) {
        EXPECT_EQ(UsageWindow::period(minutes), QString::fromUtf8(text));
    }
}

namespace {

// The third field is the program name given to the finder, which need not equal the id, as cursor
// shows. The last one says whether the provider can be launched; where it is false, being
// installed is not enough for a row.
const QList<CatalogueEntry> kCatalogue{
    {"codex", "Codex", "codex", true},         {"claude", "Claude Code", "claude", true},
    {"copilot", "GitHub Copilot", "copilot", true}, {"cursor", "Cursor Agent CLI", "cursor-agent", true},
    {"command", "Command Code", "command", false},
};

// The names are captured by value because the finder is used after this function has returned.
ProgramFinder installedOnly(QStringList names)
{
    return [names](const QString& executable) { return names.contains(executable); };
}

QStringList ids(const QList<ProviderUsage>& rows)
{
    QStringList result;
    for (const ProviderUsage& row : rows) {
        result << row.id;
    }
    return result;
}

} // namespace

TEST(ProviderUsageSources, CollectKeepsProvidersInUseOrInstalled)
{
    EXPECT_TRUE(collect(std::nullopt, {}, kNow, kCatalogue, installedOnly({})).isEmpty());

    // In use counts even when not launchable; installed counts only when launchable.
    const auto rows = collect(std::nullopt, {"command", "unknown"}, kNow, kCatalogue,
                              installedOnly({"cursor-agent", "command"}));
    // cursor is kept because cursor-agent is found, command because it is in use. The id unknown
    // has no catalogue entry to take a name from and gives no row.
    EXPECT_EQ(ids(rows), (QStringList{"cursor", "command"}));
    EXPECT_EQ(rows[0], (ProviderUsage{"cursor", "Cursor Agent CLI", std::nullopt, {}, std::nullopt}));
}

// Having windows outweighs the catalogue order: claude passes codex in the first call, and falls
// behind it again once both have windows.
TEST(ProviderUsageSources, CollectRanksRowsWithWindowsFirst)
{
    // The Codex app server is unreachable and Claude Code has windows in the file.
    TestEnvironment::writeFile(TestEnvironment::path(".local/share/Skelbrune/usage/claude.json"),
                               R"({"rate_limits": {"seven_day": {"used_percentage": 10}}})");
    auto rows = collect(std::nullopt, {"copilot"}, kNow, kCatalogue, installedOnly({"codex", "claude"}));
    EXPECT_EQ(ids(rows), (QStringList{"claude", "codex", "copilot"}));
    // The row is named Claude here, not Claude Code as in the catalogue.
    EXPECT_EQ(rows[0], (ProviderUsage{"claude", "Claude", std::nullopt,
                                      {window("Weekly", 90, std::nullopt, 10080)}, std::nullopt}));
    EXPECT_EQ(rows[1], (ProviderUsage{"codex", "Codex", std::nullopt, {}, std::nullopt}));

    // With windows on both, catalogue order decides.
    const ProviderUsage codexRow{"codex", "Codex", "Pro", {window("Session", 5, std::nullopt, 300)}, std::nullopt};
    rows = collect(codexRow, {"copilot", "claude", "codex"}, kNow, kCatalogue, installedOnly({}));
    EXPECT_EQ(ids(rows), (QStringList{"codex", "claude", "copilot"}));
    EXPECT_EQ(rows[0], codexRow);

    // Without the file, supported providers still rank before the rest.
    QFile::remove(usageFilePath());
    rows = collect(std::nullopt, {"copilot", "claude"}, kNow, kCatalogue, installedOnly({}));
    EXPECT_EQ(ids(rows), (QStringList{"claude", "copilot"}));
}
