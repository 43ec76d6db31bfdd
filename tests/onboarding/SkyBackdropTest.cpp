/*
 * Checks the moving sky behind the card, first as numbers and pictures and then as a live widget.
 * The static scene() turns a size, a sky and a time into positions and opacities, and paint()
 * draws them, so these tests need no clock. The live tests put a SkyBackdrop on a LocalSky and
 * step a manual clock to see when it ticks and how it eases to new weather.
 */
#include "onboarding/OnboardingTestSupport.h"
#include "onboarding/SkyBackdrop.h"
#include "services/LocalSky.h"
#include "support/ManualClock.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Weather = LocalSky::Weather;
const QSizeF cardSize(460, 600);

// Colours and cloud cover come from LocalSky for the same weather, so the parts of the sky agree
// with each other. By default it is a morning with the sun 20 degrees up.
SkyBackdrop::Sky skyOf(Weather weather, double elevation = 20, bool morning = true)
{
    return {LocalSky::colours({elevation, morning}, weather), elevation, morning, LocalSky::cloud(weather), weather};
}

QImage frame(const SkyBackdrop::Sky& sky, double t)
{
    QImage image(cardSize.toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without this fill, two frames of the same moment could
    // differ.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SkyBackdrop::paint(painter, cardSize, sky, t);
    return image;
}

} // namespace

TEST(SkyBackdrop, precipitationByWeather)
{
    const struct {
        Weather weather;
        qsizetype streaks;
        qsizetype flakes;
    } cases[] = {
        {Weather::rain, 110, 0},  {Weather::storm, 160, 0}, {Weather::drizzle, 50, 0}, {Weather::snow, 0, 70},
        {Weather::clear, 0, 0},   {Weather::cloudy, 0, 0},  {Weather::fog, 0, 0},
    };
    for (const auto& c : cases) {
        const SkyBackdrop::Scene scene = SkyBackdrop::scene(cardSize, skyOf(c.weather), 1000);
        EXPECT_EQ(scene.streaks.size(), c.streaks) << int(c.weather);
        EXPECT_EQ(scene.flakes.size(), c.flakes) << int(c.weather);
    }
    // Particles stay within 20 points above and below the picture and keep falling as t grows.
    const auto rain = SkyBackdrop::scene(cardSize, skyOf(Weather::rain), 1000).streaks;
    const auto later = SkyBackdrop::scene(cardSize, skyOf(Weather::rain), 1000.01).streaks;
    for (qsizetype i = 0; i < rain.size(); ++i) {
        EXPECT_GE(rain[i].from.y(), -20);
        EXPECT_LT(rain[i].from.y(), cardSize.height() + 20);
        // Adding the full run of 640 points before the remainder handles a streak that wrapped.
        // One that goes from 615 to -13 gives -13 - 615 + 640 = 12, which is the 0.01 s of fall at
        // 1200 points a second.
        const double fallen = std::fmod(later[i].from.y() - rain[i].from.y() + cardSize.height() + 40,
                                        cardSize.height() + 40);
        EXPECT_GT(fallen, 0);
        EXPECT_LT(fallen, 15) << "at most 1200 points a second";
    }
}

