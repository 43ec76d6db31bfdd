#pragma once

#include "model/ProviderUsage.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// Builds the usage rows: Claude Code's windows from the status-line data saved in Skelbrune's usage
// file, the Codex row from the app server's rate-limit record, and the ranked list to publish.
// Pure apart from `claude(now)` (one file read); safe to call from any thread.
namespace ProviderUsageSources {

// What `collect` needs of one agent-program catalogue entry.
struct CatalogueEntry {
    QString id;
    QString name;
    QString executable;
    bool launchable = false;

    bool operator==(const CatalogueEntry&) const = default;
};

// Whether a program of that file name is installed (the tool lookup).
using ProgramFinder = std::function<bool(const QString& executable)>;

// Provider ids that have a usage source: "codex" and "claude".
[[nodiscard]] const QSet<QString>& supported();

// "usage/claude.json" in Skelbrune's data folder.
[[nodiscard]] QString usageFilePath();

// A number is seconds since 1970 (milliseconds above 1e12); a text is an ISO 8601 date-time with a
// time-zone designator and whole seconds. Anything else, an undefined value included, gives nothing.
[[nodiscard]] std::optional<QDateTime> date(const QJsonValue& value);

// Claude Code's windows from the usage file; nothing readable gives no windows.
[[nodiscard]] QList<UsageWindow> claude(const QDateTime& now);
// The windows of one status-line object: "five_hour", "seven_day", then other names by name.
[[nodiscard]] QList<UsageWindow> claude(const QJsonObject& statusLine, const QDateTime& now);

// The Codex row built from the result object of "account/rateLimits/read".
[[nodiscard]] ProviderUsage codex(const QJsonObject& result, const QDateTime& now);

// One row per catalogue entry in use (id in `activeProviders`) or installed (launchable and found by
// `installed`), in catalogue order, then ranked stably: rows with a headline, then the other supported
// providers, then the rest. `codexRow` is the Codex row, or nothing when the app server gave none.
[[nodiscard]] QList<ProviderUsage> collect(const std::optional<ProviderUsage>& codexRow,
                                           const QSet<QString>& activeProviders, const QDateTime& now,
                                           const QList<CatalogueEntry>& catalogue, const ProgramFinder& installed);

} // namespace ProviderUsageSources
