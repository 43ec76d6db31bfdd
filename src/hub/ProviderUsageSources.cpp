/*
 * Turns the Codex rate limit reply and Claude Code's usage file into usage windows, and these into
 * the ranked provider rows. Both sources pass through the same window builder, which checks the
 * percentage and applies the reset time. Input of the wrong shape is dropped piece by piece rather
 * than reported, so a provider can end up with a row but no windows. The functions keep no state
 * between calls and take the current time from the caller, so one pass judges its windows against
 * the same moment.
 */
#include "hub/ProviderUsageSources.h"

#include "model/AgentProvider.h"
#include "platform/ApplicationSupport.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ProviderUsageSources {

namespace {

// Window lengths in minutes, shared by both sources so that equal windows get equal titles.
constexpr int kSessionMinutes = 300;
constexpr int kWeekMinutes = 10080;
constexpr int kDayMinutes = 1440;
constexpr int kHourMinutes = 60;
const QString kLabelSeparator = QStringLiteral(" · ");

// A JSON number that is a whole number small enough to hold.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    constexpr double kExact = 9007199254740992.0; // 2^53
    // Beyond 2^53 a double can no longer tell neighbouring whole numbers apart. So 300.0 gives
    // 300, while 3.5 and 1e300 give nothing.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > kExact) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

std::optional<int> wholeMinutes(const QJsonValue& value)
{
    const auto number = wholeNumber(value);
    // The range is checked before narrowing: 3000000000 is a whole number but does not fit an int.
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

// Takes plain ASCII digits only, so a sign or a space fails where a general number parser might
// accept it. The callers ask for two or four digits, which cannot overflow the int.
std::optional<int> twoOrFourDigits(const QString& text, qsizetype from, qsizetype count)
{
    if (from + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The internet date-time form: yyyy-MM-ddTHH:mm:ss followed by Z, ±hh:mm or ±hhmm; no fractional seconds.
std::optional<QDateTime> parseInternetDateTime(const QString& text)
{
    constexpr qsizetype kZoneStart = 19;
    // The zone starts at position 19 and needs at least one character. The length test comes
    // first, so the fixed positions read after it lie within the text.
    if (text.size() < kZoneStart + 1 || text.at(4) != '-' || text.at(7) != '-' || text.at(10) != 'T'
        || text.at(13) != ':' || text.at(16) != ':') {
        return std::nullopt;
    }
    const auto year = twoOrFourDigits(text, 0, 4);
    const auto month = twoOrFourDigits(text, 5, 2);
    const auto day = twoOrFourDigits(text, 8, 2);
    const auto hour = twoOrFourDigits(text, 11, 2);
    const auto minute = twoOrFourDigits(text, 14, 2);
    const auto second = twoOrFourDigits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) {
        return std::nullopt;
    }

    const QString zone = text.mid(kZoneStart);
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z")) {
        // With a colon the zone has six characters and its minutes start at position 4, without
        // one five and position 3. A fractional second such as ".5Z" lands here as the zone and is
        // refused.
        const bool colon = zone.size() == 6 && zone.at(3) == ':';
        if ((zone.size() != 5 && !colon) || (zone.at(0) != '+' && zone.at(0) != '-')) {
            return std::nullopt;
        }
        const auto zoneHours = twoOrFourDigits(zone, 1, 2);
        const auto zoneMinutes = twoOrFourDigits(zone, colon ? 4 : 3, 2);
        if (!zoneHours || !zoneMinutes || *zoneHours > 23 || *zoneMinutes > 59) {
            return std::nullopt;
        }
        // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds, "-05:30" the same below zero.
        offsetSeconds = (*zoneHours * 3600 + *zoneMinutes * 60) * (zone.at(0) == '-' ? -1 : 1);
    }

    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second);
    // The digits alone allow month 13 or second 60; both are refused here.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    // The text gives local time, so the offset is taken away: 12:00:00+05:30 becomes 06:30:00 UTC.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

// Both sources: a window without a valid percentage is left out; a window whose reset lies in the past
// has reset since the data was written.
std::optional<UsageWindow> makeWindow(const QJsonObject& object, const QString& usedKey, const QString& resetKey,
                                      const QString& title, std::optional<int> minutes, const QDateTime& now)
{
    const QJsonValue usedValue = object.value(usedKey);
    if (!usedValue.isDouble()) {
        return std::nullopt;
    }
    const double used = usedValue.toDouble();
    // Written as a negated range so that a NaN would fail it too. 0 and 100 are both valid.
    if (!(used >= 0.0 && used <= 100.0)) {
        return std::nullopt;
    }
    const std::optional<QDateTime> resetsAt = date(object.value(resetKey));
    // Rounding down never shows more than is left: 12.3 used leaves 87, and 99.5 used leaves 0. A
    // reset before now gives 100 whatever the percentage says; with no reset time, or one equal to
    // now, the percentage decides.
    const int remaining = resetsAt && *resetsAt < now ? 100 : static_cast<int>(std::floor(100.0 - used));
    return UsageWindow{title, remaining, resetsAt, minutes};
}

QString capitalised(const QString& piece)
{
    QStringList words = piece.split(' ', Qt::SkipEmptyParts);
    for (QString& word : words) {
        // The rest of each word is lowered, and a run of spaces becomes a single one.
        word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(' ');
}

QString claudeTitle(const QString& name)
{
    // Empty pieces are skipped, so doubled underscores leave no gap: "seven_day__opus" becomes
    // "Seven Day Opus".
    QStringList pieces = name.split('_', Qt::SkipEmptyParts);
    for (QString& piece : pieces) {
        piece = capitalised(piece);
    }
    return pieces.join(' ');
}

QString codexTitle(std::optional<int> minutes)
{
    if (!minutes) {
        return QStringLiteral("Current");
    }
    const int value = *minutes;
    // The named lengths must be tested first, since 300 also divides by an hour and 10080 by a
    // day. Of the others, 2880 gives "2-day", 120 gives "2-hour" and 90 gives "90-minute".
    if (value == kSessionMinutes) {
        return QStringLiteral("Session");
    }
    if (value == kWeekMinutes) {
        return QStringLiteral("Weekly");
    }
    if (value % kDayMinutes == 0) {
        return QString::number(value / kDayMinutes) + QStringLiteral("-day");
    }
    if (value % kHourMinutes == 0) {
        return QString::number(value / kHourMinutes) + QStringLiteral("-hour");
    }
    return QString::number(value) + QStringLiteral("-minute");
}

// "primary" then "secondary" of one Codex limit; with a label the titles carry it and lose their minutes.
QList<UsageWindow> codexWindows(const QJsonObject& limit, const std::optional<QString>& label, const QDateTime& now)
{
    QList<UsageWindow> windows;
    for (const char* key : {"primary", "secondary"}) {
        const QJsonValue value = limit.value(QLatin1String(key));
        // A missing key yields an undefined value, which is skipped here just like a null.
        if (!value.isObject()) {
            continue;
        }
        const QJsonObject object = value.toObject();
        const std::optional<int> minutes = wholeMinutes(object.value(QLatin1String("windowDurationMins")));
        // The title is worked out before the minutes are dropped, so a labelled window of 300
        // minutes still begins with "Session".
        QString title = codexTitle(minutes);
        std::optional<int> kept = minutes;
        if (label) {
            title += kLabelSeparator + *label;
            kept = std::nullopt;
        }
        if (auto window = makeWindow(object, QStringLiteral("usedPercent"), QStringLiteral("resetsAt"), title, kept, now)) {
            windows.append(*window);
        }
    }
    return windows;
}

// Gives nothing when the key is missing or holds something other than a string; an empty string
// still counts as text.
std::optional<QString> text(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

bool allMembersAreObjects(const QJsonObject& object)
{
    // True for an empty object as well.
    return std::all_of(object.begin(), object.end(), [](const auto& value) { return value.isObject(); });
}

} // namespace

// The providers whose limits can be read here; collect ranks them ahead of the others when they
// have no headline.
const QSet<QString>& supported()
{
    static const QSet<QString> ids{QStringLiteral("codex"), QStringLiteral("claude")};
    return ids;
}

QString usageFilePath() { return platform::applicationSupportPath(QStringLiteral("usage/claude.json")); }

std::optional<QDateTime> date(const QJsonValue& value)
{
    if (value.isDouble()) {
        double seconds = value.toDouble();
        // Larger numbers are taken as milliseconds: 1.7e12 becomes 1.7e9 seconds, while 1.7e9 is
        // used as it stands.
        if (seconds > 1e12) {
            seconds /= 1000.0;
        }
        const double millis = seconds * 1000.0;
        // Beyond a few hundred thousand years the value is garbage and would overflow the conversion.
        constexpr double kLimit = 8e15;
        if (!std::isfinite(millis) || std::fabs(millis) > kLimit) {
            return std::nullopt;
        }
        return QDateTime::fromMSecsSinceEpoch(std::llround(millis), Qt::UTC);
    }
    if (value.isString()) {
        return parseInternetDateTime(value.toString());
    }
    return std::nullopt;
}

QList<UsageWindow> claude(const QDateTime& now)
{
    // Written by Claude Code's status line; a few kilobytes at most.
    constexpr qsizetype maxUsageBytes = 1024 * 1024;
    const platform::RegularFile::Contents contents = platform::RegularFile::read(usageFilePath(), maxUsageBytes);
    // A file that cannot be read gives no windows, the same result as one that is not a JSON
    // object.
    if (!contents.ok()) {
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(contents.bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return {};
    }
    return claude(document.object(), now);
}

QList<UsageWindow> claude(const QJsonObject& statusLine, const QDateTime& now)
{
    const QJsonValue limitsValue = statusLine.value(QLatin1String("rate_limits"));
    if (!limitsValue.isObject()) {
        return {};
    }
    const QJsonObject limits = limitsValue.toObject();

    // Only these two names have a known length; any other limit keeps a title made from its name
    // and has no minutes.
    const auto tableMinutes = [](const QString& name) -> std::optional<int> {
        if (name == QLatin1String("five_hour")) {
            return kSessionMinutes;
        }
        if (name == QLatin1String("seven_day")) {
            return kWeekMinutes;
        }
        return std::nullopt;
    };
    QStringList names = limits.keys();
    // Known windows come first, shortest first: five_hour at 300, then seven_day at 10080. Unknown
    // names share the largest rank and follow in name order.
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const int rankA = tableMinutes(a).value_or(std::numeric_limits<int>::max());
        const int rankB = tableMinutes(b).value_or(std::numeric_limits<int>::max());
        return rankA != rankB ? rankA < rankB : a < b;
    });

    QList<UsageWindow> windows;
    for (const QString& name : names) {
        const QJsonValue value = limits.value(name);
        if (!value.isObject()) {
            continue;
        }
        const std::optional<int> minutes = tableMinutes(name);
        QString title = claudeTitle(name);
        // An empty optional equals no number, so unknown limits pass both tests and keep their own
        // title.
        if (minutes == kSessionMinutes) {
            title = QStringLiteral("Session");
        } else if (minutes == kWeekMinutes) {
            title = QStringLiteral("Weekly");
        }
        if (auto window = makeWindow(value.toObject(), QStringLiteral("used_percentage"), QStringLiteral("resets_at"),
                                     title, minutes, now)) {
            windows.append(*window);
        }
    }
    return windows;
}

ProviderUsage codex(const QJsonObject& result, const QDateTime& now)
{
    ProviderUsage row{QStringLiteral("codex"), QStringLiteral("Codex"), std::nullopt, {}, std::nullopt};

    std::optional<QString> mainLimitID;
    const QJsonValue mainValue = result.value(QLatin1String("rateLimits"));
    if (mainValue.isObject()) {
        const QJsonObject main = mainValue.toObject();
        if (const auto planType = text(main, QStringLiteral("planType"))) {
            // Only the first letter changes and the rest keeps its case, unlike in the window
            // titles.
            row.plan = planType->left(1).toUpper() + planType->mid(1);
        }
        mainLimitID = text(main, QStringLiteral("limitId"));
        row.windows = codexWindows(main, std::nullopt, now);
        // Shortest window first. One without minutes counts as 0 and so leads; on a tie the stable
        // sort keeps primary before secondary.
        std::stable_sort(row.windows.begin(), row.windows.end(), [](const UsageWindow& a, const UsageWindow& b) {
            return a.minutes.value_or(0) < b.minutes.value_or(0);
        });
    }

    const QJsonValue furtherValue = result.value(QLatin1String("rateLimitsByLimitId"));
    // A single member that is not an object discards the whole map, not just that entry.
    if (furtherValue.isObject() && allMembersAreObjects(furtherValue.toObject())) {
        const QJsonObject further = furtherValue.toObject();
        // QJsonObject keys come in ascending order.
        for (const QString& key : further.keys()) {
            // The main limit's windows are already in the row, so its entry here would list them
            // twice. Without a main id nothing is skipped.
            if (mainLimitID && key == *mainLimitID) {
                continue;
            }
            const QJsonObject limit = further.value(key).toObject();
            // The label is the first of limitName, normalModelSlug and the map key that is there,
            // so each further limit has one. These windows follow the sorted main ones and are not
            // sorted among them.
            const QString label = text(limit, QStringLiteral("limitName"))
                                      .value_or(text(limit, QStringLiteral("normalModelSlug")).value_or(key));
            row.windows.append(codexWindows(limit, label, now));
        }
    }

    const QJsonValue creditsValue = result.value(QLatin1String("rateLimitResetCredits"));
    if (creditsValue.isObject()) {
        const auto count = wholeNumber(creditsValue.toObject().value(QLatin1String("availableCount")));
        // A count that is missing, fractional, zero or negative leaves the note unset.
        if (count && *count == 1) {
            row.note = QStringLiteral("1 free reset available in Codex");
        } else if (count && *count > 1) {
            row.note = QString::number(*count) + QStringLiteral(" free resets available in Codex");
        }
    }
    return row;
}

QList<ProviderUsage> collect(const std::optional<ProviderUsage>& codexRow, const QSet<QString>& activeProviders,
                             const QDateTime& now, const QList<CatalogueEntry>& catalogue,
                             const ProgramFinder& installed)
{
    // Read from disk again on each call, so a changed file shows with the next pass.
    const QList<UsageWindow> claudeWindows = claude(now);

    QList<ProviderUsage> rows;
    for (const CatalogueEntry& entry : catalogue) {
        const bool inUse = activeProviders.contains(entry.id);
        // A provider in use is listed even if its program is not found. Otherwise it must be
        // launchable and installed; the lookup runs only for launchable entries not in use, and
        // without a finder these are left out.
        if (!inUse && !(entry.launchable && installed && installed(entry.executable))) {
            continue;
        }
        const std::optional<AgentProvider> known = providerOfProgram(entry.id);
        if (known == AgentProvider::codex) {
            // Without a reply from Codex its row still appears, with no plan, windows or note.
            rows.append(codexRow.value_or(
                ProviderUsage{QStringLiteral("codex"), QStringLiteral("Codex"), std::nullopt, {}, std::nullopt}));
        } else if (known == AgentProvider::claude) {
            rows.append(ProviderUsage{QStringLiteral("claude"), QStringLiteral("Claude"), std::nullopt, claudeWindows,
                                      std::nullopt});
        } else {
            rows.append(ProviderUsage{entry.id, entry.name, std::nullopt, {}, std::nullopt});
        }
    }

    // Rows with a headline come first, then supported providers without one, then the rest. The
    // sort is stable, so catalogue order holds within a rank: an unsupported provider, Claude
    // without a headline and Codex with one come out as Codex, Claude, then the unsupported one.
    const auto rank = [](const ProviderUsage& row) {
        if (row.headline()) {
            return 0;
        }
        return supported().contains(row.id) ? 1 : 2;
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const ProviderUsage& a, const ProviderUsage& b) { return rank(a) < rank(b); });
    return rows;
}

} // namespace ProviderUsageSources
