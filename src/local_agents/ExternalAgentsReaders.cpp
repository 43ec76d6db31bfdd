#include "local_agents/AgentTranscript.h"
#include "local_agents/ExternalAgents.h"
#include "model/ConversationReference.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// The texts discovery reads from outside: pure, so they can be checked on any input.
namespace ExternalAgents {

namespace {

// Claude Code's session file and the process must have started within this many seconds of each other.
constexpr double sessionStartSlack = 10;
const QString unavailableProject = QStringLiteral("Project unavailable");

} // namespace

OpenFiles openFiles(const QString& text)
{
    OpenFiles files{unavailableProject, {}};
    QString descriptor;
    QString mode;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString rest = line.mid(1);
        if (line.startsWith(QLatin1Char('f'))) {
            descriptor = rest;
            mode.clear();
        }
        if (line.startsWith(QLatin1Char('a'))) {
            mode = rest;
        }
        if (line.startsWith(QLatin1Char('n'))) {
            if (descriptor == QLatin1String("cwd")) {
                files.cwd = rest;
            }
            if ((mode == QLatin1String("w") || mode == QLatin1String("u")) && ConversationReference::id(rest)) {
                files.transcripts.append(rest);
            }
        }
    }
    return files;
}

QString claudeState(const QString& status)
{
    static const QStringList blocked{"wait", "permission", "block", "input", "action", "approval"};
    static const QStringList working{"busy", "work", "run", "think", "stream", "tool", "respond"};
    const auto any = [&](const QStringList& words) {
        return std::any_of(words.begin(), words.end(), [&](const QString& word) { return status.contains(word); });
    };
    if (any(blocked)) {
        return QStringLiteral("blocked");
    }
    if (any(working)) {
        return QStringLiteral("working");
    }
    return QStringLiteral("idle");
}

QDateTime startDate(const QString& started)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QString text = started.split(whitespace, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    const QLocale posix = QLocale::c();
    for (const QString& format : {QStringLiteral("ddd MMM d HH:mm:ss yyyy"), QStringLiteral("ddd d MMM HH:mm:ss yyyy")}) {
        QDateTime date = posix.toDateTime(text, format);
        if (date.isValid()) {
            date.setTimeSpec(Qt::LocalTime);
            return date;
        }
    }
    return {};
}

namespace {

bool isWholeNumber(const QJsonValue& value, double expected)
{
    return value.isDouble() && value.toDouble() == expected;
}

} // namespace

std::optional<ClaudeSession> claudeSession(const QByteArray& file, const ExternalProcess& process, qint64 clockStep)
{
    const QJsonDocument document = QJsonDocument::fromJson(file);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    if (!isWholeNumber(object.value(QLatin1String("pid")), process.pid)) {
        return std::nullopt;
    }
    const QJsonValue sessionID = object.value(QLatin1String("sessionId"));
    const QJsonValue startedAt = object.value(QLatin1String("startedAt"));
    if (!sessionID.isString() || !ConversationReference::isUUID(sessionID.toString()) || !startedAt.isDouble()) {
        return std::nullopt;
    }
    const QDateTime started = startDate(process.started);
    // The start counts from the boot time kept for this boot; Claude Code wrote its file by the wall clock,
    // which may have been stepped since (by `clockStep`) before it started.
    const auto near = [&startedAt](double start) {
        return std::abs(startedAt.toDouble() / 1000.0 - start) < sessionStartSlack;
    };
    const double start = started.isValid() ? static_cast<double>(started.toMSecsSinceEpoch()) / 1000.0 : 0;
    if (!started.isValid() || !(near(start) || near(start + static_cast<double>(clockStep)))) {
        return std::nullopt;
    }
    ClaudeSession session;
    session.sessionID = sessionID.toString();
    const QJsonValue changed = object.contains(QLatin1String("statusUpdatedAt"))
                                   ? object.value(QLatin1String("statusUpdatedAt"))
                                   : object.value(QLatin1String("updatedAt"));
    // Milliseconds since 1970; a value past any real date (or not finite) is no date rather than a
    // conversion that overflows.
    constexpr double latestMilliseconds = 253402300799000.0;  // the end of year 9999
    if (changed.isDouble() && std::abs(changed.toDouble()) <= latestMilliseconds) {
        session.since = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(changed.toDouble()));
    }
    const QJsonValue status = object.value(QLatin1String("status"));
    const QString lowered = status.isString() ? status.toString().toLower() : QString();
    session.state = lowered.isEmpty() ? QStringLiteral("unknown") : claudeState(lowered);
    return session;
}

} // namespace ExternalAgents
