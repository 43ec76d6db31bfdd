/*
 * Checks that conversation files are read on the thread pool and that the results come back as
 * signals. A PoolGate holds the pool while a test asks, so it can first see that nothing has
 * arrived, or replace or delete the request. Only then does it release the gate and let the event
 * loop deliver.
 */
#include "slash_commands/CardReading.h"
#include "slash_commands/ResumeEntries.h"

#include "support/CardHarness.h"
#include "support/ConversationFiles.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ConversationFiles;

namespace {

const QDateTime someDay(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);

// The file's base name is the conversation id. All files share one date, since nothing here
// depends on their order.
QString conversation(const QString& folder, const QString& id, const QByteArray& contents)
{
    return write(projectFolder(folder) + '/' + id + ".jsonl", contents, someDay);
}

QStringList titles(const QList<ResumeEntries::Entry>& entries)
{
    QStringList out;
    for (const auto& entry : entries) {
        out << entry.title;
    }
    return out;
}

} // namespace

TEST(CardReading, AListArrivesOnceFromThePoolAndASecondAskReplacesTheFirst)
{
    conversation("-work-a", "a", prompt("a", "Work in a"));
    conversation("-work-b", "b", prompt("b", "Work in b"));
    CardReading reading;
    QSignalSpy listed(&reading, &CardReading::resumeListed);
    // The gate has to be closed before the first ask; otherwise that read could finish before the
    // second one replaces it.
    PoolGate gate;
    reading.listResumable("/work/a", std::nullopt);
    reading.listResumable("/work/b", std::nullopt);
    // Delivers whatever is already queued, so a count of zero means no result exists yet, not that
    // one is still waiting in the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(listed.count(), 0);  // held with the pool
    gate.release();
    ASSERT_TRUE(listed.wait());
    // Lets the replaced read finish as well, so that a stray second signal would show in the
    // count.
    settleReads();
    ASSERT_EQ(listed.count(), 1);
    EXPECT_EQ(titles(listed.first().first().value<QList<ResumeEntries::Entry>>()), QStringList{"Work in b"});
}

TEST(CardReading, AReadingGoneBeforeItsResultDropsIt)
{
    conversation("-work-a", "a", prompt("a", "Work in a") + reply(1, 2, 3));
    int delivered = 0;
    // Outlives both readings, so a missing delivery cannot be put down to the receiver having
    // gone.
    QObject listener;
    PoolGate gate;
    auto* reading = new CardReading;
    QObject::connect(reading, &CardReading::resumeListed, &listener, [&] { ++delivered; });
    QObject::connect(reading, &CardReading::contextRead, &listener, [&] { ++delivered; });
    reading->listResumable("/work/a", std::nullopt);
    delete reading;
    auto* again = new CardReading;
    QObject::connect(again, &CardReading::contextRead, &listener, [&] { ++delivered; });
    again->readContext(linkTo(projectFolder("-work-a") + "/a.jsonl"));
    delete again;
    // Opened only after both deletes, so the reads have to finish without their owners.
    gate.release();
    settleReads();
    EXPECT_EQ(delivered, 0);
}

TEST(CardReading, ContextFindsTheLinkedFileAwayFromTheGuiThread)
{
    const QString id = QStringLiteral("0b6c2a35-1b4e-4a4e-9d3c-5a2f1e0c7d11");
    // 50,000 + 100,000 + 10,000 gives the 160,000 tokens expected below.
    const QString counted = conversation("-work-a", id, prompt(id, "hi") + reply(50'000, 100'000, 10'000));
    const QString silent = conversation("-work-a", "silent", prompt("s", "hi"));
    const QString outside = write(TestEnvironment::path("outside.jsonl"), reply(1, 2, 3), someDay);
    // A file that is found but holds no response gives true without a count, which differs from
    // the false of a link that cannot be followed. The id no file has is the real one with its
    // last digit changed from 1 to 0.
    const struct {
        const char* name;
        ContextUsage::Link link;
        ContextUsage::Reading reading;
    } cases[] = {
        {"a path inside the history", linkTo(counted), {true, 160'000}},
        {"a conversation id, searched for", {id, QStringLiteral("id"), QStringLiteral("claude")}, {true, 160'000}},
        {"a file with no response", linkTo(silent), {true, std::nullopt}},
        {"a path outside the history", linkTo(outside), {false, std::nullopt}},
        {"an id no file has", {id.left(35) + '0', QStringLiteral("id"), QStringLiteral("claude")}, {false, std::nullopt}},
        {"no kind", {counted, std::nullopt, QStringLiteral("claude")}, {false, std::nullopt}},
        {"another agent program", {counted, QStringLiteral("path"), QStringLiteral("gemini")}, {false, std::nullopt}},
    };
    for (const auto& sample : cases) {
        // Each case gets its own reading and gate, so no result can carry over from the case
        // before.
        CardReading reading;
        QSignalSpy read(&reading, &CardReading::contextRead);
        PoolGate gate;
        reading.readContext(sample.link);
        QCoreApplication::processEvents();
        EXPECT_EQ(read.count(), 0) << sample.name;
        gate.release();
        ASSERT_TRUE(read.wait()) << sample.name;
        settleReads();  // the gate's threads have left it before it goes
        EXPECT_EQ(read.first().first().value<ContextUsage::Reading>(), sample.reading) << sample.name;
    }
}
