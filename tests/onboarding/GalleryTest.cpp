#include "bridges/ClaudePermissions.h"
#include "onboarding/AnswersPage.h"
#include "onboarding/EdgeDemo.h"
#include "onboarding/ExtrasPage.h"
#include "onboarding/OnboardingCard.h"
#include "onboarding/OnboardingPlacement.h"
#include "onboarding/OnboardingTestSupport.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/RepliesPage.h"
#include "onboarding/TryItPage.h"
#include "services/LocalSky.h"
#include "services/SkelbruneModel.h"
#include "support/FakeWindowSystem.h"
#include "support/Gallery.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "ui/SettingsSwitch.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Cards drawn at a fixed moment in London, so every rendering is the same.
class Gallery : public testing::Test {
protected:
    Gallery() { m_environment.set("TZ", QStringLiteral("Europe/London")); }

    // A shown card on `step` whose sky got `forecast` at `utc`.
    std::unique_ptr<OnboardingCard> card(OnboardingStep step, const QByteArray& forecast, const QDateTime& utc,
                                         Account& account, RepliesPage::Check checkTerminal = &TerminalAccess::check)
    {
        clock.setNow(utc);
        weather.setBody(forecast);
        auto shown = std::make_unique<OnboardingCard>(model, account, step, placement, [] {}, checkTerminal);
        shown->show();
        auto* network = shown->sky().findChild<QNetworkAccessManager*>();
        EXPECT_NE(network, nullptr);
        if (network) {
            QSignalSpy answered(network, &QNetworkAccessManager::finished);
            EXPECT_TRUE(answered.wait()) << "the forecast";
            QCoreApplication::processEvents(); // the sky reads the reply after the signal
        }
        return shown;
    }

    ManualClock clock;
    WeatherService weather;
    SkelbruneModel model{false};
    FakeWindowSystem windows;
    OnboardingPlacement placement{windows};

private:
    ScopedEnvironment m_environment;
};

const QDateTime summerMorning(QDate(2026, 6, 21), QTime(8, 0), Qt::UTC);
const QDateTime winterNight(QDate(2026, 12, 14), QTime(22, 30), Qt::UTC);
const QDateTime winterNoon(QDate(2026, 12, 14), QTime(11, 30), Qt::UTC);

} // namespace

// The slowest case of the suite (about 10 s in the sanitizer build): three skies, each run through its
// 2.5-second cross-fade frame by frame, and the welcome mascot morphs on every one of those frames, which
// blurs its shadow and sheen afresh. The cross-fade is what the case shows, so it keeps the time.
TEST_F(Gallery, welcomeOverTheSky)
{
    MemorySecretStore secrets;
    Account account(secrets);
    const struct {
        const char* name;
        QByteArray forecast;
        QDateTime at;
        const char* label;
    } cases[] = {
        {"onboarding-welcome-clear-morning", R"({"current":{"weather_code":0,"cloud_cover":5}})", summerMorning,
         "Painted for a clear morning in London"},
        {"onboarding-welcome-rainy-night", R"({"current":{"weather_code":63}})", winterNight,
         "Painted for a rainy night in London"},
        {"onboarding-welcome-snow", R"({"current":{"weather_code":73}})", winterNoon,
         "Painted for a snowy morning in London"},
    };
    for (const auto& c : cases) {
        const auto shown = card(OnboardingStep::welcome, c.forecast, c.at, account);
        EXPECT_EQ(shown->sky().label().toStdString(), c.label);
        clock.advance(std::chrono::milliseconds(2500)); // the sky line's cross-fade
        ::Gallery::renderBoth(*shown, c.name);
    }
}

TEST_F(Gallery, accountPage)
{
    AccountBackend backend;
    const QByteArray clear = R"({"current":{"weather_code":1}})";
    {
        const auto shown = card(OnboardingStep::account, clear, summerMorning, backend.account());
        QList<QImage> states{::Gallery::renderBoth(*shown, "onboarding-account-signed-out")};
        backend.start(Account::Provider::google);
        states << ::Gallery::renderBoth(*shown, "onboarding-account-signing-in");
        backend.fail();
        states << ::Gallery::renderBoth(*shown, "onboarding-account-problem");
        backend.start(Account::Provider::apple);
        backend.arrive();
        clock.advance(std::chrono::milliseconds(500));
        states << ::Gallery::renderBoth(*shown, "onboarding-account-signed-in");
        // Each state of the sign-in draws something of its own on the card.
        for (qsizetype i = 1; i < states.size(); ++i) {
            EXPECT_NE(states[i], states[i - 1]) << "state " << i;
        }
        EXPECT_GT(::Gallery::brightPixels(states.last(), states.last().rect()), 0);
    }
}

