/*
 * Drives an OnboardingCard with clicks, key presses and a manual clock, then checks the step it
 * reached, its header buttons, its progress segments and the analytics events it sent. The fixture
 * owns what the card is built from, so the tests hold the card as a local that is destroyed first.
 * Slides and the delayed move after a sign-in are stepped by advancing the clock, which is why
 * some checks look at a card in the middle of a slide. Reading the recorded events consumes them,
 * so a test reads them once, at its end.
 */
#include "onboarding/AccountPage.h"
#include "onboarding/AnswersPage.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingCard.h"
#include "onboarding/OnboardingHeaderButton.h"
#include "onboarding/OnboardingPlacement.h"
#include "onboarding/OnboardingProgress.h"
#include "onboarding/OnboardingTestSupport.h"
#include "onboarding/TryItPage.h"
#include "onboarding/WelcomePage.h"
#include "services/SkelbruneModel.h"
#include "support/FakeWindowSystem.h"
#include "support/ManualClock.h"
#include "ui/SettingsSwitch.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class Card : public testing::Test {
protected:
    // A card on `start`; `withBackend` configures the account backend first.
    std::unique_ptr<OnboardingCard> open(OnboardingStep start, bool withBackend)
    {
        // The backend has to exist before the card, because the card receives its account at
        // construction and cannot be given another one through this helper.
        if (withBackend) {
            backend.emplace();
        }
        // The finish callback captures the fixture, so the card must not outlive the test that
        // opened it.
        auto card = std::make_unique<OnboardingCard>(model, backend ? backend->account() : plainAccount(), start,
                                                     placement, [this] { ++finished; });
        card->show();
        return card;
    }

    Account& plainAccount()
    {
        // Built on first use and then kept, so the reference handed to the card stays valid until
        // the fixture goes.
        if (!m_account) {
            m_account = std::make_unique<Account>(m_secrets);
        }
        return *m_account;
    }

    // The cast is unchecked: pass only the card's header buttons, not a button of a page.
    static double opacity(QAbstractButton* button) { return static_cast<OnboardingHeaderButton*>(button)->opacity(); }

    ManualClock clock;
    WeatherService weather;
    // Declared before the model, so the analytics variables are set and Analytics is reset before
    // the model is constructed.
    RecordedEvents recorded;
    SkelbruneModel model{false};
    FakeWindowSystem windows;
    OnboardingPlacement placement{windows};
    std::optional<AccountBackend> backend;
    // A count and not a flag, so a tour that finished twice would fail the tests that expect 1.
    int finished = 0;

private:
    MemorySecretStore m_secrets;
    std::unique_ptr<Account> m_account;
};

} // namespace

TEST_F(Card, withoutABackendWelcomeLeadsToAgentsAndBack)
{
    const auto card = open(OnboardingStep::welcome, false);
    // The segments stand for the steps after welcome: agents, answers, replies, extras and tryIt.
    // Welcome therefore fills none, agents fills the first and tryIt fills all five; an account
    // backend adds a sixth.
    EXPECT_EQ(card->progress()->segments().size(), 5);
    EXPECT_FALSE(card->backButton()->isEnabled());
    EXPECT_EQ(opacity(card->backButton()), 0);
    QTest::keyClick(card.get(), Qt::Key_Left);
    EXPECT_EQ(card->step(), OnboardingStep::welcome) << "Left Arrow does nothing on welcome";
    EXPECT_EQ(card->progress()->filled(), QList<bool>(5, false));

    auto* welcome = qobject_cast<WelcomePage*>(card->page());
    ASSERT_NE(welcome, nullptr);
    welcome->button()->click();
    EXPECT_EQ(card->step(), OnboardingStep::agents);
    EXPECT_TRUE(card->forward());
    EXPECT_EQ(card->progress()->filled(), QList<bool>({true, false, false, false, false}));
    // The clock has not moved since the first click, so the welcome page is still sliding out and
    // its button still exists. The click must not count as a second move, and the event list below
    // holds a single agents entry.
    welcome->button()->click();
    EXPECT_EQ(card->step(), OnboardingStep::agents) << "a page on its way out moves nothing";

    QTest::keyClick(card.get(), Qt::Key_Left);
    EXPECT_EQ(card->step(), OnboardingStep::welcome);
    EXPECT_FALSE(card->forward());
    EXPECT_EQ(recorded.events(), QStringList({"onboarding_step step=agents", "onboarding_step step=welcome"}));
}

TEST_F(Card, withABackendTheAccountStepSitsBetween)
{
    const auto card = open(OnboardingStep::welcome, true);
    EXPECT_EQ(card->progress()->segments().size(), 6);
    QTest::keyClick(card.get(), Qt::Key_Return);
    EXPECT_EQ(card->step(), OnboardingStep::account);
    EXPECT_EQ(opacity(card->skipButton()), 0);
    EXPECT_FALSE(card->skipButton()->isEnabled());
    QTest::keyClick(card.get(), Qt::Key_Return);
    EXPECT_EQ(card->step(), OnboardingStep::account) << "signed out, Return leads nowhere";
    // Signed out, the page offers no way on by Return, so the test jumps ahead directly to have a
    // step to come back from.
    card->go(OnboardingStep::agents);
    EXPECT_TRUE(card->skipButton()->isEnabled());
    card->back();
    EXPECT_EQ(card->step(), OnboardingStep::account);
    EXPECT_EQ(recorded.events(), QStringList({"onboarding_step step=account", "onboarding_step step=agents",
                                              "onboarding_step step=account"}));
}

