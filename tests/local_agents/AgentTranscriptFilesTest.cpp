/*
 * Checks how conversation files are loaded repeatedly while they grow or get replaced. A loader
 * keeps for each file what it has parsed and how far it got; a later load returns that, goes on
 * from there or starts afresh, depending on the file's size, time, number and earlier bytes. The
 * tests therefore write a real file, load it, change it and load it again through the same loader,
 * since a new one would have no state to test. Others cover the tail of large files, the limits on
 * what is kept, cancellation and failures.
 */
#include "local_agents/AgentTranscriptFiles.h"

#include "ConversationFixtures.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace ConversationFixtures;

namespace {

// One user record, closed by its line feed. The text is pasted in without escaping, so it must not
// hold quotes or backslashes.
QByteArray record(const QString& text) { return R"({"type":"user","message":{"role":"user","content":")" + text.toUtf8() + "\"}}\n"; }

// Joins the id and text of each message, as in "line-0 one", so that a comparison covers the
// numbering as well as the content. A failure becomes a single entry, which lets the same
// comparison check its sentence.
QStringList texts(const Result<AgentTranscriptSnapshot>& result)
{
    if (!result) {
        return {"failed: " + result.error()};
    }
    QStringList found;
    for (const auto& message : result->messages) {
        found << message.id + " " + message.text;
    }
    return found;
}

// A failed ASSERT leaves only this helper; the calling test runs on with the file unchanged.
void append(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

// Rewrites the file's bytes in place: same file number, same size when `bytes` is as long.
void overwrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(bytes);
    file.resize(bytes.size());
}

Result<AgentTranscriptSnapshot> load(AgentTranscriptFiles& files, const QString& path,
                                     const AgentTranscriptFiles::Cancelled& cancelled = {})
{
    return files.load(path, "path", "claude", cancelled);
}

} // namespace

