/*
 * Checks how saved conversations become the rows of the resume list. A project path is turned into
 * a folder name, the files in that folder are chosen and ordered by date, and a title is taken
 * from parts of each file. The tests write real files with set dates and sizes, so the order and
 * the byte limits can be checked exactly.
 */
#include "slash_commands/ResumeEntries.h"

#include "support/ConversationFiles.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace ConversationFiles;

namespace {

// The blank and the dot turn into dashes like the slashes, which gives the folder used in fileOf.
const QString project = QStringLiteral("/work/my app.site");
const QDateTime start(QDate(2026, 11, 1), QTime(8, 0), Qt::UTC);

QString fileOf(const QString& name) { return projectFolder(QStringLiteral("-work-my-app-site")) + '/' + name; }

// A conversation whose first prompt is `title`, `minutes` after the start.
void savedConversation(const QString& id, const QString& title, int minutes, const QString& name = {})
{
    // The separate file name lets a test vary the extension while the id inside stays the same.
    // The date alone decides a file's age.
    write(fileOf(name.isEmpty() ? id + ".jsonl" : name), prompt(id, title), start.addSecs(minutes * 60));
}

QStringList ids(const QList<ResumeEntries::Entry>& entries)
{
    QStringList out;
    for (const auto& entry : entries) {
        out << entry.id;
    }
    return out;
}

} // namespace

TEST(ResumeEntriesList, FolderNameKeepsOnlyAsciiLettersAndDigits)
{
    // Each UTF-16 unit that is not an ASCII letter or digit becomes one dash, and runs are not
    // merged: the slash and the two characters of "/日本" give three. Different paths can therefore
    // share a folder name.
    const std::pair<QString, QString> cases[] = {
        {"/home/u/my app.site", "-home-u-my-app-site"},
        {"/w/Café_2", "-w-Caf--2"},
        {"/w/日本", "-w---"},
        {QStringLiteral("/w/a\U0001F600"), "-w-a--"},  // one emoji is two UTF-16 units
        {"", ""},
    };
    for (const auto& [path, folder] : cases) {
        EXPECT_EQ(ResumeEntries::folderName(path), folder) << path.toStdString();
    }
}

TEST(ResumeEntriesList, AnEmptyOrRelativeConfigFolderCountsAsUnset)
{
    // Kept so that the last line can restore it; the environment belongs to the whole process, and
    // later tests need the configured folder.
    const QString configured = qEnvironmentVariable("CLAUDE_CONFIG_DIR");
    EXPECT_EQ(ResumeEntries::claudeFolder(), configured);
    for (const char* value : {"", "relative/claude"}) {
        qputenv("CLAUDE_CONFIG_DIR", value);
        EXPECT_EQ(ResumeEntries::claudeFolder(), QDir::homePath() + "/.claude") << value;
    }
    qputenv("CLAUDE_CONFIG_DIR", configured.toUtf8());
}

