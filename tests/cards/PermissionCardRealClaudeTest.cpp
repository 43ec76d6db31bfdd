#include "ui/CapsuleButton.h"
#include "cards/PermissionCard.h"
#include "ClaudeCardRequests.h"
#include "support/LocalHttpServer.h"
#include "support/RealClaudeCode.h"
#include "support/RealClaudeHookTest.h"
#include "support/TestEnvironment.h"
#include "ui/LineField.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A tool result's text, whether it came as a string or as text blocks.
QString resultText(const QJsonObject& result)
{
    const QJsonValue content = result.value("content");
    if (content.isString()) {
        return content.toString();
    }
    QString text;
    for (const QJsonValue& block : content.toArray()) {
        text += block.toObject().value("text").toString();
    }
    return text;
}

} // namespace

class PermissionCardRealClaude : public RealClaudeHookTest {};

// The whole way with the real Claude Code, offline: its Bash call reaches our server through the
// installed hook, the card built from the published request takes a typed instruction, and Claude Code
// hands that instruction to the model as the refused call's result.
TEST_F(PermissionCardRealClaude, AnInstructionTypedInTheCardComesBackAsTheToolsRefusal)
{
    using RealClaudeCode::bound;
    api.setHandler(RealClaudeCode::bashOnce());

    RealClaudeCode::Run claude(program, api.url());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, bound))
        << claude.process().readAllStandardError().toStdString();
    const ClaudePermissionRequest request = server.requests().first();
    int answers = 0;
    PermissionCard card(request, [&](const ClaudePermissionAnswer& answer) {
        ++answers;
        server.answer(request, answer);
    });
    card.show();
    QLineEdit& field = card.instead().edit();
    QTest::keyClicks(&field, "  Use printf instead  ");
    const qsizetype before = api.requests().size();
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(server.requests().isEmpty());

    ASSERT_TRUE(claude.finished()) << claude.process().readAllStandardError().toStdString();
    EXPECT_FALSE(QFile::exists(TestEnvironment::path("project/marker")));
    ASSERT_GT(api.requests().size(), before);
    const QList<QJsonObject> results = RealClaudeCode::toolResults(api.requests().last());
    ASSERT_EQ(results.size(), 1) << api.requests().last().body.toStdString();
    EXPECT_EQ(results[0].value("tool_use_id").toString(), "toolu_01");
    EXPECT_EQ(results[0].value("is_error"), QJsonValue(true)) << api.requests().last().body.toStdString();
    EXPECT_EQ(resultText(results[0]), "Use printf instead");
    server.stop();
}


// "Yes, don't ask again" on the card: the rule Claude Code offered comes back with the approval, the
// command runs, and the next run of the same command asks no more.
TEST_F(PermissionCardRealClaude, AllowingAlwaysLetsTheNextRunGoUnasked)
{
    using RealClaudeCode::bound;
    // A command for which Claude Code offers a rule, with an effect to see.
    api.setHandler(RealClaudeCode::bashOnce("git init -q"));
    const QString repository = TestEnvironment::path("project/.git");

    {
        RealClaudeCode::Run claude(program, api.url());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, bound))
            << claude.process().readAllStandardError().toStdString();
        const ClaudePermissionRequest request = server.requests().first();
        PermissionCard card(request, [&](const ClaudePermissionAnswer& answer) { server.answer(request, answer); });
        card.show();
        ASSERT_EQ(card.buttons().size(), 3);
        CapsuleButton& always = *card.buttons()[1];
        EXPECT_EQ(ClaudeCardRequests::unisolated(always.toolTip()), "Allow from now on: Bash(git init *)");
        QTest::mouseClick(&always, Qt::LeftButton);
        ASSERT_TRUE(claude.finished());
        EXPECT_EQ(claude.process().exitCode(), 0) << claude.process().readAllStandardError().toStdString();
        EXPECT_TRUE(QFileInfo(repository).isDir());
    }

    QDir(repository).removeRecursively();
    {
        RealClaudeCode::Run claude(program, api.url());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !server.requests().isEmpty() || claude.process().state() == QProcess::NotRunning; }, bound));
        EXPECT_TRUE(server.requests().isEmpty());
        ASSERT_TRUE(claude.finished());
        EXPECT_TRUE(QFileInfo(repository).isDir());
        const QList<QJsonObject> results = RealClaudeCode::toolResults(api.requests().last());
        ASSERT_EQ(results.size(), 1);
        EXPECT_NE(results[0].value("is_error"), QJsonValue(true));
    }
    server.stop();
}
