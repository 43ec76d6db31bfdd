#include "model/HerdrAgent.h"

#include "platform/Clock.h"

#include <QFileInfo>

namespace {
constexpr qint64 activeWindowMillis = 10'000;
} // namespace

std::optional<QString> HerdrAgent::activityFile() const
{
    if (!externalProcess || !transcriptReference || !transcriptReference->startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    return transcriptReference;
}

std::optional<QDateTime> HerdrAgent::conversationModified() const
{
    const auto path = activityFile();
    if (!path) {
        return std::nullopt;
    }
    const QFileInfo file(*path);
    if (!file.exists()) {
        return std::nullopt;
    }
    const QDateTime modified = file.lastModified().toUTC();
    return modified.isValid() ? std::optional<QDateTime>(modified) : std::nullopt;
}

bool HerdrAgent::isRecent(const std::optional<QDateTime>& modified, const QDateTime& now)
{
    return modified && modified->msecsTo(now) < activeWindowMillis;
}

QDateTime HerdrAgent::activityEnds(const QDateTime& modified) { return modified.addMSecs(activeWindowMillis); }

bool HerdrAgent::recentlyActive() const { return isRecent(conversationModified(), platform::now()); }
