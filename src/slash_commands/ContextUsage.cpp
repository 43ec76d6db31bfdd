#include "slash_commands/ContextUsage.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// Far above any context window, far below where three of them could overflow a 64-bit sum.
constexpr double tokenCap = 1e15;

qint64 wholeTokens(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return 0;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || number <= 0) {
        return 0;
    }
    return qint64(std::min(number, tokenCap));
}

std::optional<qint64> usageOf(QByteArrayView line)
{
    if (!line.contains(QByteArrayView("\"usage\""))) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray());
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue message = document.object().value(QLatin1String("message"));
    if (!message.isObject()) {
        return std::nullopt;
    }
    const QJsonValue usage = message.toObject().value(QLatin1String("usage"));
    if (!usage.isObject()) {
        return std::nullopt;
    }
    const QJsonObject counts = usage.toObject();
    return wholeTokens(counts.value(QLatin1String("input_tokens"))) +
           wholeTokens(counts.value(QLatin1String("cache_creation_input_tokens"))) +
           wholeTokens(counts.value(QLatin1String("cache_read_input_tokens")));
}

} // namespace

std::optional<qint64> ContextUsage::tokens(QByteArrayView bytes)
{
    // From the last line to the first; the first piece is usually a cut line and fails to parse.
    qsizetype end = bytes.size();
    while (end > 0) {
        const qsizetype start = bytes.lastIndexOf('\n', end - 1) + 1;
        const QByteArrayView line = bytes.sliced(start, end - start);
        if (!line.isEmpty()) {
            if (const auto found = usageOf(line)) {
                return found;
            }
        }
        end = start - 1;
    }
    return std::nullopt;
}
