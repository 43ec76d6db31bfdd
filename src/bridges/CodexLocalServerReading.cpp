/*
 * Turns the Codex server's JSON answers into a conversation snapshot and a usage summary. A
 * conversation is read with two calls on one connection, first its details and then its newest
 * turns, which are put in time order and flattened into messages and tool lines. Rate limits are
 * fetched on a background thread and interpreted after the awaiting coroutine resumes. Fields are
 * checked for their type before use: a faulty item or window is passed over or gives nothing,
 * while a reply of the wrong overall shape fails the read.
 */
#include "bridges/CodexLocalServer.h"

#include "hub/ProviderUsageSources.h"
#include "model/HerdrProtocol.h"
#include "platform/Background.h"
#include "platform/Clock.h"

#include <QFileInfo>
#include <QJsonValue>
#include <QSet>

#include <algorithm>
#include <cmath>

// A live conversation's newest turns as transcript messages, and the account's rate limits.

namespace CodexLocalServer {

namespace {

constexpr int turnPage = 20;
constexpr qsizetype messageCap = 100;
constexpr int weekMinutes = 10080;

// Keeps a missing, null or non-text value apart from an empty text, which comes back as a text.
std::optional<QString> textOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Seconds since 1970 as a UTC time of whole seconds; nothing for what no date can hold.
std::optional<QDateTime> secondsDate(const QJsonValue& value);

// Messages carry their time as text, the way the conversation files write it.
std::optional<QString> isoText(const std::optional<QDateTime>& date)
{
    return date ? std::optional<QString>(date->toString(Qt::ISODate)) : std::nullopt;
}

std::optional<QDateTime> secondsDate(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // Rounds down, also before 1970: 1.9 becomes 1 and -0.5 becomes -1.
    const double seconds = std::floor(value.toDouble());
    constexpr double bound = 253402300799.0;  // 9999-12-31T23:59:59Z
    // Must come before the cast below, since converting a double that does not fit a qint64 is
    // undefined.
    if (!std::isfinite(seconds) || seconds < -bound || seconds > bound) {
        return std::nullopt;
    }
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::UTC);
}

// Joins the text parts with a blank line between them and skips other kinds of content. Without
// text the result is empty, and messages then leaves the item out.
QString userText(const QJsonObject& item)
{
    QStringList parts;
    for (const QJsonValue& entry : item.value(QLatin1String("content")).toArray()) {
        const QJsonObject content = entry.toObject();
        if (content.value(QLatin1String("type")).toString() == QLatin1String("text")) {
            if (const auto text = textOf(content, "text")) {
                parts.append(*text);
            }
        }
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString toolLabel(const QString& type, const QJsonObject& item)
{
    if (type == QLatin1String("commandExecution")) {
        return textOf(item, "command").value_or(QStringLiteral("Command"));
    }
    if (type == QLatin1String("mcpToolCall")) {
        QStringList parts;
        for (const char* key : {"server", "tool"}) {
            if (const auto text = textOf(item, key)) {
                parts.append(*text);
            }
        }
        return parts.join(QStringLiteral(" · "));
    }
    // Reached for "fileChange", the one remaining type that toolActivity lets through.
    return QStringLiteral("File changes");
}

// 10080.0 gives 10080, while 90.5 or a text gives nothing. The bound of 1e9 lies below the largest
// int (2147483647), so the cast cannot overflow.
std::optional<int> wholeMinutes(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double minutes = value.toDouble();
    if (!std::isfinite(minutes) || minutes != std::floor(minutes) || std::abs(minutes) > 1e9) {
        return std::nullopt;
    }
    return static_cast<int>(minutes);
}

// The result object of "account/rateLimits/read", fetched on the calling (background) thread.
Result<QJsonObject> fetchRateLimits(CancelFlag cancel)
{
    // The connection is opened, used and closed within this one function, and so on one thread.
    const auto connection = Connection::open(socketPath(), std::move(cancel));
    if (!connection) {
        return connection.failure();
    }
    return connection.value()->call(QStringLiteral("account/rateLimits/read"), QJsonObject{});
}

} // namespace

Result<AgentTranscriptSnapshot> read(const QString& id, CancelFlag cancel)
{
    if (!isConversationID(id)) {
        return HerdrProtocol::failure(QStringLiteral("Invalid Codex conversation ID."));
    }
    const auto opened = Connection::open(socketPath(), std::move(cancel));
    if (!opened) {
        return opened.failure();
    }
    Connection& connection = *opened.value();
    // Asks for the conversation without its turns; those come from the second call, which can
    // limit their number.
    const Result<QJsonObject> read = connection.call(
        QStringLiteral("thread/read"), QJsonObject{{QStringLiteral("threadId"), id}, {QStringLiteral("includeTurns"), false}});
    if (!read) {
        return read.failure();
    }
    const QJsonValue threadValue = read->value(QLatin1String("thread"));
    const QJsonObject thread = threadValue.toObject();
    // A missing id compares as different too, so another conversation's content is never shown
    // under this id.
    if (!threadValue.isObject() || textOf(thread, "id") != id) {
        return HerdrProtocol::failure(QStringLiteral("Codex returned a different conversation."));
    }
    // Newest first with a limit is what yields the latest 20 turns; the order is turned round
    // further down.
    const Result<QJsonObject> turns = connection.call(QStringLiteral("thread/turns/list"),
                                                      QJsonObject{
                                                          {QStringLiteral("threadId"), id},
                                                          {QStringLiteral("limit"), turnPage},
                                                          {QStringLiteral("sortDirection"), QStringLiteral("desc")},
                                                          {QStringLiteral("itemsView"), QStringLiteral("full")},
                                                      });
    // The details are filled in before the turns are checked, so a conversation without any turns
    // yet still shows its branch, model and effort.
    AgentTranscriptSnapshot snapshot;
    const QJsonValue gitInfo = thread.value(QLatin1String("gitInfo"));
    snapshot.details.branch = gitInfo.isObject() ? textOf(gitInfo.toObject(), "branch") : std::nullopt;
    snapshot.details.model = textOf(thread, "model");
    snapshot.details.effort = textOf(thread, "reasoningEffort");
    if (!turns) {
        // A conversation given no message yet has no file, and the server will not list its turns.
        const auto path = textOf(thread, "path");
        // All conditions are needed: the server itself refused the call and named a file that does
        // not exist. A time-out or a lost connection still fails, even when the file is missing.
        if (isErrorReply(turns.failure()) && path && !path->isEmpty() && !QFileInfo::exists(*path)) {
            return snapshot;
        }
        return turns.failure();
    }
    const QJsonValue data = turns->value(QLatin1String("data"));
    const QJsonArray newestFirst = data.toArray();
    const bool allObjects =
        std::all_of(newestFirst.begin(), newestFirst.end(), [](const QJsonValue& turn) { return turn.isObject(); });
    // toArray gives an empty array for a value that is no array, and all_of is true for an empty
    // one, so isArray must be tested as well. A real empty array passes and gives no messages.
    if (!data.isArray() || !allObjects) {
        return HerdrProtocol::failure(QStringLiteral("Unsupported Codex history response."));
    }
    // messages keeps the end of its list, so the newest turn has to come last: turns 3, 2, 1
    // become 1, 2, 3.
    QJsonArray oldestFirst;
    for (qsizetype i = newestFirst.size() - 1; i >= 0; --i) {
        oldestFirst.append(newestFirst.at(i));
    }

    snapshot.messages = messages(oldestFirst);
    return snapshot;
}

QList<AgentTranscriptMessage> messages(const QJsonArray& turns)
{
    QList<AgentTranscriptMessage> result;
    QSet<QString> seen;
    for (const QJsonValue& turnValue : turns) {
        const QJsonObject turn = turnValue.toObject();
        for (const QJsonValue& itemValue : turn.value(QLatin1String("items")).toArray()) {
            if (!itemValue.isObject()) {
                continue;
            }
            const QJsonObject item = itemValue.toObject();
            const auto id = textOf(item, "id");
            const auto type = textOf(item, "type");
            // The first item with an id wins, across turns as well. The id is noted before the
            // type is examined, so even an item that is not shown claims it.
            if (!id || !type || seen.contains(*id)) {
                continue;
            }
            seen.insert(*id);
            // Tool steps are tried first; what falls through is shown only if it is a user or
            // assistant message.
            if (auto activity = toolActivity(item)) {
                result.append(std::move(*activity));
                continue;
            }
            const bool user = *type == QLatin1String("userMessage");
            if (!user && *type != QLatin1String("agentMessage")) {
                continue;
            }
            const QString text = user ? userText(item) : textOf(item, "text").value_or(QString());
            if (text.trimmed().isEmpty()) {
                continue;
            }
            // A question takes the time its turn started and an answer the time it ended. Without
            // a usable number the message is kept with no time.
            const QJsonValue when = turn.value(QLatin1String(user ? "startedAt" : "completedAt"));
            result.append(AgentTranscriptMessage{*id, user ? QStringLiteral("user") : QStringLiteral("assistant"), text,
                                                 isoText(secondsDate(when))});
        }
    }
    if (result.size() > messageCap) {
        // Drops the oldest: of 130 entries, mid(30) keeps the last 100. The cap counts messages
        // and tool lines together.
        result = result.mid(result.size() - messageCap);
    }
    return result;
}

// Builds a line such as "Ran · ls · 1.5s" from a command that took 1540 ms. A missing or unlisted
// status reads as "Ran", and without a numeric duration the last part is left out.
std::optional<AgentTranscriptMessage> toolActivity(const QJsonObject& item)
{
    const auto id = textOf(item, "id");
    const auto type = textOf(item, "type");
    static const QSet<QString> toolTypes{QStringLiteral("commandExecution"), QStringLiteral("mcpToolCall"),
                                         QStringLiteral("fileChange")};
    if (!id || !type || !toolTypes.contains(*type)) {
        return std::nullopt;
    }
    const QString status = textOf(item, "status").value_or(QString());
    QString word = QStringLiteral("Ran");
    QString role = QStringLiteral("tool");
    if (status == QLatin1String("inProgress")) {
        word = QStringLiteral("Running");
        role = QStringLiteral("tool-running");
    } else if (status == QLatin1String("failed") || status == QLatin1String("declined")) {
        // Makes "Failed" or "Declined" from the status, which is known not to be empty here.
        word = status.at(0).toUpper() + status.mid(1);
    }
    QString text = word + QStringLiteral(" · ") + toolLabel(*type, item);
    const QJsonValue duration = item.value(QLatin1String("durationMs"));
    if (duration.isDouble()) {
        text += QStringLiteral(" · ") + QString::asprintf("%.1fs", duration.toDouble() / 1000.0);
    }
    return AgentTranscriptMessage{*id, role, text, std::nullopt};
}

QCoro::Task<Result<Usage>> usage(platform::CancelToken cancel)
{
    // Lives in the coroutine's frame across the co_await, so cancelling the task reaches the
    // socket work for as long as it runs. Its destructor ends the subscription.
    const CancelLink link(std::move(cancel));
    const Result<QJsonObject> limits = co_await platform::inBackground(&fetchRateLimits, link.flag());
    if (!limits) {
        co_return limits.failure();
    }
    co_return Usage{ProviderUsageSources::codex(*limits, platform::now()), usageLabel(*limits)};
}

std::optional<UsageWindowSummary> usageWindow(const QJsonObject& result)
{
    const QJsonValue rateLimits = result.value(QLatin1String("rateLimits"));
    if (!rateLimits.isObject()) {
        return std::nullopt;
    }
    QList<QJsonObject> candidates;
    // The order matters: without a weekly window the first candidate is chosen, which is "primary"
    // when that is an object and otherwise "secondary".
    for (const char* key : {"primary", "secondary"}) {
        const QJsonValue window = rateLimits.toObject().value(QLatin1String(key));
        if (window.isObject()) {
            candidates.append(window.toObject());
        }
    }
    if (candidates.isEmpty()) {
        return std::nullopt;
    }
    const auto weekly = std::find_if(candidates.cbegin(), candidates.cend(), [](const QJsonObject& window) {
        // A window without a usable length holds no number and so never equals the week.
        return wholeMinutes(window.value(QLatin1String("windowDurationMins"))) == weekMinutes;
    });
    const QJsonObject chosen = weekly != candidates.cend() ? *weekly : candidates.first();
    const QJsonValue used = chosen.value(QLatin1String("usedPercent"));
    // An unusable percentage in the chosen window gives nothing; the other window is not tried
    // instead.
    if (!used.isDouble() || !std::isfinite(used.toDouble()) || used.toDouble() < 0 || used.toDouble() > 100) {
        return std::nullopt;
    }
    // Rounds down so as not to promise more than is left: 26.4 used leaves 73.6 and shows 73, and
    // 99.5 used shows 0. The check above keeps the result between 0 and 100.
    const int remaining = static_cast<int>(std::floor(100.0 - used.toDouble()));
    return UsageWindowSummary{remaining,
                              UsageWindow::period(wholeMinutes(chosen.value(QLatin1String("windowDurationMins"))))};
}

std::optional<QString> usageLabel(const QJsonObject& result)
{
    const auto window = usageWindow(result);
    if (!window) {
        return std::nullopt;
    }
    // The percent sign after %1 is followed by a space and not a digit, so it stays in the text as
    // it is.
    return QStringLiteral("Codex %1% left · %2").arg(window->remaining).arg(window->period);
}

} // namespace CodexLocalServer
