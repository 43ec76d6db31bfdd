#include "local_agents/AgentTranscript.h"
#include "support/LocalHttpServer.h"
#include "support/RealClaudeCode.h"
#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

// The conversation file the real Claude Code writes for one "-p" run reads as the prompt and the reply,
// once each: the copy of the request it also writes there is no message of the conversation.
TEST(AgentTranscriptRealClaude, APromptAndItsReplyReadOnceEach)
{
    QString reason;
    const QString program = RealClaudeCode::program(&reason);
    if (program.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    LocalHttpServer api;
    api.setHandler(RealClaudeCode::toolOnce("NotOffered", {}));  // a plain reply, "done"
    RealClaudeCode::Run claude(program, api.url());
    ASSERT_TRUE(claude.finished()) << claude.process().readAllStandardError().toStdString();

    QDirIterator files(qEnvironmentVariable("CLAUDE_CONFIG_DIR") + "/projects", {"*.jsonl"}, QDir::Files,
                       QDirIterator::Subdirectories);
    ASSERT_TRUE(files.hasNext());
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray lines = file.readAll();
    AgentTranscript::ParseState state;
    AgentTranscript::consume(lines, state);

    QList<std::pair<QString, QString>> messages;
    for (const AgentTranscriptMessage& message : state.messages) {
        messages.append({message.role, message.text});
    }
    const QList<std::pair<QString, QString>> expected = {{"user", "Write the marker"}, {"assistant", "done"}};
    EXPECT_EQ(messages, expected) << lines.toStdString();
    EXPECT_TRUE(state.details.model.has_value());
}
