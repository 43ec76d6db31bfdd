/*
 * Checks how a sky is worked out from a time zone, a moment and a weather reply, down to its
 * colours and label. The first tests call the static steps one by one: place, request path,
 * weather, sun, colours, phase. The last two run a whole LocalSky against a service with a canned
 * reply, where start refreshes the moment and a repeated start sends no second forecast request,
 * even after a failure.
 */
#include "services/LocalSky.h"
#include "support/ManualClock.h"
#include "support/WeatherService.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Weather = LocalSky::Weather;

// 21 June 2026, the 172nd day of the year.
QDateTime june21(int hour) { return QDateTime(QDate(2026, 6, 21), QTime(hour, 0), Qt::UTC); }

} // namespace

TEST(LocalSky, placeFromTheTimeZoneAndItsRequest)
{
    const QDateTime winter(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
    // The last three zones get a place worked out from their offset: latitude 40 and 15 degrees of
    // longitude per hour, so Kathmandu at 5 h 45 min lands on 5.75 * 15 = 86.25. The city is then
    // the last part of the zone name, with underscores as blanks.
    const struct {
        const char* zone;
        double latitude;
        double longitude;
        QString city;
        const char* query;
    } cases[] = {
        // The place keeps its coordinates for the sun; the request carries them to one decimal only.
        {"Europe/London", 51.5, -0.13, "London", "latitude=51.5&longitude=-0.1"},
        {"Asia/Kolkata", 19.08, 72.88, "Mumbai", "latitude=19.1&longitude=72.9"},
        {"America/Sao_Paulo", -23.55, -46.63, QString::fromUtf8("S\xc3\xa3o Paulo"), "latitude=-23.6&longitude=-46.6"},
        {"UTC", 40.0, 0.0, "UTC", "latitude=40.0&longitude=0.0"},
        {"America/Argentina/Buenos_Aires", 40.0, -45.0, "Buenos Aires", "latitude=40.0&longitude=-45.0"},
        {"Asia/Kathmandu", 40.0, 86.25, "Kathmandu", "latitude=40.0&longitude=86.3"},
    };
    for (const auto& c : cases) {
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid()) << c.zone;
        const LocalSky::Place place = LocalSky::placeFor(zone, winter);
        EXPECT_EQ(place, (LocalSky::Place{c.latitude, c.longitude, c.city})) << c.zone;
        EXPECT_EQ(LocalSky::forecastPath(place),
                  QStringLiteral("/v1/forecast?") + c.query + QStringLiteral("&current=weather_code,cloud_cover"))
            << c.zone;
    }
    // Exact coordinates never leave: rounded half away from zero, no "-0.0".
    const struct {
        double latitude;
        double longitude;
        const char* query;
    } exact[] = {
        {47.376887, 8.541694, "latitude=47.4&longitude=8.5"},
        {-0.04, 179.96, "latitude=0.0&longitude=180.0"},
        {-33.868820, 151.209296, "latitude=-33.9&longitude=151.2"},
    };
    for (const auto& c : exact) {
        EXPECT_EQ(LocalSky::forecastPath({c.latitude, c.longitude, "x"}),
                  QStringLiteral("/v1/forecast?") + c.query + QStringLiteral("&current=weather_code,cloud_cover"));
    }
}