TEST_F(Gallery, headerOnEachStep)
{
    AccountBackend backend;
    QList<QImage> headers;
    for (OnboardingStep step : OnboardingSteps::allCases) {
        const auto shown = card(step, R"({"current":{"weather_code":3}})", summerMorning, backend.account());
        QImage header = ::Gallery::render(*shown, 2).copy(0, 0, 460 * 2, 64 * 2);
        header.setDevicePixelRatio(2);
        ::Gallery::save(header, "onboarding-header-" + OnboardingSteps::name(step));
        // The progress in the header moves on with every step.
        for (const QImage& earlier : std::as_const(headers)) {
            EXPECT_NE(header, earlier) << OnboardingSteps::name(step).toStdString();
        }
        headers << header;
    }
}

TEST_F(Gallery, tourWindowWithItsShadow)
{
    clock.setNow(summerMorning);
    MemorySecretStore secrets;
    Account account(secrets);
    OnboardingWindow tour(windows, account);
    tour.show(model, [] { return QRectF(); }, OnboardingStep::agents);
    const QImage image = ::Gallery::renderBoth(*tour.window(), "onboarding-window");
    // The card stands inside the window with a soft shadow around it that fades out before the edge.
    const QRect card = ::Gallery::brightBounds(image);
    ASSERT_FALSE(card.isEmpty());
    EXPECT_TRUE(image.rect().contains(card));
    EXPECT_EQ(::Gallery::at(image, QPointF(0, 0)).alpha(), 0);
    const QColor shadow = ::Gallery::at(image, QPointF(image.width() / 2.0, image.height() - 4));
    EXPECT_GT(shadow.alpha(), 0) << "shadow under the card";
    EXPECT_LT(shadow.alpha(), 255);
}

TEST_F(Gallery, onboardingAgentsPage)
{
    MemorySecretStore secrets;
    Account account(secrets);
    HerdrAgents herdr;
    const QByteArray clear = R"({"current":{"weather_code":1}})";
    QImage looking, none;
    {
        herdr.connect(model.herdr(), 0);
        const auto shown = card(OnboardingStep::agents, clear, summerMorning, account);
        looking = ::Gallery::renderBoth(*shown, "onboarding-agents-looking");
        clock.advance(std::chrono::milliseconds(1500));
        none = ::Gallery::renderBoth(*shown, "onboarding-agents-none");
    }
    herdr.connect(model.herdr(), 5);
    const auto shown = card(OnboardingStep::agents, clear, summerMorning, account);
    clock.advance(std::chrono::milliseconds(2500));
    const QImage five = ::Gallery::renderBoth(*shown, "onboarding-agents-five");
    // Looking, finding none and finding five each read differently.
    EXPECT_NE(looking, none);
    EXPECT_NE(none, five);
    EXPECT_NE(looking, five);
}

TEST_F(Gallery, onboardingAnswersPage)
{
    MemorySecretStore secrets;
    Account account(secrets);
    TestEnvironment::writeFile(ClaudePermissions::settingsPath(), R"({"hooks": {)");
    const auto shown = card(OnboardingStep::answers, R"({"current":{"weather_code":2}})", summerMorning, account);
    auto* page = qobject_cast<AnswersPage*>(shown->page());
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->toggle(), Qt::LeftButton);
    clock.advance(std::chrono::milliseconds(1800));  // the mock card's "Yes" pressed
    ::Gallery::renderBoth(*shown, "onboarding-answers-error");
}

namespace {

// A check that answers from `states` only after an hour of the test's clock.
struct GalleryAccess {
    static inline QHash<QString, TerminalAccess::State> states;
    static inline bool slow = false;
    static QCoro::Task<TerminalAccess::State> check(QString app, bool)
    {
        if (slow) {
            co_await platform::sleep(std::chrono::hours(1));
        }
        co_return states.value(app, TerminalAccess::State::unknown);
    }
};

} // namespace

