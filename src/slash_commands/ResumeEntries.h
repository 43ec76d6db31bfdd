#pragma once

#include "model/ResumeEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The "/resume" card's list: a project's earlier Claude Code conversations, read from their files.
namespace ResumeEntries {

using Entry = ResumeEntry;

inline constexpr int listLimit = 30;
inline constexpr qint64 headBytes = 200'000;
inline constexpr qint64 tailBytes = 300'000;

// The titled conversations of `project`, newest first, at most 30 (only the 30 newest files are read),
// leaving out `excluding` (the agent's own conversation key). Every failure shrinks the list. Blocking;
// any thread.
[[nodiscard]] QList<Entry> list(const QString& project, const std::optional<QString>& excluding);
// The folder Claude Code keeps a project's conversations in: every UTF-16 unit other than an ASCII
// letter or digit becomes "-". Pure.
[[nodiscard]] QString folderName(const QString& project);
// CLAUDE_CONFIG_DIR when it is an absolute path, else ~/.claude.
[[nodiscard]] QString claudeFolder();

// The title of conversation `id` from its file's first bytes and, for a longer file, its last bytes. Read
// as one text with a line break between them, so that a line cut at the head's end stays apart from the
// tail's first line. Pure.
[[nodiscard]] std::optional<QString> title(const QByteArray& head, const QByteArray& tail, const QString& id);

} // namespace ResumeEntries
