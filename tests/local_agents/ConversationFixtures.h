#pragma once

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// Small conversation files shaped like the ones Claude Code and Codex write.
namespace ConversationFixtures {

inline const QString claudeID = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
inline const QString codexID = "019a2b3c-4d5e-7f60-8a9b-0c1d2e3f4a5b";

// Claude Code's file of the conversation `id` started in `folder`: "/work/p" gives "projects/-work-p/".
inline QString claudePath(const QString& id = claudeID, const QString& folder = "-work-p")
{
    return TestEnvironment::path(".claude/projects/" + folder + "/" + id + ".jsonl");
}

inline QString codexPath(const QString& id = codexID, const QString& history = "sessions")
{
    return TestEnvironment::path(".codex/" + history + "/2026/12/14/rollout-2026-12-14T09-00-00-" + id + ".jsonl");
}

// A user or assistant record of Claude Code with a uuid.
inline QByteArray claudeMessage(const QString& uuid, const QString& role, const QString& text)
{
    return QStringLiteral(R"({"type":"%2","message":{"role":"%2","content":"%3"},"uuid":"%1","sessionId":"%4"})")
               .arg(uuid, role, text, claudeID)
               .toUtf8()
        + "\n";
}

inline QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// Sets a file's modification time (whole seconds), so a rewrite can look untouched.
inline void setModified(const QString& path, qint64 seconds)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.toUtf8().constData(), times, 0);
}

} // namespace ConversationFixtures