TEST(ResumeEntriesList, ListsTheThirtyNewestTitledFilesAndNoOlderOne)
{
    for (int i = 0; i < 35; ++i) {
        // Padded to two digits, so the ids run from c00 to c34, each a minute newer than the one
        // before.
        savedConversation(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Prompt %1").arg(i), i);
    }
    QList<ResumeEntries::Entry> entries = ResumeEntries::list(project, std::nullopt);
    ASSERT_EQ(entries.size(), 30);
    EXPECT_EQ(entries.first().id, "c34");
    EXPECT_EQ(entries.first().title, "Prompt 34");
    EXPECT_EQ(entries.first().date, start.addSecs(34 * 60));
    // With 35 files and 30 rows, the five oldest, c00 to c04, fall off.
    EXPECT_EQ(entries.last().id, "c05");

    // Three of the newest thirty lose their title: 27 rows, and none of the five oldest moves up.
    for (int i : {10, 20, 30}) {
        const QString id = QStringLiteral("c%1").arg(i);
        // Replaces the prompt with a record that gives no title. Writing the same date again keeps
        // the file's place among the newest thirty.
        write(fileOf(id + ".jsonl"), line({{"type", "summary"}}), start.addSecs(i * 60));
    }
    entries = ResumeEntries::list(project, std::nullopt);
    // The thirty are picked by date before titles are looked at, so 30 - 3 leaves 27 and the gaps
    // are not filled.
    EXPECT_EQ(entries.size(), 27);
    for (const char* old : {"c00", "c01", "c02", "c03", "c04", "c10", "c20", "c30"}) {
        EXPECT_FALSE(ids(entries).contains(QLatin1String(old))) << old;
    }
}

TEST(ResumeEntriesList, WhichFilesCountAndTheirOrder)
{
    const QString own = QStringLiteral("0b6c2a35-1b4e-4a4e-9d3c-5a2f1e0c7d11");
    savedConversation(own, "Own conversation", 9);
    // Ids are compared with case, so only the exact current id is left out and this one stays.
    savedConversation(own.toUpper(), "Same id in capitals", 8);
    savedConversation("shouting", "Capital extension", 7, "shouting.JSONL");
    savedConversation("notes", "Other extension", 6, "notes.txt");
    savedConversation(".hidden", "Hidden file", 5);
    // Files of equal date are ordered by name, so a-first comes before b-second although it is
    // written later.
    savedConversation("b-second", "Equal date b", 3);
    savedConversation("a-first", "Equal date a", 3);
    savedConversation("titled", "Ignored prompt", 2);
    // Overwrites the file just saved, with the same date (120 s is minute 2), to show that a
    // custom title wins over the prompt.
    write(fileOf("titled.jsonl"), prompt("titled", "Ignored prompt") + customTitle("titled", "Chosen title"), start.addSecs(120));
    // A folder is not listed, even when its name ends in .jsonl.
    QDir().mkpath(fileOf("folder.jsonl"));

    const QList<ResumeEntries::Entry> entries = ResumeEntries::list(project, own);
    EXPECT_EQ(ids(entries), (QStringList{own.toUpper(), ".hidden", "a-first", "b-second", "titled"}));
    EXPECT_EQ(entries.last().title, "Chosen title");
    EXPECT_TRUE(ResumeEntries::list(QStringLiteral("/nowhere"), std::nullopt).isEmpty());
}

TEST(ResumeEntriesList, ReadsTheHeadAndTheLast300000Bytes)
{
    // The only title record ends the file without a line feed: a file of 200,000 bytes holds it whole in
    // its head; in one of 200,001 the head cuts its last byte and only the tail, the whole file, has it.
    for (const auto& [id, size] : {std::pair<QString, qint64>{"exact", 200'000}, {"over", 200'001}}) {
        const QByteArray first = prompt(id, "First prompt");
        const QByteArray title = customTitle(id, "Late title").chopped(1);
        // The filler takes up exactly what the two records leave, so the title's last byte is also
        // the file's last byte.
        write(fileOf(id + ".jsonl"), first + filler(size - first.size() - title.size()) + title, start);
    }
    // A title between the head and the last 300,000 bytes of a long file is never read.
    const QByteArray middle = customTitle("long", "Middle title");
    const QByteArray promptLong = prompt("long", "Long one");
    // The middle title starts after more than 300,000 bytes, past the 200,000-byte head, and ends
    // 400,000 bytes before the end, ahead of the tail. The row falls back to the first prompt.
    write(fileOf("long.jsonl"), promptLong + filler(300'000) + middle + filler(400'000), start.addSecs(120));

    QHash<QString, QString> titles;
    for (const auto& entry : ResumeEntries::list(project, std::nullopt)) {
        titles.insert(entry.id, entry.title);
    }
    // The title checks mean something only if the files have exactly these sizes, one on each side
    // of the head's limit.
    EXPECT_EQ(QFileInfo(fileOf("exact.jsonl")).size(), 200'000);
    EXPECT_EQ(QFileInfo(fileOf("over.jsonl")).size(), 200'001);
    EXPECT_EQ(titles.value("exact"), "Late title");
    EXPECT_EQ(titles.value("over"), "Late title");
    EXPECT_EQ(titles.value("long"), "Long one");
}
