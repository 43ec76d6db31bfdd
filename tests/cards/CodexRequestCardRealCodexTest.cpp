#include "bridges/CodexLocalServer.h"
#include "bridges/CodexRequestController.h"
#include "cards/CodexRequestCard.h"
#include "cards/CodexRequestList.h"
#include "support/LocalHttpServer.h"
#include "support/RealCodex.h"
#include "support/TestEnvironment.h"
#include "support/WidgetText.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int realCodexBound = 60000;  // against a hung run, never a timing assertion

} // namespace

// The whole way with the real Codex app server, offline: the model asks for a command outside the
// sandbox, the real controller brings the request to the list, its card shows why, what and where, and
// "Allow once" lets the command run.
TEST(CodexRequestCardRealCodex, AllowOnceOnTheCardRunsTheEscalatedCommand)
{
    const auto program = RealCodex::program();
    if (!program) {
        GTEST_SKIP() << RealCodex::missing().toStdString();
    }
    const QString marker = TestEnvironment::path("approved.txt");
    LocalHttpServer model;
    model.setHandler([marker](const LocalHttpServer::Request& request) {
        return RealCodex::escalating(request, "touch " + marker);
    });
    RealCodex::AppServer server(*program, model.url());
    ASSERT_TRUE(server.isReady()) << server.errorOutput().toStdString();

    // A conversation can be joined once its first turn has been recorded; the command comes in the second.
    const QString id = RealCodex::startConversation();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(model.waitForRequests(1, realCodexBound));
    CodexRequestController controller;
    controller.start(CodexLocalServer::socketPath());
    controller.watch({{id, {}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.connectedThreads().contains(id); }, realCodexBound))
        << controller.error().value_or("").toStdString();
    QWidget window;
    window.resize(420, 300);
    auto& list = *new CodexRequestList(controller, id, [](const QUrl&) { return true; }, &window);
    window.show();
    EXPECT_TRUE(list.isHidden());

    ASSERT_TRUE(RealCodex::startTurn(id, "Run the command"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.cards().isEmpty(); }, realCodexBound)) << server.errorOutput().toStdString();
    EXPECT_FALSE(list.isHidden());
    CodexRequestCard& card = *list.cards().first();
    const QStringList texts = WidgetText::shown(card);
    const std::string all = texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains("Allow this command?")) << all;
    EXPECT_TRUE(texts.contains("The test needs it.")) << all;
    // The command is shown broken onto lines where it is too long for one.
    EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [&](const QString& text) {
        return QString(text).remove(QLatin1Char('\n')).contains("touch " + marker);
    })) << all;
    const QString home = TestEnvironment::home();
    EXPECT_TRUE(texts.contains(home) || texts.contains(QDir(home).canonicalPath())) << all;

    QPushButton* allow = nullptr;
    for (QPushButton* button : card.decisionButtons()) {
        allow = button->text() == "Allow once" ? button : allow;
    }
    ASSERT_NE(allow, nullptr);
    EXPECT_FALSE(QFile::exists(marker));
    QTest::mouseClick(allow, Qt::LeftButton);
    EXPECT_FALSE(allow->isEnabled());

    // The command ran, its output went back to the model, and the answered request left the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, realCodexBound)) << server.errorOutput().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.cards().isEmpty(); }, realCodexBound));
    EXPECT_TRUE(controller.replyErrors().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto calls = model.requests();
            return std::any_of(calls.cbegin(), calls.cend(), [](const auto& call) { return call.body.contains("function_call_output"); });
        },
        realCodexBound));
    controller.stop();
}
