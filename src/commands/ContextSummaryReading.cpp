// The context card's reading of a conversation file and its figures.
#include "commands/ContextSummary.h"

#include "slash_commands/ContextUsage.h"

#include "platform/ReadOnlyFile.h"

#include <algorithm>

std::optional<qint64> ContextSummary::contextTokens(const QString& file)
{
    using platform::ReadOnlyFile;
    const Result<ReadOnlyFile> handle = ReadOnlyFile::open(file, ReadOnlyFile::Links::follow);
    // A failed open is carried on as the stamp's failure, so the one check below covers both, and
    // `handle` is used only after it has passed.
    const auto stamp = handle ? handle->stamp() : Result<platform::FileStamp>(handle.failure());
    if (!stamp) {
        return std::nullopt;
    }
    const qint64 length = std::max<qint64>(0, stamp->size);
    // A file shorter than tailBytes is read from 0, since the difference would be negative. In a
    // longer one the cut can fall inside a line, so the first line may be partial.
    const Result<QByteArray> tail = handle->read(length >= tailBytes ? length - tailBytes : 0, tailBytes);
    if (!tail) {
        return std::nullopt;
    }
    return ContextUsage::tokens(*tail);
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
    // More tokens than the window holds still give a full bar: 250,000 of 200,000 is 1.25, clamped
    // to 1.
    return std::clamp(double(used) / double(window), 0.0, 1.0);
}