TEST_F(Card, openingSendsNothingAndSkipFinishes)
{
    const auto card = open(OnboardingStep::agents, false);
    EXPECT_TRUE(card->backButton()->isEnabled());
    EXPECT_EQ(opacity(card->skipButton()), 1);
    card->skipButton()->click();
    EXPECT_EQ(finished, 1);
    // No onboarding_step event appears for the step the card opened on; the skip event names the
    // step that was left.
    EXPECT_EQ(recorded.events(), QStringList({"onboarding_skipped step=agents"}));
}

TEST_F(Card, skipIsHiddenOnTheLastStepWhosePageFinishes)
{
    const auto card = open(OnboardingStep::extras, false);
    QTest::keyClick(card.get(), Qt::Key_Return);
    EXPECT_EQ(card->step(), OnboardingStep::tryIt);
    EXPECT_EQ(opacity(card->skipButton()), 0);
    EXPECT_EQ(card->progress()->filled(), QList<bool>(5, true));
    QTest::keyClick(card.get(), Qt::Key_Return);
    EXPECT_EQ(finished, 0) << "the last page has no main button";
    auto* tryIt = qobject_cast<TryItPage*>(card->page());
    ASSERT_NE(tryIt, nullptr);
    // This is the page's own button, not the header's Skip, which is at opacity 0 here. It
    // finishes the tour without an onboarding_skipped event.
    tryIt->skipButton()->click();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(recorded.events(), QStringList({"onboarding_step step=tryIt"}));
}

TEST_F(Card, theLeavingPageSlidesOutAndIsGone)
{
    const auto card = open(OnboardingStep::welcome, false);
    // A QPointer turns null when its widget is deleted, which is how the end of the slide is seen
    // below.
    QPointer<QWidget> welcome = card->page();
    card->go(OnboardingStep::agents);
    QWidget* agents = card->page();
    EXPECT_GT(agents->x(), 0) << "a move forward brings the new page in from the right";
    ASSERT_TRUE(welcome);
    clock.advance(std::chrono::milliseconds(700));
    EXPECT_FALSE(welcome) << "the old page is gone after the slide";
    EXPECT_EQ(agents->x(), 0);
}

TEST_F(Card, accountMovesOnOnceWhenAUserArrivesAndNotAfterGoingBack)
{
    const auto card = open(OnboardingStep::welcome, true);
    card->hide(); // nothing to paint while the clock runs
    card->go(OnboardingStep::account);
    backend->start(Account::Provider::google);
    backend->arrive();
    // 1199 ms and then 1 ms more pin the delay at exactly 1200 ms after the user arrives.
    clock.advance(std::chrono::milliseconds(1199));
    EXPECT_EQ(card->step(), OnboardingStep::account);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(card->step(), OnboardingStep::agents);
    // Two more seconds give a repeated move the time to happen; it would show as an extra step
    // event at the end.
    clock.advance(std::chrono::seconds(2));

    // Back on the account step, signed in already: nothing moves by itself; a user who went back while
    // the delayed move waited stays where they went.
    card->back();
    backend->account().signOut();
    backend->start(Account::Provider::apple);
    backend->arrive();
    card->back();
    // Longer than the 1200 ms delay, so a move still waiting from the second arrival would have
    // pulled the card off welcome by now.
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(card->step(), OnboardingStep::welcome);
    QStringList steps;
    // Only step events are compared, so whatever else the sign-ins record does not matter here.
    for (const QString& event : recorded.events()) {
        if (event.startsWith("onboarding_step")) {
            steps << event;
        }
    }
    EXPECT_EQ(steps, QStringList({"onboarding_step step=account", "onboarding_step step=agents",
                                  "onboarding_step step=account", "onboarding_step step=welcome"}));
}

// A key as the user types it: to the control with the focus, or to the window when none has it.
static void type(Qt::Key key)
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    // A failed ASSERT returns from this helper only; the test that called it runs on with the
    // failure recorded.
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key);
}

TEST_F(Card, afterAClickOnASwitchLeftAndReturnStillMoveTheTour)
{
    const auto card = open(OnboardingStep::answers, false);
    // Qt reports a focus widget and an active window only for an active window, and type() depends
    // on them.
    card->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
    const auto clickSwitch = [&] {
        // The page is looked up on each call, because going back to answers later shows a new page
        // and the earlier one is deleted.
        auto* answers = qobject_cast<AnswersPage*>(card->page());
        ASSERT_NE(answers, nullptr);
        QTest::mouseClick(answers->toggle(), Qt::LeftButton);
    };

    clickSwitch();
    type(Qt::Key_Left);
    EXPECT_EQ(card->step(), OnboardingStep::agents) << "Left went back, not to another control";

    card->go(OnboardingStep::answers);
    clock.advance(std::chrono::milliseconds(700));
    clickSwitch();
    type(Qt::Key_Return);
    EXPECT_EQ(card->step(), OnboardingStep::replies);
    clock.advance(std::chrono::milliseconds(700));  // the answers page is gone now
    // The switch that was clicked went with its page, so the key must still find its way to the
    // card.
    type(Qt::Key_Return);
    EXPECT_EQ(card->step(), OnboardingStep::extras) << "Return reached nothing once the page had gone";
    clock.advance(std::chrono::milliseconds(700));
    type(Qt::Key_Left);
    EXPECT_EQ(card->step(), OnboardingStep::replies);
}