TEST_F(Gallery, onboardingRepliesPage)
{
    using State = TerminalAccess::State;
    const QString tmux = QString::fromLatin1(TerminalAccess::tmux);
    const QString ghostty = QString::fromLatin1(TerminalAccess::ghostty);
    const struct {
        const char* name;
        bool slow;
        QHash<QString, State> states;
    } cases[] = {
        {"onboarding-replies-allow", true, {}},
        {"onboarding-replies-allowed", false, {{tmux, State::allowed}, {ghostty, State::unknown}}},
        {"onboarding-replies-not-running", false, {{tmux, State::allowed}, {ghostty, State::notRunning}}},
        {"onboarding-replies-not-installed", false, {{tmux, State::notInstalled}, {ghostty, State::notInstalled}}},
    };
    MemorySecretStore secrets;
    Account account(secrets);
    QList<QImage> drawn;
    for (const auto& c : cases) {
        GalleryAccess::states = c.states;
        GalleryAccess::slow = c.slow;
        const auto shown = card(OnboardingStep::replies, R"({"current":{"weather_code":1}})", summerMorning, account,
                                &GalleryAccess::check);
        auto* page = qobject_cast<RepliesPage*>(shown->page());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->status(tmux).has_value(), !c.slow);
        clock.advance(std::chrono::milliseconds(2500));  // the badges and the sky line have settled
        const QImage image = ::Gallery::renderBoth(*shown, c.name);
        // Each answer of the checks reads differently on the page.
        for (const QImage& other : std::as_const(drawn)) {
            EXPECT_NE(image, other) << c.name;
        }
        drawn << image;
    }
    clock.advance(std::chrono::hours(2));  // the slow checks end
}

TEST_F(Gallery, onboardingExtrasPage)
{
    MemorySecretStore secrets;
    Account account(secrets);
    const auto shown = card(OnboardingStep::extras, R"({"current":{"weather_code":0}})", winterNoon, account);
    auto* page = qobject_cast<ExtrasPage*>(shown->page());
    ASSERT_NE(page, nullptr);
    clock.advance(std::chrono::milliseconds(700));
    ::Gallery::renderBoth(*shown, "onboarding-extras-off");
    QTest::mouseClick(page->shortcutSwitch(), Qt::LeftButton);
    clock.advance(std::chrono::milliseconds(400));  // the hint's cross-fade
    ::Gallery::renderBoth(*shown, "onboarding-extras-on");
    QTest::keyPress(shown->windowHandle(), Qt::Key_Control);
    clock.advance(std::chrono::milliseconds(320));  // lit, not yet dark again
    ::Gallery::renderBoth(*shown, "onboarding-extras-one-key");
    clock.advance(std::chrono::seconds(1));
    model.setPanelVisible(true);
    clock.advance(std::chrono::milliseconds(400));
    ::Gallery::renderBoth(*shown, "onboarding-extras-worked");
    model.setPanelVisible(false);
}

TEST_F(Gallery, onboardingTryItPage)
{
    MemorySecretStore secrets;
    Account account(secrets);
    const auto shown = card(OnboardingStep::tryIt, R"({"current":{"weather_code":0}})", winterNight, account);
    clock.advance(std::chrono::milliseconds(1600));  // the demo's panel open
    const QImage searching = ::Gallery::renderBoth(*shown, "onboarding-tryit-searching");
    model.setPanelVisible(true);
    clock.advance(std::chrono::milliseconds(100));  // the mascot growing in, the texts on their way
    const QImage midway = ::Gallery::renderBoth(*shown, "onboarding-tryit-found-midway");
    clock.advance(std::chrono::milliseconds(900));  // the swap settled
    const QImage found = ::Gallery::renderBoth(*shown, "onboarding-tryit-found");
    model.setPanelVisible(false);
    EXPECT_NE(searching, found) << "finding the panel changes the page";
    EXPECT_NE(midway, found);
}

TEST_F(Gallery, onboardingEdgeDemoPhases)
{
    EdgeDemo demo;
    ::Gallery::renderBoth(demo, "onboarding-edge-demo-0");
    demo.show();
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(demo.phase(), 1);
    ::Gallery::renderBoth(demo, "onboarding-edge-demo-1");
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(demo.phase(), 2);
    ::Gallery::renderBoth(demo, "onboarding-edge-demo-2");
}
