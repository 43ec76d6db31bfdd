#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The resume picker's reading of one Claude Code conversation file. Pure.
namespace ResumeEntries {

// The title of conversation `id` from its file's first bytes and, for a longer file, its last bytes. Read
// as one text with a line break between them, so that a line cut at the head's end stays apart from the
// tail's first line.
[[nodiscard]] std::optional<QString> title(const QByteArray& head, const QByteArray& tail, const QString& id);

} // namespace ResumeEntries