TEST(AgentTranscriptFiles, FollowsChangesOfTheFile)
{
    const struct {
        const char* name;
        std::function<void(const QString&)> change;
        QStringList expected;
    } cases[] = {
        {"untouched bytes are not read again (same size, time and file number)",
         [](const QString& path) {
             // The bytes are changed on purpose: getting the old texts back is the sign that the
             // file was not read again.
             overwrite(path, record("ONE") + record("TWO"));
             setModified(path, 1'700'000'000);
         },
         {"line-0 one", "line-1 two"}},
        {"a new time alone keeps the parse",
         [](const QString& path) {
             overwrite(path, record("one") + record("two"));
             setModified(path, 1'700'000'500);
         },
         {"line-0 one", "line-1 two"}},
        {"bytes rewritten in place at the same size are parsed afresh",
         [](const QString& path) {
             overwrite(path, record("ONE") + record("TWO"));
             setModified(path, 1'700'000'500);
         },
         {"line-0 ONE", "line-1 TWO"}},
        {"appended records follow the old ones, numbered on",
         [](const QString& path) { append(path, record("three") + record("four")); },
         {"line-0 one", "line-1 two", "line-2 three", "line-3 four"}},
        {"half a record waits for its line feed",
         [](const QString& path) { append(path, R"({"type":"user","message":{"role":"user","content":"thr)"); },
         {"line-0 one", "line-1 two"}},
        {"another file of the same size is parsed afresh",
         [](const QString& path) {
             // Written beside it first, so the new file cannot reuse the old file number.
             TestEnvironment::writeFile(path + ".new", record("uno") + record("dos"));
             // Renaming over the path gives it another file number, while the size stays equal
             // because uno and dos are as long as one and two.
             ASSERT_EQ(::rename((path + ".new").toUtf8().constData(), path.toUtf8().constData()), 0);
         },
         {"line-0 uno", "line-1 dos"}},
        {"a truncated file is parsed afresh",
         [](const QString& path) { overwrite(path, record("1")); },
         {"line-0 1"}},
        {"a file truncated and written again past the offset is parsed afresh",
         [](const QString& path) { overwrite(path, record("uno") + record("dos") + record("tres")); },
         {"line-0 uno", "line-1 dos", "line-2 tres"}},
        {"the offset landing inside a longer line of the new file",
         [](const QString& path) { overwrite(path, record("one") + record("zwei") + record("drei")); },
         {"line-0 one", "line-1 zwei", "line-2 drei"}},
    };
    // In the case with uno, dos and tres the old offset still falls on the start of a line, so the
    // longer file looks like an append, and only a look at the earlier bytes tells them apart. In
    // the case with zwei, which is one byte longer than two, the old offset falls just before that
    // line's feed; going on from there would lose the changed record.
    for (const auto& c : cases) {
        const QString path = TestEnvironment::writeFile(claudePath(), record("one") + record("two"));
        setModified(path, 1'700'000'000);
        // The cases share one path, so each needs its own loader, or the state of the case before
        // would answer the first load.
        AgentTranscriptFiles files;
        const auto first = load(files, path);
        EXPECT_EQ(texts(first), (QStringList{"line-0 one", "line-1 two"})) << c.name;
        c.change(path);
        EXPECT_EQ(texts(load(files, path)), c.expected) << c.name;
    }
}

// Beyond the first bytes: a long first line that stays, and a rewritten line just before the offset.
TEST(AgentTranscriptFiles, ARewriteAfterTheFirstBytesIsParsedAfresh)
{
    const QString first(600, 'a');
    const QString path = TestEnvironment::writeFile(claudePath(), record(first) + record("two"));
    AgentTranscriptFiles files;
    EXPECT_EQ(texts(load(files, path)), (QStringList{"line-0 " + first, "line-1 two"}));
    // owt is as long as two, so the old offset still falls on the start of a line. Without a
    // comparison of the bytes just before it, line-1 would remain "two".
    overwrite(path, record(first) + record("owt") + record("three"));
    EXPECT_EQ(texts(load(files, path)), (QStringList{"line-0 " + first, "line-1 owt", "line-2 three"}));
    // An append after the fresh parse must build on the new state, so the numbering goes on at
    // line-3.
    append(path, record("four"));
    EXPECT_EQ(texts(load(files, path)), (QStringList{"line-0 " + first, "line-1 owt", "line-2 three", "line-3 four"}));
}

TEST(AgentTranscriptFiles, APartialLineIsParsedOnceComplete)
{
    const QString path = TestEnvironment::writeFile(claudePath(), record("one"));
    AgentTranscriptFiles files;
    (void)load(files, path);
    // The half line must not be counted as read. If the offset moved past it, the rest appended
    // below would be taken for a line of its own and the record would be lost.
    append(path, R"({"type":"user","message":{"role":"user","content":"tw)");
    EXPECT_EQ(texts(load(files, path)), QStringList{"line-0 one"});
    append(path, "o\"}}\n");
    EXPECT_EQ(texts(load(files, path)), (QStringList{"line-0 one", "line-1 two"}));
    // Nothing has changed since the last load, so the completed record must not be added a second
    // time.
    EXPECT_EQ(texts(load(files, path)), (QStringList{"line-0 one", "line-1 two"}));
}

// 8,000,000 bytes is the largest size read whole. The fill is a line that gives no message but
// still takes a number, so "last" is line-2 in a whole read. One byte more cuts into the head
// line, which is dropped; the fill then becomes line-0 and "last" becomes line-1.
TEST(AgentTranscriptFiles, LargeFilesAreReadFromTheirTail)
{
    const QByteArray head = R"({"type":"user","gitBranch":"head","message":{"role":"user","content":"first"}})" "\n";
    const QByteArray last = record("last");
    const auto sized = [&](qint64 size) {
        // The 1 is the line feed after the fill, so that the whole comes to exactly `size` bytes.
        const qint64 fill = size - head.size() - last.size() - 1;
        return head + QByteArray(fill, 'x') + "\n" + last;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList expected;
        std::optional<QString> branch;
    } cases[] = {
        {"8,000,000 bytes are read whole", sized(8'000'000), {"line-0 first", "line-2 last"}, "head"},
        // From offset 1: the cut first line is dropped, its details come from the head.
        {"8,000,001 bytes lose their first line", sized(8'000'001), {"line-1 last"}, "head"},
        {"a tail without a line feed holds nothing", head + QByteArray(8'000'100, 'x'), {}, "head"},
    };
    for (const auto& c : cases) {
        const QString path = TestEnvironment::writeFile(claudePath(), c.bytes);
        ASSERT_EQ(QFileInfo(path).size(), c.bytes.size());
        AgentTranscriptFiles files;
        const auto result = load(files, path);
        EXPECT_EQ(texts(result), c.expected) << c.name;
        EXPECT_EQ(result ? result->details.branch : std::nullopt, c.branch) << c.name;
    }
}

// The rewrite keeps size and time, so a loader that still has the state answers "old", and "new"
// shows that the state was dropped. With 19 others the first file is one of twenty and stays; with
// 20 it is the least recent of twenty-one.
TEST(AgentTranscriptFiles, KeepsTheStateOfTwentyFiles)
{
    for (const int others : {19, 20}) {
        AgentTranscriptFiles files;
        const QString first = TestEnvironment::writeFile(claudePath(claudeID, "first"), record("old"));
        setModified(first, 1'700'000'000);
        (void)load(files, first);
        overwrite(first, record("new"));
        setModified(first, 1'700'000'000);
        for (int i = 0; i < others; ++i) {
            (void)load(files, TestEnvironment::writeFile(claudePath(claudeID, "f" + QString::number(i)), record("x")));
        }
        // The twenty-first file read drops the state of the least recent one, which is then read afresh.
        EXPECT_EQ(texts(load(files, first)), QStringList{others == 19 ? "line-0 old" : "line-0 new"}) << others;
    }
}

// The other loads name files that don't exist, yet each takes one of the forty places: with 39 of
// them the kept reference is still known, with 40 it has been pushed out. A forgotten reference is
// looked up again, and its path then lies outside the moved history folder.
TEST(AgentTranscriptFiles, RemembersFortyReferences)
{
    for (const int others : {39, 40}) {
        AgentTranscriptFiles files;
        const QString path = TestEnvironment::writeFile(claudePath(claudeID, "kept"), record("kept"));
        (void)load(files, path);
        for (int i = 0; i < others; ++i) {
            (void)load(files, claudePath(claudeID, "missing" + QString::number(i)));
        }
        // With the history folder moved, only a remembered reference still finds its file.
        ScopedEnvironment environment;
        environment.set("CLAUDE_CONFIG_DIR", TestEnvironment::path("moved"));
        const QString expected = others == 39 ? "line-0 kept" : "failed: Conversation path is outside the supported local history folder.";
        EXPECT_EQ(texts(load(files, path)), QStringList{expected}) << others;
    }
}

TEST(AgentTranscriptFiles, CancellationStopsAtEachOfThreePoints)
{
    const QString path = TestEnvironment::writeFile(claudePath(), record("one"));
    AgentTranscriptFiles files;
    int asked = 0;
    // The comma expression counts the question and answers no, so a load that runs to its end
    // shows how often it asks.
    EXPECT_EQ(texts(load(files, path, [&] { return ++asked, false; })), QStringList{"line-0 one"});
    EXPECT_EQ(asked, 3);

    append(path, record("two"));
    for (int point = 1; point <= 3; ++point) {
        asked = 0;
        // Answers yes at the given point. The count checked below must stop at that number, which
        // shows that the loader gives up at once and does not ask again.
        const auto result = load(files, path, [&] { return ++asked == point; });
        ASSERT_FALSE(result) << point;
        EXPECT_EQ(result.failure().kind, FailureKind::cancelled) << point;
        EXPECT_EQ(asked, point);
    }
    // Nothing was kept of the cancelled reads: the new record arrives exactly once.
    EXPECT_EQ(texts(load(files, path)), (QStringList{"line-0 one", "line-1 two"}));
}

// A path whose file can't be opened carries the system's own reason, while an id that leads to no
// file gets a sentence without one.
TEST(AgentTranscriptFiles, FailuresAreSentences)
{
    AgentTranscriptFiles files;
    EXPECT_EQ(texts(load(files, claudePath())),
              QStringList{"failed: The conversation file can’t be read (No such file or directory)."});
    EXPECT_EQ(texts(files.load(claudeID, "id", "claude")),
              QStringList{"failed: The linked conversation file isn’t available. Use terminal output for now."});
}

TEST(AgentTranscriptFiles, AFileLaterSwappedForALinkIsNotFollowed)
{
    const QString path = TestEnvironment::writeFile(claudePath(), record("mine"));
    const QString secret = TestEnvironment::writeFile(TestEnvironment::path("secret.jsonl"), record("secret"));
    AgentTranscriptFiles files;
    EXPECT_EQ(texts(load(files, path)), QStringList{"line-0 mine"});
    // The loader has already accepted this path and its text stays the same, so a remembered
    // reference must not be enough: the link has to be refused when the file is opened again. The
    // expected reason is the system's text for ELOOP.
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(secret, path));
    EXPECT_EQ(texts(load(files, path)),
              QStringList{"failed: The conversation file can’t be read (Too many levels of symbolic links)."});
}

// The id is either the reference itself, if its kind is "id" and it is a UUID, or the UUID that
// ends the file name of a path. The file need not exist, as the paths under /gone show, and the id
// keeps its case. "Codex CLI" counts as Codex, while a Codex path given with the provider claude
// yields nothing.
TEST(AgentTranscriptFiles, CodexFallbackID)
{
    const struct {
        std::optional<QString> reference;
        std::optional<QString> kind;
        QString provider;
        std::optional<QString> id;
    } cases[] = {
        {codexPath(), "path", "codex", codexID},
        {"/gone/rollout-x-" + codexID.toUpper() + ".jsonl", "path", "Codex CLI", codexID.toUpper()},
        {codexID, "id", "codex", codexID},
        {"/gone/notes.jsonl", "path", "codex", std::nullopt},
        {codexPath(), "path", "claude", std::nullopt},
        {std::nullopt, "id", "codex", std::nullopt},
        {"not-a-uuid", "id", "codex", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AgentTranscriptFiles::codexFallbackID(c.reference, c.kind, c.provider), c.id)
            << c.reference.value_or("<none>").toStdString();
    }
}
