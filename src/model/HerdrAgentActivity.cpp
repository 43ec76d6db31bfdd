/*
 * Judges an outside agent's activity by when its conversation file changed, using one window for
 * both time checks.
 */
#include "model/HerdrAgent.h"

namespace {
constexpr qint64 activeWindowMillis = 10'000;
} // namespace

std::optional<QString> HerdrAgent::activityFile() const
{
    // A reference that is not an absolute path, such as a bare UUID, names no file.
    if (!externalProcess || !transcriptReference || !transcriptReference->startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    return transcriptReference;
}

bool HerdrAgent::isRecent(const std::optional<QDateTime>& modified, const QDateTime& now)
{
    return modified && modified->msecsTo(now) < activeWindowMillis;
}

QDateTime HerdrAgent::activityEnds(const QDateTime& modified) { return modified.addMSecs(activeWindowMillis); }
