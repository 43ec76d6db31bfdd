#include "cards/QuestionCard.h"
#include "hub/CommandLineTools.h"
#include "support/CardHarness.h"
#include "support/RealClaudeCode.h"
#include "support/RealClaudeHookTest.h"
#include "support/TmuxServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

class QuestionCardRealClaude : public RealClaudeHookTest {};

// The real Claude Code, in a tmux pane, asks which database through the installed hook; its pane numbers
// the options 1 to 3. With "2" typed in the reply field, Return answers nothing and says to choose on the
// card, and Claude Code still waits; Down and Return answer the option moved to, which Claude Code hands
// its model.
TEST_F(QuestionCardRealClaude, ANumberTypedBesideTheCardAndReturnAnswerNothing)
{
    using RealClaudeCode::bound;
    const auto tmuxProgram = CommandLineTools::find("tmux");
    if (!tmuxProgram) {
        GTEST_SKIP() << "tmux is not installed; scripts/setup installs it";
    }
    const QJsonObject option1{{"label", "PostgreSQL"}, {"description", "A server database."}};
    const QJsonObject option2{{"label", "SQLite"}, {"description", "One file beside the app."}};
    const QJsonObject option3{{"label", "MySQL"}, {"description", "As the old deployment used."}};
    const QJsonObject question{{"question", "Which database should the records move to?"},
                               {"header", "Database"},
                               {"options", QJsonArray{option1, option2, option3}},
                               {"multiSelect", false}};
    api.setHandler(RealClaudeCode::toolOnce("AskUserQuestion", {{"questions", QJsonArray{question}}}));
    TmuxServer tmux(*tmuxProgram);
    ASSERT_TRUE(RealClaudeCode::startInTmux(tmux, program, api.url())) << tmux.screen("0").toStdString();
    tmux.run({"send-keys", "-t", "0", "-l", "Move the records"});
    tmux.run({"send-keys", "-t", "0", "Enter"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, bound)) << tmux.screen("0").toStdString();
    const ClaudePermissionRequest request = server.requests().first();
    ASSERT_EQ(request.questions.size(), 1);
    ASSERT_EQ(request.questions[0].options.size(), 3);

    CardHarness window;
    int answers = 0;
    auto* card = window.hold(new QuestionCard(request, [&](const ClaudePermissionAnswer& answer) {
        ++answers;
        server.answer(request, answer);
    }, [] {}));
    card->setDraftTyped([&window] { return !window.field()->text().isEmpty(); });
    QTest::keyClicks(window.field(), "2");
    EXPECT_TRUE(window.press(Qt::Key_Return)) << "taken from the field: nothing is sent";
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(card->chooseLine().isVisibleTo(card));
    EXPECT_EQ(server.requests().size(), 1) << "Claude Code still waits";

    EXPECT_TRUE(window.press(Qt::Key_Down));
    EXPECT_TRUE(window.press(Qt::Key_Return));
    ASSERT_EQ(answers, 1);
    // What Claude Code handed its model as the tool's results.
    const auto answered = [&] {
        QByteArray results;
        for (const LocalHttpServer::Request& sent : api.requests()) {
            for (const QJsonObject& result : RealClaudeCode::toolResults(sent)) {
                results += QJsonDocument(result).toJson(QJsonDocument::Compact);
            }
        }
        return results;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answered().isEmpty(); }, bound)) << tmux.screen("0").toStdString();
    EXPECT_TRUE(answered().contains("SQLite")) << answered().toStdString();
    EXPECT_FALSE(answered().contains("PostgreSQL")) << answered().toStdString();
    EXPECT_EQ(window.field()->text(), "2");
    server.stop();
}