TEST(SkyBackdrop, cloudsAndGlow)
{
    const auto clear = SkyBackdrop::scene(cardSize, skyOf(Weather::clear), 0);
    const auto fog = SkyBackdrop::scene(cardSize, skyOf(Weather::fog), 0);
    for (std::size_t i = 0; i < clear.clouds.size(); ++i) {
        EXPECT_NEAR(clear.clouds[i].opacity, 0.091, 1e-9);
        EXPECT_NEAR(fog.clouds[i].opacity, 0.212, 1e-9);
    }
    EXPECT_EQ(clear.clouds[3].centre.y(), clear.clouds[0].centre.y()) << "the fourth puff shares the top row";
    EXPECT_DOUBLE_EQ(clear.clouds[0].centre.x(), -0.2 * cardSize.width());

    // The glow starts at 0.96 of the height and climbs 0.016 for each degree: at 30 degrees 0.96 -
    // 0.48 = 0.48. It is held between 0.12 and 1.05, and 52.5 and -5.625 degrees are exactly where
    // those limits are reached.
    const struct {
        double elevation;
        double height;
    } glows[] = {{0, 0.96}, {30, 0.48}, {-5.625, 1.05}, {-30, 1.05}, {52.5, 0.12}, {80, 0.12}};
    for (const auto& g : glows) {
        const auto scene = SkyBackdrop::scene(cardSize, skyOf(Weather::clear, g.elevation), 0);
        EXPECT_NEAR(scene.glowCentre.y(), g.height * cardSize.height(), 1e-9) << g.elevation;
    }
    EXPECT_NEAR(SkyBackdrop::scene(cardSize, skyOf(Weather::storm, -20), 0).glowOpacity, 0.1, 1e-9);
    // With morning false the glow stands to the right, at 0.85 * 460 = 391 points.
    EXPECT_NEAR(SkyBackdrop::scene(cardSize, skyOf(Weather::clear, 5, false), 0).glowCentre.x(),
                0.85 * cardSize.width(), 1e-9);
}

TEST(SkyBackdrop, framesArePureFunctionsOfTime)
{
    const auto sky = skyOf(Weather::snow, -3, false);
    EXPECT_EQ(frame(sky, 123.4), frame(sky, 123.4));
    EXPECT_NE(frame(sky, 123.4), frame(sky, 124.4));
    // 1 January 2001 00:00 UTC is the frames' zero.
    EXPECT_EQ(SkyBackdrop::referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1), Qt::UTC)), 1.0);
}

TEST(SkyBackdrop, ticksOnlyWhileShownAndStartsTheSkyEachTime)
{
    ManualClock clock;
    WeatherService service;
    LocalSky sky(QTimeZone("UTC"));
    SkyBackdrop backdrop(sky);
    backdrop.resize(cardSize.toSize());
    EXPECT_FALSE(backdrop.isTicking());
    backdrop.show();
    EXPECT_TRUE(backdrop.isTicking());
    EXPECT_TRUE(sky.fetched());
    backdrop.hide();
    EXPECT_FALSE(backdrop.isTicking());
    // Time passes while the backdrop is hidden. A sky that kept the moment of its first showing
    // would now be five minutes behind the clock.
    clock.advance(std::chrono::minutes(5));
    backdrop.show();
    EXPECT_EQ(sky.now(), clock.now()) << "each showing refreshes the sky's moment";
}

TEST(SkyBackdrop, theArrivingWeatherEasesIn)
{
    ManualClock clock(QDateTime(QDate(2026, 6, 21), QTime(8, 0), Qt::UTC));
    WeatherService service(R"({"current":{"weather_code":95}})");
    LocalSky sky(QTimeZone("UTC"));
    SkyBackdrop backdrop(sky);
    const SkyBackdrop::Sky before = backdrop.current();
    // Set up before show(), because showing the backdrop is what starts the sky and its fetch.
    QSignalSpy changed(&sky, &LocalSky::changed);
    backdrop.show();
    ASSERT_TRUE(changed.wait());
    ASSERT_EQ(sky.weather(), Weather::storm);
    clock.advance(std::chrono::milliseconds(1000));
    const SkyBackdrop::Sky halfway = backdrop.current();
    EXPECT_GT(halfway.cloud, before.cloud);
    EXPECT_LT(halfway.cloud, 1.0);
    EXPECT_EQ(halfway.weather, Weather::storm) << "the rain starts at once";
    // 2100 ms after the weather came, the easing is over and has landed exactly on the target, so
    // cloud and colours can be compared without a tolerance.
    clock.advance(std::chrono::milliseconds(1100));
    EXPECT_EQ(backdrop.current().cloud, 1.0);
    EXPECT_EQ(backdrop.current().colours, sky.colours());
}
