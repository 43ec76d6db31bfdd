#pragma once

#include "slash_commands/ContextUsage.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Claude Code conversation files as the cards read them: JSON Lines in the temporary CLAUDE_CONFIG_DIR,
// with their modification times set.
namespace ConversationFiles {

inline QByteArray line(const QJsonObject& record) { return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n'; }

inline QByteArray prompt(const QString& id, const QString& text)
{
    return line({{"type", "user"}, {"sessionId", id}, {"message", QJsonObject{{"role", "user"}, {"content", text}}}});
}

inline QByteArray customTitle(const QString& id, const QString& title)
{
    return line({{"type", "custom-title"}, {"customTitle", title}, {"sessionId", id}});
}

inline QByteArray reply(qint64 input, qint64 created, qint64 read)
{
    const QJsonObject usage{{"input_tokens", input}, {"cache_creation_input_tokens", created},
                            {"cache_read_input_tokens", read}, {"output_tokens", 12}};
    return line({{"type", "assistant"}, {"message", QJsonObject{{"role", "assistant"}, {"usage", usage}}}});
}

// A line that pads a file to `bytes` (at least 40), ending in a line feed.
inline QByteArray filler(qint64 bytes)
{
    const QByteArray head = "{\"type\":\"progress\",\"data\":\"";
    const QByteArray tail = "\"}\n";
    return head + QByteArray(bytes - head.size() - tail.size(), 'x') + tail;
}

// The projects folder Claude Code keeps `folder`'s conversations in.
inline QString projectFolder(const QString& folder)
{
    return qEnvironmentVariable("CLAUDE_CONFIG_DIR") + QStringLiteral("/projects/") + folder;
}

// The link of a Claude Code agent to its conversation file at `path`.
inline ContextUsage::Link linkTo(const QString& path)
{
    return {path, QStringLiteral("path"), QStringLiteral("claude")};
}

inline QString write(const QString& path, const QByteArray& contents, const QDateTime& modified)
{
    TestEnvironment::writeFile(path, contents);
    QFile file(path);
    if (file.open(QIODevice::ReadWrite)) {
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    return path;
}

} // namespace ConversationFiles
