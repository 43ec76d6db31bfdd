/*
 * Runs the real Claude Code program against a local server and checks that our code understands
 * the conversation files it writes. The program is taken from a cache folder or installed there
 * with npm, and the test is skipped when that fails. For each project one prompt is run to its
 * end; then the folder name, the resume list, the token count and the context card are checked
 * against the file it left.
 */
#include "commands/ContextSummary.h"
#include "commands/ResumePicker.h"
#include "slash_commands/CardReading.h"
#include "slash_commands/ContextUsage.h"
#include "slash_commands/ResumeEntries.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

// The real Claude Code, offline against a local stand-in of the messages API, writes the conversation
// files the resume picker lists and the context card counts.
namespace {

// Part of both the cache folder's name and the npm package request, so a new value leads to a
// separate install beside the old one.
const char* const claudeCodeVersion = "2.1.346";
// In milliseconds, so five minutes for each wait.
constexpr int bound = 300'000;  // against a hung run, never a timing assertion

// Claude Code from the peer cache that scripts/test names (installed there once with npm); nothing, and
// why, when it cannot be had.
QString installedClaudeCode(QString* reason)
{
    const QString peers = qEnvironmentVariable("SKELBRUNE_PEER_CACHE");
    // The environment variable wins; without it the cache lies two levels above the fakes folder.
    const QString root = peers.isEmpty() ? TestEnvironment::fakesDir() + "/../.." : peers;
    const QString cache = QDir::cleanPath(root + "/claude-code-" + claudeCodeVersion);
    const QString program = cache + "/node_modules/.bin/claude";
    if (QFileInfo(program).isExecutable()) {
        return program;
    }
    QDir().mkpath(root);
    // Installing into a folder named after this process keeps parallel runs apart, and a
    // half-finished install never appears under the final name.
    const QString partial = cache + ".partial-" + QString::number(::getpid());
    QProcess npm;
    npm.start("npm", {"install", "--prefix", partial, "--no-audit", "--no-fund", "--loglevel=error",
                      QStringLiteral("@anthropic-ai/claude-code@") + claudeCodeVersion});
    // The wait also fails when npm cannot be started at all; standard error is then empty and
    // errorString gives the cause.
    if (!npm.waitForFinished(bound) || npm.exitStatus() != QProcess::NormalExit || npm.exitCode() != 0) {
        *reason = "Claude Code " + QString(claudeCodeVersion) + " could not be installed with npm: " +
                  QString::fromLocal8Bit(npm.readAllStandardError()).trimmed().left(300) + npm.errorString();
        QDir(partial).removeRecursively();
        return {};
    }
    // If another run has put the cache in place meanwhile, that one is kept and our own copy is
    // removed below. After a successful rename there is nothing left to remove.
    if (!QFileInfo::exists(cache) && !QDir().rename(partial, cache)) {
        *reason = "the Claude Code cache folder could not be made";
        return {};
    }
    QDir(partial).removeRecursively();
    return QFileInfo(program).isExecutable() ? program : QString();
}

QByteArray event(const QByteArray& type, const QJsonObject& data)
{
    // The blank line ends a server-sent event. The JSON has to be compact, because a line break
    // inside it would cut the data line short.
    return "event: " + type + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

// Every request gets one streamed text reply whose usage reports 1,200 fresh, 300 cache-written and 40
// cache-read input tokens.
LocalHttpServer::Response messagesReply(const LocalHttpServer::Request& request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // The three input counts add up to 1200 + 300 + 40 = 1540, the total the test expects. The
    // output tokens are not part of it.
    const QJsonObject usage{{"input_tokens", 1200}, {"cache_creation_input_tokens", 300}, {"cache_read_input_tokens", 40},
                            {"output_tokens", 1}};
    // The events follow the order of the streaming API: the message opens, one text block opens,
    // fills and closes, then the stop reason arrives and the message ends. The model is echoed
    // from the request.
    QByteArray stream = event("message_start", {{"type", "message_start"},
                                                {"message", QJsonObject{{"id", "msg_01"}, {"type", "message"},
                                                                        {"role", "assistant"}, {"model", body.value("model")},
                                                                        {"content", QJsonArray()},
                                                                        {"stop_reason", QJsonValue::Null},
                                                                        {"usage", usage}}}});
    stream += event("content_block_start",
                    {{"type", "content_block_start"}, {"index", 0}, {"content_block", QJsonObject{{"type", "text"}, {"text", ""}}}});
    stream += event("content_block_delta", {{"type", "content_block_delta"},
                                            {"index", 0},
                                            {"delta", QJsonObject{{"type", "text_delta"}, {"text", "Done."}}}});
    stream += event("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}});
    stream += event("message_delta", {{"type", "message_delta"},
                                      {"delta", QJsonObject{{"stop_reason", "end_turn"}}},
                                      {"usage", QJsonObject{{"output_tokens", 5}}}});
    stream += event("message_stop", {{"type", "message_stop"}});
    return {200, stream, "text/event-stream"};
}

// Runs one prompt to its end in `project`; the failure output when it did not end well.
QString runClaudeCode(const QString& program, const QUrl& api, const QString& project, const QString& prompt)
{
    // Starting from our own environment passes on settings such as CLAUDE_CONFIG_DIR, so the
    // program writes where ResumeEntries looks.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A token from the developer's own shell must not take the place of the test key set below.
    environment.remove("ANTHROPIC_AUTH_TOKEN");
    environment.insert("ANTHROPIC_API_KEY", "sk-test-not-a-key");
    environment.insert("ANTHROPIC_BASE_URL", api.toString());
    environment.insert("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
    environment.insert("DISABLE_AUTOUPDATER", "1");
    // The folder must exist before the start, as it becomes the working directory and its path
    // decides where the conversation is saved.
    QDir().mkpath(project);
    QProcess claude;
    claude.setWorkingDirectory(project);
    claude.setProcessEnvironment(environment);
    claude.start(program, {"-p", prompt});
    // Gives the program an end of input at once, so it does not wait for more text.
    claude.closeWriteChannel();
    // Unlike waitForFinished, this keeps the thread's event loop running, so a server living on
    // this thread can answer meanwhile.
    const bool ended = QTest::qWaitFor([&] { return claude.state() == QProcess::NotRunning; }, bound);
    if (!ended) {
        claude.kill();
        claude.waitForFinished(bound);
    }
    if (ended && claude.exitStatus() == QProcess::NormalExit && claude.exitCode() == 0) {
        return {};
    }
    return "Claude Code failed: " + QString::fromLocal8Bit(claude.readAllStandardError()).left(600);
}

} // namespace

TEST(ClaudeCodeCards, ResumeListsAndContextCountsWhatRealClaudeCodeWrote)
{
    QString reason;
    const QString program = installedClaudeCode(&reason);
    if (program.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    LocalHttpServer api;
    api.setHandler(messagesReply);
    // One project with a plain name, one whose name holds an accented letter and a blank.
    const QString plain = TestEnvironment::path("garden");
    // The accented letters and the blank each become a dash in the folder name, so this part turns
    // into "proj-t-f-te".
    const QString accented = TestEnvironment::path("projét fête");
    for (const auto& [project, prompt] : {std::pair<QString, QString>{plain, "Plan the garden party"},
                                          {accented, "Bake the festival cake"}}) {
        const QString failure = runClaudeCode(program, api.url(), project, prompt);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

        // Claude Code's folder for the project is the one we work out.
        const QString folder = ResumeEntries::claudeFolder() + "/projects/" + ResumeEntries::folderName(project);
        const QStringList files = QDir(folder).entryList({"*.jsonl"}, QDir::Files);
        // One run leaves one file. On a mismatch the message shows the folders that do exist,
        // which reveals a differently built name.
        ASSERT_EQ(files.size(), 1) << QDir(ResumeEntries::claudeFolder() + "/projects").entryList().join(' ').toStdString();

        const QList<ResumeEntries::Entry> entries = ResumeEntries::list(project, std::nullopt);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.first().title, prompt);
        EXPECT_EQ(entries.first().id + ".jsonl", files.first());
        // The conversation passed as the current one is left out, and the project has no other.
        EXPECT_TRUE(ResumeEntries::list(project, entries.first().id).isEmpty());

        const QString file = folder + '/' + files.first();
        EXPECT_EQ(ContextUsage::fileTokens(file), 1540);
        ContextUsage::Link link{file, QStringLiteral("path"), QStringLiteral("claude")};
        ContextSummary card(std::make_unique<CardReading>(), std::move(link), std::nullopt, [] {}, [] {});
        QSignalSpy loaded(&card, &ContextSummary::loaded);
        // The card may have loaded before the spy was attached, in which case waiting for the
        // signal would time out.
        ASSERT_TRUE(card.isLoaded() || loaded.wait());
        // Both figures are rounded down: 1540 tokens show as 1K, and 1540 of 200,000 is 0.77 %,
        // shown as 0%.
        EXPECT_EQ(card.shownTexts().mid(0, 3), (QStringList{"1K", "of 200K tokens", "0%"}));
    }
}
