// The reading of Claude Code's conversation files for the "/resume" list.
#include "slash_commands/ResumeEntries.h"

#include "platform/ConfigFolders.h"
#include "platform/ReadOnlyFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace ResumeEntries {

namespace {

// A conversation file that passed the name and date checks but has not been opened yet; `id` is
// its file name without ".jsonl".
struct Candidate {
    QString path;
    QString id;
    QDateTime date;
};

std::optional<Entry> readEntry(const Candidate& file)
{
    using platform::ReadOnlyFile;
    const Result<ReadOnlyFile> handle = ReadOnlyFile::open(file.path, ReadOnlyFile::Links::follow);
    const auto stamp = handle ? handle->stamp() : Result<platform::FileStamp>(handle.failure());
    // A failed open is carried into both results, so the one test below covers open, stamp and
    // head.
    const auto head = handle ? handle->read(0, headBytes) : Result<QByteArray>(handle.failure());
    if (!stamp || !head) {
        return std::nullopt;
    }
    const qint64 size = stamp->size;
    QByteArray tail;
    if (size > headBytes) {
        // A file of 200,000 bytes gets no tail. One of 250,000 starts at 0 and is read whole; one
        // of 1,000,000 starts at 700,000, and what lies between head and tail is never searched
        // for a title.
        const qint64 from = size >= tailBytes ? size - tailBytes : 0;
        // A failed tail read costs only the tail: the title is then sought in the head alone.
        if (const Result<QByteArray> read = handle->read(from, tailBytes)) {
            tail = *read;
        }
    }
    const auto found = title(*head, tail, file.id);
    if (!found) {
        return std::nullopt;
    }
    return Entry{file.id, *found, file.date};
}

} // namespace

QString claudeFolder()
{
    return platform::ConfigFolders::claude();
}

QString folderName(const QString& project)
{
    QString name = project;
    for (QChar& unit : name) {
        const char16_t code = unit.unicode();
        // "/home/me/my.app" gives "-home-me-my-app". A character made of two UTF-16 units gives
        // two dashes.
        const bool kept = (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') || (code >= u'0' && code <= u'9');
        if (!kept) {
            unit = QLatin1Char('-');
        }
    }
    return name;
}

QList<Entry> list(const QString& project, const std::optional<QString>& excluding)
{
    const QDir folder(claudeFolder() + QStringLiteral("/projects/") + folderName(project));
    // Listed by name, so that files of equal dates keep one stable order.
    const QFileInfoList listed =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QList<Candidate> files;
    for (const QFileInfo& info : listed) {
        const QString name = info.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // Position 0 is refused along with a missing dot, because a file named just ".jsonl" would
        // have an empty id.
        if (dot <= 0 || QStringView(name).sliced(dot + 1) != QLatin1String("jsonl")) {
            continue;
        }
        const QString id = name.first(dot);
        // Left out before the cut to the limit, so the agent's own conversation takes none of the
        // 30 places.
        if (excluding && id == *excluding) {
            continue;
        }
        const QDateTime date = info.lastModified();
        if (!date.isValid()) {
            continue;
        }
        files.append({info.filePath(), id, date});
    }
    std::stable_sort(files.begin(), files.end(), [](const Candidate& a, const Candidate& b) { return a.date > b.date; });
    // Cut before any file is opened, which bounds the reading. An untitled or unreadable file
    // among these is not replaced by an older one, so the list can be shorter than the limit.
    files = files.mid(0, listLimit);
    QList<Entry> entries;
    for (const Candidate& file : std::as_const(files)) {
        if (auto entry = readEntry(file)) {
            entries.append(std::move(*entry));
        }
    }
    return entries;
}

} // namespace ResumeEntries
