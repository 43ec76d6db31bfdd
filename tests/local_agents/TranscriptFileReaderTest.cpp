/*
 * Checks how a load through TranscriptFileReader can end: with the messages of a transcript on
 * disk, with a Codex reader's answer when a Codex file is absent, or with a failure. AwaitTask
 * drives a task to its outcome, and texts turns that outcome into strings for comparison. The fake
 * reader records the calls it gets and lets a test choose when it answers, so a load can be
 * cancelled halfway.
 */
#include "local_agents/TranscriptFileReader.h"

#include "local_agents/AgentTranscriptFiles.h"

#include "ConversationFixtures.h"
#include "support/AwaitTask.h"
#include "support/FakeConversationReader.h"
#include "support/TestEnvironment.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace ConversationFixtures;

namespace {

// Folds the outcomes into one list, so a mismatch prints the error text or "still running" instead
// of a bare false. An empty list means a loaded transcript without messages.
QStringList texts(const std::optional<Result<AgentTranscriptSnapshot>>& result)
{
    if (!result) {
        return {"still running"};
    }
    if (!*result) {
        return {"failed: " + result->error()};
    }
    QStringList found;
    for (const auto& message : (*result)->messages) {
        found << message.text;
    }
    return found;
}

// The thread is noted after co_await, so resumedOn tells where the caller's code continues. The
// reader and the pointer must outlive the task; path is taken by value and lives in the coroutine
// frame.
QCoro::Task<Result<AgentTranscriptSnapshot>> loadAndNoteThread(TranscriptFileReader& reader, QString path,
                                                              QThread** resumedOn)
{
    auto result = co_await reader.load(path, "path", "claude");
    *resumedOn = QThread::currentThread();
    co_return result;
}

// QCoro tasks start when called and run on after their handle is dropped, so a test can ignore the
// returned task and watch slot, which must outlive it.
QCoro::Task<> keep(QCoro::Task<Result<AgentTranscriptSnapshot>> task, std::optional<Result<AgentTranscriptSnapshot>>* slot)
{
    *slot = co_await std::move(task);
}

} // namespace

TEST(TranscriptFileReader, LoadsInTurnAndCompletesOnTheCallersThread)
{
    const QString first = TestEnvironment::writeFile(claudePath(claudeID, "a"), claudeMessage("1", "user", "first"));
    const QString second = TestEnvironment::writeFile(claudePath(claudeID, "b"), claudeMessage("2", "assistant", "second"));
    TranscriptFileReader reader;
    QThread* resumedOn = nullptr;
    // Requested before first but awaited after it, so one reader has two loads outstanding and
    // each must still yield its own file's text.
    auto pending = reader.load(second, "path", "claude");
    EXPECT_EQ(texts(AwaitTask::result(loadAndNoteThread(reader, first, &resumedOn))), QStringList{"first"});
    EXPECT_EQ(resumedOn, QThread::currentThread());
    EXPECT_EQ(texts(AwaitTask::result(std::move(pending))), QStringList{"second"});
}

TEST(TranscriptFileReader, AsksTheCodexReaderForAConversationWhoseFileIsGone)
{
    FakeConversationReader codex;
    codex.answerAtOnce(conversation({"live"}));
    TranscriptFileReader reader;

    EXPECT_EQ(texts(AwaitTask::result(reader.load(codexPath(), "path", "codex"))), QStringList{"live"});
    // Only a path was passed to load, yet the call names codexID: the id is read out of the path.
    EXPECT_EQ(codex.calls(), (QList<FakeConversationReader::Call>{{codexID, std::nullopt, "codex-live"}}));

    // Its failure stands in for the file's.
    codex.answerAtOnce(Failure{"Test", 1, "Codex is not running."});
    EXPECT_EQ(texts(AwaitTask::result(reader.load(codexID, "id", "codex"))), QStringList{"failed: Codex is not running."});

    // No id in the name, or a Claude Code conversation: the first failure, and no fallback.
    const int asked = codex.calls().size();
    EXPECT_EQ(texts(AwaitTask::result(reader.load(TestEnvironment::path(".codex/sessions/notes.jsonl"), "path", "codex"))),
              QStringList{"failed: The conversation file can’t be read (No such file or directory)."});
    EXPECT_EQ(texts(AwaitTask::result(reader.load(claudeID, "id", "claude"))),
              QStringList{"failed: The linked conversation file isn’t available. Use terminal output for now."});
    EXPECT_EQ(codex.calls().size(), asked);
}

TEST(TranscriptFileReader, ACancelledLoadEndsWithoutFallback)
{
    FakeConversationReader codex;
    TranscriptFileReader reader;

    const auto before = platform::Cancellation::create();
    before->cancel();
    auto result = AwaitTask::result(reader.load(codexPath(), "path", "codex", before));
    // Two layers: an outcome arrived at all, and it is a failure.
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(result->failure().kind, FailureKind::cancelled);
    EXPECT_TRUE(codex.calls().isEmpty());

    // Cancelled while the Codex reader is asked: its late answer is not used.
    const auto during = platform::Cancellation::create();
    std::optional<Result<AgentTranscriptSnapshot>> late;
    keep(reader.load(codexPath(), "path", "codex", during), &late);
    // Cancelling before the fake has been asked would only repeat the case above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return codex.calls().size() == 1; }, 60'000));
    during->cancel();
    codex.answer(0, conversation({"live"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.has_value(); }, 60'000));
    // The dereference tests the Result inside the optional, not whether one arrived.
    ASSERT_FALSE(*late);
    EXPECT_EQ(late->failure().kind, FailureKind::cancelled);
}
