#include "app/SkelbruneModel.h"
#include "onboarding/LocalSky.h"
#include "onboarding/OnboardingCard.h"
#include "onboarding/OnboardingPlacement.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/OnboardingTestSupport.h"
#include "support/FakeWindowSystem.h"
#include "support/Gallery.h"
#include "support/ManualClock.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Cards drawn at a fixed moment in London, so every rendering is the same.
class Gallery : public testing::Test {
protected:
    Gallery() { m_environment.set("TZ", QStringLiteral("Europe/London")); }

    // A shown card on `step` whose sky got `forecast` at `utc`.
    std::unique_ptr<OnboardingCard> card(OnboardingStep step, const QByteArray& forecast, const QDateTime& utc,
                                         Account& account)
    {
        clock.setNow(utc);
        weather.setBody(forecast);
        auto shown = std::make_unique<OnboardingCard>(model, account, step, placement, [] {});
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
        ::Gallery::renderBoth(*shown, "onboarding-account-signed-out");
        backend.start(Account::Provider::google);
        ::Gallery::renderBoth(*shown, "onboarding-account-signing-in");
        backend.fail();
        ::Gallery::renderBoth(*shown, "onboarding-account-problem");
        backend.start(Account::Provider::apple);
        backend.arrive();
        clock.advance(std::chrono::milliseconds(500));
        ::Gallery::renderBoth(*shown, "onboarding-account-signed-in");
    }
}

TEST_F(Gallery, headerOnEachStep)
{
    AccountBackend backend;
    for (OnboardingStep step : OnboardingSteps::allCases) {
        const auto shown = card(step, R"({"current":{"weather_code":3}})", summerMorning, backend.account());
        QImage header = ::Gallery::render(*shown, 2).copy(0, 0, 460 * 2, 64 * 2);
        header.setDevicePixelRatio(2);
        ::Gallery::save(header, "onboarding-header-" + OnboardingSteps::name(step));
    }
}

TEST_F(Gallery, tourWindowWithItsShadow)
{
    clock.setNow(summerMorning);
    MemorySecretStore secrets;
    Account account(secrets);
    OnboardingWindow tour(windows, account);
    tour.show(model, [] { return QRectF(); }, OnboardingStep::agents);
    ::Gallery::renderBoth(*tour.window(), "onboarding-window");
}
