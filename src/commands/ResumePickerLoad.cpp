// The resume picker's reading of Claude Code's conversation files.
#include "commands/ResumePicker.h"

#include "platform/ConfigFolders.h"
#include "platform/ReadOnlyFile.h"
#include "slash_commands/ResumeEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// A file that passed the name and date checks but has not been opened. Sorting and cutting work on
// these, so at most listLimit files are read.
struct Candidate {
    QString path;
    QString id;
    QDateTime date;
};

// Gives nothing when the file can't be opened, stamped or read from its start, or when no title is
// found.
std::optional<ResumePicker::Entry> readEntry(const Candidate& file)
{
    using platform::ReadOnlyFile;
    const Result<ReadOnlyFile> handle = ReadOnlyFile::open(file.path, ReadOnlyFile::Links::follow);
    const auto stamp = handle ? handle->stamp() : Result<platform::FileStamp>(handle.failure());
    const auto head = handle ? handle->read(0, ResumePicker::headBytes) : Result<QByteArray>(handle.failure());
    if (!stamp || !head) {
        return std::nullopt;
    }
    const qint64 size = stamp->size;
    QByteArray tail;
    // A file that fits in headBytes is already whole in `head`, so its tail stays empty. One
    // between the two limits is read from 0 and overlaps the head: with limits of 100 and 500, a
    // file of 300 bytes comes whole as the tail. A failed tail read is no failure of the entry.
    if (size > ResumePicker::headBytes) {
        const qint64 from = size >= ResumePicker::tailBytes ? size - ResumePicker::tailBytes : 0;
        if (const Result<QByteArray> read = handle->read(from, ResumePicker::tailBytes)) {
            tail = *read;
        }
    }
    const auto title = ResumeEntries::title(*head, tail, file.id);
    if (!title) {
        return std::nullopt;
    }
    return ResumePicker::Entry{file.id, *title, file.date};
}

} // namespace

QString ResumePicker::claudeFolder()
{
    return platform::ConfigFolders::claude();
}

// Each UTF-16 unit that is not an ASCII letter or digit becomes a dash: "/home/me/my_app" gives
// "-home-me-my-app". Different projects can thus share a folder, as "my_app" and "my-app" do.
QString ResumePicker::folderName(const QString& project)
{
    QString name = project;
    for (QChar& unit : name) {
        const char16_t code = unit.unicode();
        const bool kept = (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') || (code >= u'0' && code <= u'9');
        if (!kept) {
            unit = QLatin1Char('-');
        }
    }
    return name;
}

QList<ResumePicker::Entry> ResumePicker::load(const QString& project, const std::optional<QString>& excluding)
{
    const QDir folder(claudeFolder() + QStringLiteral("/projects/") + folderName(project));
    // Listed by name, so that files of equal dates keep one stable order.
    const QFileInfoList listed =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QList<Candidate> files;
    for (const QFileInfo& info : listed) {
        const QString name = info.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // Refuses names without a dot (-1) and a bare ".jsonl" (0), which would leave an empty id.
        if (dot <= 0 || QStringView(name).sliced(dot + 1) != QLatin1String("jsonl")) {
            continue;
        }
        const QString id = name.first(dot);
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
    // Cut before reading, so files dropped below are not replaced: with a limit of 3 and one
    // untitled file among the newest 3, two entries come back.
    files = files.mid(0, listLimit);
    QList<Entry> entries;
    for (const Candidate& file : std::as_const(files)) {
        if (auto entry = readEntry(file)) {
            entries.append(std::move(*entry));
        }
    }
    return entries;
}