TEST(LocalSky, weatherFromTheForecastReply)
{
    // The code decides first and the cover only fills in: code 3 is cloudy at a cover of 10, while
    // code 0 turns cloudy above 60, so 60 is still clear and 61 is not. A missing or non-numeric
    // cover is ignored. The code itself must be a whole JSON number; "3", 3.5 or no code gives no
    // weather at all, even with a cover of 90.
    const struct {
        const char* body;
        std::optional<Weather> weather;
    } cases[] = {
        {R"({"current":{"weather_code":3,"cloud_cover":10}})", Weather::cloudy},
        {R"({"current":{"weather_code":0,"cloud_cover":61}})", Weather::cloudy},
        {R"({"current":{"weather_code":0,"cloud_cover":60}})", Weather::clear},
        {R"({"current":{"weather_code":45,"cloud_cover":0}})", Weather::fog},
        {R"({"current":{"weather_code":80}})", Weather::rain},
        {R"({"current":{"weather_code":78,"cloud_cover":20}})", Weather::clear},
        {R"({"current":{"weather_code":2}})", Weather::clear},
        {R"({"current":{"weather_code":2,"cloud_cover":"lots"}})", Weather::clear},
        {R"({"current":{"weather_code":55}})", Weather::drizzle},
        {R"({"current":{"weather_code":86}})", Weather::snow},
        {R"({"current":{"weather_code":99}})", Weather::storm},
        {R"({"current":{"cloud_cover":90}})", std::nullopt},
        {R"({"current":{"weather_code":"3"}})", std::nullopt},
        {R"({"current":{"weather_code":3.5}})", std::nullopt},
        {R"({"current":[]})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalSky::weatherFromReply(c.body), c.weather) << c.body;
    }
    EXPECT_EQ(LocalSky::word(Weather::fog), "misty");
}

TEST(LocalSky, sunElevationAndMorning)
{
    const LocalSky::Place london = LocalSky::placeFor(QTimeZone("Europe/London"), june21(12));
    ASSERT_EQ(june21(12).date().dayOfYear(), 172);
    // At solar noon the elevation is 90 - latitude + declination: 90 - 51.5 + 23.44 = 61.94.
    // Longitude -0.13 puts solar time about half a minute behind UTC, so 12:00 still counts as
    // morning.
    const LocalSky::Sun noon = LocalSky::sun(london, june21(12));
    EXPECT_NEAR(noon.elevation, 61.94, 0.005);
    EXPECT_TRUE(noon.morning);
    // The lowest point mirrors it: 51.5 + 23.44 - 90 = -15.06. Solar time is half a minute before
    // midnight here, so it belongs to the evening.
    const LocalSky::Sun midnight = LocalSky::sun(london, june21(0));
    EXPECT_NEAR(midnight.elevation, -15.06, 0.005);
    EXPECT_FALSE(midnight.morning);
    // West of Greenwich just after midnight the solar time is negative: still the evening before.
    EXPECT_FALSE(LocalSky::sun({0, -30, {}}, june21(1)).morning);
}

TEST(LocalSky, coloursFollowTheSunAndTheWeather)
{
    const auto rgb = [](const QColor& c) { return std::array<int, 3>{c.red(), c.green(), c.blue()}; };
    // Between "sunrise" (-2) and "morning" (12): the mean of the two.
    EXPECT_EQ(rgb(LocalSky::colours({5, true}, Weather::clear).top), (std::array<int, 3>{59, 98, 157}));
    const LocalSky::Colours night = LocalSky::colours({-18, true}, Weather::clear);
    EXPECT_EQ(rgb(night.top), (std::array<int, 3>{0x0e, 0x16, 0x30}));
    EXPECT_EQ(rgb(night.glow), (std::array<int, 3>{0x7f, 0x95, 0xe6}));
    // The colours stay constant from -18 down and from 35 up, and there the morning flag makes no
    // difference: -40 in the afternoon equals -18 in the morning, and 80 equals 35.
    EXPECT_EQ(LocalSky::colours({-40, false}, Weather::clear), night);
    const LocalSky::Colours day = LocalSky::colours({35, false}, Weather::clear);
    EXPECT_EQ(rgb(day.low), (std::array<int, 3>{0x9f, 0xc0, 0xe8}));
    EXPECT_EQ(LocalSky::colours({80, true}, Weather::clear), day);
    // Afternoon at 10 degrees: halfway between "golden" (4) and "morning" (16).
    const QColor halfway = LocalSky::colours({10, false}, Weather::clear).mid;
    // The mean of 0x6a and 0x6f is 108.5, which no 8-bit channel can hold. The tolerance of 0.002
    // is just over half a step of 1/255, so either neighbour passes.
    EXPECT_NEAR(halfway.redF(), (0x6a + 0x6f) / 2.0 / 255, 0.002);
    EXPECT_NEAR(halfway.greenF(), (0x7a + 0x97) / 2.0 / 255, 0.002);
    EXPECT_NEAR(halfway.blueF(), (0xb3 + 0xcf) / 2.0 / 255, 0.002);
    // A tint mixes into the sky but never into the glow.
    const LocalSky::Colours storm = LocalSky::colours({35, false}, Weather::storm);
    EXPECT_EQ(storm.glow, day.glow);
    // The red of the top moves 62 percent of the way to the storm tint: 51 + 0.62 * (38 - 51) =
    // 42.94, so 43.
    EXPECT_EQ(storm.top.red(), qRound(0x33 + 0.62 * (0x26 - 0x33)));
}

TEST(LocalSky, labelsAPhaseOfTheDay)
{
    // A phase includes its lower bound: -9 is already dawn or dusk and 6 already morning or
    // afternoon, while -9.01 is night and 5.9 still golden hour. The flag picks the name between
    // the two halves of the day.
    const struct {
        double elevation;
        bool morning;
        const char* phase;
    } cases[] = {
        {-9.01, true, "night"}, {-9, true, "dawn"},          {-9, false, "dusk"},    {0, true, "sunrise"},
        {0, false, "golden hour"}, {5.9, false, "golden hour"}, {6, true, "morning"}, {6, false, "afternoon"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalSky::phase({c.elevation, c.morning}), c.phase) << c.elevation;
    }
}

TEST(LocalSky, oneForecastRequestSetsTheWeather)
{
    ManualClock clock(june21(8));
    WeatherService service(R"({"current":{"weather_code":3,"cloud_cover":10}})");
    LocalSky sky(QTimeZone("Europe/London"));
    EXPECT_EQ(sky.label(), "Painted for a clear morning in London");
    QSignalSpy changed(&sky, &LocalSky::changed);
    sky.start();
    EXPECT_EQ(changed.count(), 1) << "the start itself";
    ASSERT_TRUE(changed.wait()) << "the weather";
    EXPECT_EQ(sky.weather(), Weather::cloudy);
    EXPECT_EQ(sky.label(), "Painted for a cloudy morning in London");
    ASSERT_EQ(service.server().requests().size(), 1);
    EXPECT_EQ(service.server().requests()[0].method, "GET");
    EXPECT_EQ(service.server().requests()[0].target,
              "/v1/forecast?latitude=51.5&longitude=-0.1&current=weather_code,cloud_cover");

    clock.advance(std::chrono::hours(10));
    sky.start();
    EXPECT_EQ(sky.now(), june21(18)) << "start refreshes the moment";
    EXPECT_EQ(service.server().requests().size(), 1);
}

TEST(LocalSky, aFailedRequestIsNotRetried)
{
    WeatherService service("not json");
    service.server().setStatus(500);
    LocalSky sky(QTimeZone("UTC"));
    sky.start();
    // Looked up after start; the spy still misses nothing, since a reply can arrive only once the
    // event loop runs in the wait.
    auto* network = sky.findChild<QNetworkAccessManager*>();
    ASSERT_NE(network, nullptr);
    QSignalSpy finished(network, &QNetworkAccessManager::finished);
    ASSERT_TRUE(finished.wait());
    sky.start();
    sky.start();
    EXPECT_EQ(service.server().requests().size(), 1);
    EXPECT_EQ(sky.weather(), Weather::clear);
    // True after a failure as well: it tells that the one request was used up, not that any
    // weather came.
    EXPECT_TRUE(sky.fetched());
}
