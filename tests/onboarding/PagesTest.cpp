/*
 * Drives the welcome and account pages as widgets, with key presses, clicks and a stepped clock,
 * and checks their text, their buttons and how often they call the callback that leads on. The
 * account tests share a fixture whose backend starts, fails or completes a sign-in. That fixture
 * builds the page in open(), so a test decides whether the sign-in happens before or after the
 * page exists.
 */
#include "onboarding/AccountPage.h"
#include "ui/CentredLines.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingTestSupport.h"
#include "onboarding/ProviderButton.h"
#include "onboarding/WelcomePage.h"
#include "platform/OutsideText.h"
#include "services/LocalSky.h"
#include "support/ManualClock.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(WelcomePage, returnWithoutFocusCallsNextOnceAndTheSkyLineFollowsTheSky)
{
    // 08:00 UTC in June is 09:00 in London, which is why the sky line says "morning".
    ManualClock clock(QDateTime(QDate(2026, 6, 21), QTime(8, 0), Qt::UTC));
    WeatherService service(R"({"current":{"weather_code":61}})");
    LocalSky sky(QTimeZone("Europe/London"));
    int next = 0;
    WelcomePage page(sky, [&next] { ++next; });
    page.resize(460, 560);
    page.show();
    EXPECT_EQ(page.skyLine(), "Painted for a clear morning in London") << "before the weather answered";
    // The key goes to the page itself, and the check below shows that the button had no focus, so
    // Return works without it.
    QTest::keyClick(&page, Qt::Key_Return);
    EXPECT_EQ(next, 1);
    EXPECT_FALSE(page.button()->hasFocus());

    // The spy must exist before start(), and wait() counts only emissions that come while it runs,
    // so the answer has to arrive through the event loop.
    QSignalSpy changed(&sky, &LocalSky::changed);
    sky.start();
    ASSERT_TRUE(changed.wait());
    EXPECT_EQ(page.skyLine(), "Painted for a rainy morning in London");
}

// The description is two lines, as written, at the page's real width: the first does not wrap and leave
// its last word alone on a third.
TEST(WelcomePage, theDescriptionKeepsItsTwoLines)
{
    ManualClock clock(QDateTime(QDate(2026, 6, 21), QTime(8, 0), Qt::UTC));
    LocalSky sky(QTimeZone("Europe/London"));
    WelcomePage page(sky, [] {});
    page.resize(460, 556);
    page.show();
    QApplication::processEvents();
    CentredLines* description = nullptr;
    for (CentredLines* lines : page.findChildren<CentredLines*>()) {
        // Picked by how its text begins. With no match the pointer stays null and the ASSERT below
        // stops the test before it is used.
        description = lines->text().startsWith("All your coding agents") ? lines : description;
    }
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->text(), "All your coding agents on one quiet edge of your computer.\nIt only speaks up when they need you.");
    const QFontMetricsF metrics(description->font());
    EXPECT_LT(description->height(), 3 * metrics.height()) << "two lines, not three";
    // For a font 20 points high, the label must be at least 32 and under 60 points high.
    EXPECT_GE(description->height(), 2 * metrics.height() * 0.8);
}

namespace {

class AccountPageTest : public testing::Test {
protected:
    AccountPage& open()
    {
        page = std::make_unique<AccountPage>(backend.account(), [this] { ++moves; });
        page->resize(460, 560);
        page->show();
        return *page;
    }

    // The page is declared after the clock and the backend, so it is destroyed before them.
    ManualClock clock;
    AccountBackend backend;
    std::unique_ptr<AccountPage> page;
    int moves = 0;
};

} // namespace

TEST_F(AccountPageTest, onlyTheRunningProviderSpinsAndBothWait)
{
    AccountPage& shown = open();
    EXPECT_EQ(shown.title(), "Sign in to Skelbrune");
    EXPECT_TRUE(shown.subtitle().endsWith("never leave your computer."));
    backend.start(Account::Provider::google);
    EXPECT_TRUE(shown.googleButton()->isSpinning());
    EXPECT_FALSE(shown.appleButton()->isSpinning());
    EXPECT_FALSE(shown.googleButton()->isEnabled());
    EXPECT_FALSE(shown.appleButton()->isEnabled());
    // A click on the disabled button must not replace the sign-in that is under way.
    QTest::mouseClick(shown.appleButton(), Qt::LeftButton);
    EXPECT_EQ(backend.account().signingIn(), Account::Provider::google);

    backend.fail();
    EXPECT_EQ(shown.problemText(), OutsideText::block("Sign-in didn't finish. Please try again."));
    EXPECT_TRUE(shown.appleButton()->isEnabled());
    EXPECT_FALSE(shown.googleButton()->isSpinning());
    QTest::keyClick(&shown, Qt::Key_Return);
    EXPECT_EQ(moves, 0) << "signed out, nothing leads on";
}

TEST_F(AccountPageTest, aUserArrivingMovesOnOnceAfterAMoment)
{
    AccountPage& shown = open();
    backend.start(Account::Provider::apple);
    backend.arrive();
    EXPECT_EQ(shown.title(), "You're in");
    EXPECT_EQ(shown.subtitle(), QString::fromUtf8("Signed in as ada@example.com."));
    EXPECT_TRUE(shown.showsBadge());
    clock.advance(1199ms);
    EXPECT_EQ(moves, 0);
    clock.advance(1ms);
    EXPECT_EQ(moves, 1);
    // The move at 1200 ms is a single shot. Return below still runs the callback again, so one
    // page can call it more than once.
    clock.advance(10s);
    EXPECT_EQ(moves, 1);
    QTest::keyClick(&shown, Qt::Key_Return);
    EXPECT_EQ(moves, 2) << "Return presses Continue";
}

TEST_F(AccountPageTest, alreadySignedInNeverMovesOnByItself)
{
    // The user is there before the page is built, so the page sees no arrival and starts no
    // countdown.
    backend.start(Account::Provider::apple);
    backend.arrive();
    AccountPage& shown = open();
    EXPECT_EQ(shown.title(), "You're in");
    clock.advance(10s);
    EXPECT_EQ(moves, 0);
}

TEST(AccountPage, greeting)
{
    // The second field is preferred, then the third, then "you". The line break in "Ada\nL"
    // becomes a space, which keeps the greeting on one line.
    const struct {
        Account::User user;
        QString greeting;
    } cases[] = {
        {{"1", "ada@example.com", "Ada", {}}, QString::fromUtf8("Signed in as ada@example.com.")},
        {{"1", {}, "Ada", {}}, QString::fromUtf8("Signed in as Ada.")},
        {{"1", "", "Ada\nL", {}}, QString::fromUtf8("Signed in as Ada L.")},
        {{"1", {}, {}, {}}, QStringLiteral("Signed in as you.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountPage::greeting(c.user), c.greeting);
    }
}
