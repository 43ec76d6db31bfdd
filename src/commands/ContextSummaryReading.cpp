// The context card's reading of a conversation file and its figures.
#include "commands/ContextSummary.h"

#include <QFile>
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

std::optional<qint64> ContextSummary::contextTokens(const QString& file)
{
    QFile handle(file);
    if (!handle.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const qint64 length = std::max<qint64>(0, handle.size());
    handle.seek(length >= tailBytes ? length - tailBytes : 0);
    const QByteArray tail = handle.read(tailBytes);
    // From the last line to the first; the first piece is usually a cut line and fails to parse.
    const QByteArrayView bytes(tail);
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

QString ContextSummary::format(qint64 tokens)
{
    if (tokens >= 1'000'000) {
        return QString::asprintf("%.1fM", double(tokens) / 1'000'000);
    }
    if (tokens >= 1'000) {
        return QString::number(tokens / 1'000) + QLatin1Char('K');
    }
    return QString::number(tokens);
}

qint64 ContextSummary::window(const std::optional<QString>& model)
{
    return model && model->contains(QLatin1String("1m"), Qt::CaseInsensitive) ? largeWindow : smallWindow;
}

double ContextSummary::fraction(qint64 used, qint64 window)
{
    if (window <= 0) {
        return 0;
    }
    return std::clamp(double(used) / double(window), 0.0, 1.0);
}
