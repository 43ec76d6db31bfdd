#include "BusyWindow.h"
#include "cards/QuestionCard.h"
#include "commands/ClaudeModelPicker.h"
#include "conversation/ComposerField.h"
#include "conversation/PendingRequestCard.h"
#include "support/ManualEventClock.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

ClaudePermissionRequest deleteQuestion()
{
    ClaudePermissionRequest request;
    request.id = "q1";
    request.sessionID = BusyWindowKit::busySession;
    request.tool = "AskUserQuestion";
    request.title = "Answer questions";
    request.questions = {{"Delete the old branch?", {}, {{"Yes, delete it", {}}, {"No, keep it", {}}}, false}};
    return request;
}

} // namespace

// With "/model" open, a question that arrives for the agent would lie under the card: the card gives way
// to it, and no key answers it until it has been in view for half a second, by the keys' own stamps, so a
// Return meant for the open card answers nothing even when handled late. Answered, the card comes back.
TEST(KeysForTheCardInView, AQuestionArrivingUnderAnOpenCardTakesNoKeyUntilItHasBeenInViewAwhile)
{
    ManualEventClock server(200000);
    BusyWindow w;
    w.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.view.get()));
    w.composer().field()->setFocus();
    w.view->panel().openNative(NativeCommand::model);
    w.settleLayout();
    const QPointer<QWidget> picker = w.composer().nativeCard();
    ASSERT_TRUE(qobject_cast<ClaudeModelPicker*>(picker));
    ASSERT_TRUE(picker->isVisible());

    int answered = 0;
    w.permissions->onFinish = [&](const ClaudePermissionRequest&, const std::optional<QJsonObject>&) { ++answered; };
    const quint32 arrived = 200500;
    server.set(arrived);
    w.permissions->listed = {deleteQuestion()};
    emit w.permissions->requestsChanged();
    w.settleLayout();
    auto* card = qobject_cast<QuestionCard*>(w.view->findChild<PendingRequestCard*>()->card());
    ASSERT_TRUE(card);
    EXPECT_FALSE(picker->isVisible()) << "the open card gives way";
    EXPECT_TRUE(KeyDownMonitor::inView(*card));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->keys().drawnInView(); }));

    // Handled late: the server's clock is well past the wait when each key arrives.
    server.set(arrived + 5000);
    QWidget& field = *w.composer().field();
    ManualEventClock::press(field, Qt::Key_Return, arrived - 200);
    ManualEventClock::press(field, Qt::Key_Return, arrived + 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(answered, 0);
    EXPECT_FALSE(picker.isNull());
    EXPECT_TRUE(w.composer().nativeCard() == picker);

    ManualEventClock::press(field, Qt::Key_Down, arrived + 5000);
    ManualEventClock::press(field, Qt::Key_Return, arrived + 5001);
    w.settleLayout();
    EXPECT_EQ(answered, 1);
    ASSERT_FALSE(picker.isNull());
    EXPECT_TRUE(picker->isVisible()) << "the card comes back as it was";
}
