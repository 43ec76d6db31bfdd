/*
 * Derives the colours and caption of a painted sky from the time zone, the clock and the weather.
 * The zone gives a place; place and time give the sun's elevation and whether it is morning; these
 * pick a blend of palettes, which the weather then tints. start() refreshes the time, announces
 * the change and launches one forecast fetch per object. The fetch is a coroutine that can resume
 * while its owner is being destroyed, so it carries a HubTask and checks it after waiting.
 */
#include "services/LocalSky.h"

#include "BuildConfig.h"
#include "hub/HubTask.h"
#include "platform/Clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <array>
#include <cmath>

namespace {

struct KnownPlace {
    const char* zone;
    double latitude;
    double longitude;
    const char* city;
};

// Zone ids are compared exactly. North and east are positive, and the city is the one at the
// coordinates, as with Mumbai for "Asia/Kolkata".
constexpr std::array<KnownPlace, 30> places{{
    {"Europe/London", 51.5, -0.13, "London"},
    {"Europe/Dublin", 53.35, -6.26, "Dublin"},
    {"Europe/Paris", 48.86, 2.35, "Paris"},
    {"Europe/Berlin", 52.52, 13.4, "Berlin"},
    {"Europe/Madrid", 40.42, -3.7, "Madrid"},
    {"Europe/Rome", 41.9, 12.5, "Rome"},
    {"Europe/Amsterdam", 52.37, 4.9, "Amsterdam"},
    {"Europe/Lisbon", 38.72, -9.14, "Lisbon"},
    {"Europe/Stockholm", 59.33, 18.07, "Stockholm"},
    {"Europe/Zurich", 47.37, 8.54, "Zurich"},
    {"Europe/Warsaw", 52.23, 21.01, "Warsaw"},
    {"America/New_York", 40.71, -74.0, "New York"},
    {"America/Chicago", 41.88, -87.63, "Chicago"},
    {"America/Denver", 39.74, -104.99, "Denver"},
    {"America/Los_Angeles", 34.05, -118.24, "Los Angeles"},
    {"America/Toronto", 43.65, -79.38, "Toronto"},
    {"America/Vancouver", 49.28, -123.12, "Vancouver"},
    {"America/Mexico_City", 19.43, -99.13, "Mexico City"},
    {"America/Sao_Paulo", -23.55, -46.63, "S\u00e3o Paulo"},
    {"Asia/Tokyo", 35.68, 139.69, "Tokyo"},
    {"Asia/Shanghai", 31.23, 121.47, "Shanghai"},
    {"Asia/Singapore", 1.35, 103.82, "Singapore"},
    {"Asia/Kolkata", 19.08, 72.88, "Mumbai"},
    {"Asia/Dubai", 25.2, 55.27, "Dubai"},
    {"Asia/Hong_Kong", 22.32, 114.17, "Hong Kong"},
    {"Asia/Seoul", 37.57, 126.98, "Seoul"},
    {"Australia/Sydney", -33.87, 151.21, "Sydney"},
    {"Australia/Melbourne", -37.81, 144.96, "Melbourne"},
    {"Pacific/Auckland", -36.85, 174.76, "Auckland"},
    {"Africa/Johannesburg", -26.2, 28.05, "Johannesburg"},
}};

struct Palette {
    const char* top;
    const char* mid;
    const char* low;
    const char* glow;
};

constexpr Palette night{"#0e1630", "#1b2752", "#2b3566", "#7f95e6"};
constexpr Palette dawn{"#2e3f72", "#6a6ea6", "#c99aa6", "#ffbf9c"};
constexpr Palette sunrise{"#3a5a92", "#7889bf", "#d6a7a3", "#ffc590"};
constexpr Palette morning{"#3c6aa8", "#6f97cf", "#b4cbe8", "#fff1cf"};
constexpr Palette day{"#336aaf", "#5b8fd0", "#9fc0e8", "#fff7dc"};
constexpr Palette golden{"#3a568a", "#6a7ab3", "#a99ac0", "#f2a57c"};
constexpr Palette sunset{"#33507f", "#6072aa", "#9b8fbd", "#eda07e"};
constexpr Palette dusk{"#2a4171", "#53669e", "#8586b6", "#e39a80"};

// One point of a colour ramp: the palette that holds exactly at this elevation, in degrees.
struct Stop {
    double elevation;
    const Palette* sky;
};

// Elevations must rise strictly, since paletteAt divides by the gap between neighbours. The first
// stop must be night and the last day, because paletteAt returns those two directly outside the
// range.
constexpr std::array<Stop, 5> morningStops{{{-18, &night}, {-9, &dawn}, {-2, &sunrise}, {12, &morning}, {35, &day}}};
constexpr std::array<Stop, 6> afternoonStops{
    {{-18, &night}, {-9, &dusk}, {-3, &sunset}, {4, &golden}, {16, &morning}, {35, &day}}};

struct Tint {
    const char* colour;
    double amount;
};

// A clear sky has no tint; otherwise `amount` is the tint's share of the mix, from 0 to 1.
std::optional<Tint> tint(LocalSky::Weather weather)
{
    switch (weather) {
    case LocalSky::Weather::clear: return std::nullopt;
    case LocalSky::Weather::cloudy: return Tint{"#6b7385", 0.45};
    case LocalSky::Weather::fog: return Tint{"#9aa3b0", 0.55};
    case LocalSky::Weather::drizzle: return Tint{"#69727f", 0.55};
    case LocalSky::Weather::rain: return Tint{"#5a6372", 0.68};
    case LocalSky::Weather::snow: return Tint{"#c3cbdb", 0.5};
    case LocalSky::Weather::storm: return Tint{"#262b40", 0.62};
    }
    return std::nullopt;
}

struct Rgb {
    double red = 0;
    double green = 0;
    double blue = 0;
};

// "#rrggbb"; anything that does not read as a number is black.
Rgb hex(const char* text)
{
    bool ok = false;
    // Skips the "#" and splits the number into bytes: "#0e1630" gives 14, 22 and 48, each then
    // divided by 255.
    const uint value = QString::fromLatin1(text).mid(1).toUInt(&ok, 16);
    if (!ok) {
        return {};
    }
    return {((value >> 16) & 255) / 255.0, ((value >> 8) & 255) / 255.0, (value & 255) / 255.0};
}

// Linear blend: f = 0 gives a, f = 1 gives b.
Rgb mix(Rgb a, Rgb b, double f)
{
    return {a.red + f * (b.red - a.red), a.green + f * (b.green - a.green), a.blue + f * (b.blue - a.blue)};
}

QColor color(Rgb c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue)); }

std::array<Rgb, 4> channels(const Palette& palette)
{
    return {hex(palette.top), hex(palette.mid), hex(palette.low), hex(palette.glow)};
}

// Blends the two stops around the elevation. A morning sun at 5 degrees lies between sunrise at -2
// and morning at 12, so f is 7 / 14 = 0.5 and each channel is halfway.
template <std::size_t N>
std::array<Rgb, 4> paletteAt(const std::array<Stop, N>& stops, double elevation)
{
    if (elevation <= stops.front().elevation) {
        return channels(night);
    }
    if (elevation > stops.back().elevation) {
        return channels(day);
    }
    std::size_t upper = 1;
    while (upper < N - 1 && stops[upper].elevation < elevation) {
        ++upper;
    }
    const Stop& low = stops[upper - 1];
    const Stop& high = stops[upper];
    const double f = (elevation - low.elevation) / (high.elevation - low.elevation);
    const auto from = channels(*low.sky);
    const auto to = channels(*high.sky);
    std::array<Rgb, 4> result;
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = mix(from[i], to[i], f);
    }
    return result;
}

// One decimal (about 11 km) is all a forecast needs; no finer place leaves this computer.
QString coordinate(double value)
{
    const double rounded = std::round(value * 10) / 10;
    // A small negative value such as -0.04 rounds to negative zero, which would print as "-0.0";
    // this makes it "0.0".
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 1);
}

// Multiplying degrees by this gives radians, dividing turns them back. tilt and dayAngle already
// yield radians.
constexpr double radians = 0.017453292519943295;
constexpr double tilt = -0.40910517666747087;
constexpr double dayAngle = 0.01721420632103996;
// 86400 seconds of a day over 360 degrees.
constexpr int secondsPerDegree = 240;
constexpr double fallbackLatitude = 40;
constexpr int requestTimeoutMs = 60000;

} // namespace

// m_place is computed from m_now, so m_now must be declared first in the class.
LocalSky::LocalSky(const QTimeZone& zone, QObject* parent)
    : QObject(parent), m_now(platform::now()), m_place(placeFor(zone, m_now))
{
}

LocalSky::Place LocalSky::placeFor(const QTimeZone& zone, const QDateTime& at)
{
    const QString id = QString::fromUtf8(zone.id());
    for (const KnownPlace& known : places) {
        if (id == QLatin1String(known.zone)) {
            return {known.latitude, known.longitude, QString::fromUtf8(known.city)};
        }
    }
    // An unlisted zone takes its city from the last part of its id
    // ("America/Argentina/Buenos_Aires" gives "Buenos Aires") and its longitude from the UTC
    // offset: -10800 s / 240 = -45 degrees. The offset is the one in force at `at`, daylight
    // saving included.
    QString city;
    const QStringList parts = id.split('/', Qt::SkipEmptyParts);
    if (!parts.isEmpty()) {
        city = QString(parts.last()).replace('_', ' ');
    }
    return {fallbackLatitude, double(zone.offsetFromUtc(at)) / secondsPerDegree, city};
}

LocalSky::Sun LocalSky::sun(const Place& place, const QDateTime& date)
{
    const QDateTime utc = date.toUTC();
    // An invalid date counts as noon UTC on the first day of the year.
    const int n = utc.isValid() ? utc.date().dayOfYear() : 1;
    const int hour = utc.isValid() ? utc.time().hour() : 12;
    const int minute = utc.isValid() ? utc.time().minute() : 0;
    // Lowest when n + 10 reaches 365, around 21 December, and highest half a year later; the
    // negative tilt gives the sign.
    const double declination = tilt * std::cos((n + 10) * dayAngle);
    // The sun moves 15 degrees an hour, so Tokyo at 139.69 runs about 9.3 h ahead of UTC. The
    // result can fall outside 0 to 24; the cosine below does not mind.
    const double solarTime = hour + minute / 60.0 + place.longitude / 15;
    const double phi = place.latitude * radians;
    const double elevation = std::asin(std::sin(phi) * std::sin(declination)
                                       + std::cos(phi) * std::cos(declination)
                                             * std::cos((solarTime - 12) * 15 * radians))
                             / radians;
    // fmod keeps the sign, so 24 is added and the remainder taken again: -5.9 becomes 18.1, an
    // afternoon, where the bare negative value would pass for morning.
    const double hourOfDay = std::fmod(std::fmod(solarTime, 24) + 24, 24);
    return {elevation, hourOfDay < 12};
}

LocalSky::Colours LocalSky::colours(Sun sun, Weather weather)
{
    auto sky = sun.morning ? paletteAt(morningStops, sun.elevation) : paletteAt(afternoonStops, sun.elevation);
    if (const auto shade = tint(weather)) {
        const Rgb tone = hex(shade->colour);
        // Only top, mid and low are tinted; the glow keeps its palette colour in any weather.
        for (std::size_t i = 0; i < 3; ++i) {
            sky[i] = mix(sky[i], tone, shade->amount);
        }
    }
    return {color(sky[0]), color(sky[1]), color(sky[2]), color(sky[3])};
}

double LocalSky::cloud(Weather weather)
{
    switch (weather) {
    case Weather::clear: return 0.05;
    case Weather::cloudy: return 0.85;
    case Weather::fog: return 0.6;
    case Weather::drizzle: return 0.9;
    case Weather::rain: return 1.0;
    case Weather::snow: return 0.9;
    case Weather::storm: return 1.0;
    }
    return 0;
}

QString LocalSky::word(Weather weather)
{
    switch (weather) {
    case Weather::clear: return QStringLiteral("clear");
    case Weather::cloudy: return QStringLiteral("cloudy");
    case Weather::fog: return QStringLiteral("misty");
    case Weather::drizzle: return QStringLiteral("drizzly");
    case Weather::rain: return QStringLiteral("rainy");
    case Weather::snow: return QStringLiteral("snowy");
    case Weather::storm: return QStringLiteral("stormy");
    }
    return {};
}

QString LocalSky::phase(Sun sun)
{
    // Limits belong to the upper phase: exactly -9 is already dawn or dusk, 0 is sunrise or golden
    // hour, 6 is morning or afternoon.
    if (sun.elevation < -9) {
        return QStringLiteral("night");
    }
    if (sun.elevation < 0) {
        return sun.morning ? QStringLiteral("dawn") : QStringLiteral("dusk");
    }
    if (sun.elevation < 6) {
        return sun.morning ? QStringLiteral("sunrise") : QStringLiteral("golden hour");
    }
    return sun.morning ? QStringLiteral("morning") : QStringLiteral("afternoon");
}

QString LocalSky::label() const
{
    // Uses the time of the last start(), not the present moment, and reads like "Painted for a
    // rainy dusk in Tokyo".
    return QStringLiteral("Painted for a ") + word(m_weather) + ' ' + phase(sun(m_now)) + QStringLiteral(" in ")
           + m_place.city;
}

QString LocalSky::baseURL()
{
    QString url = qEnvironmentVariableIsSet("SKELBRUNE_WEATHER_URL") ? qEnvironmentVariable("SKELBRUNE_WEATHER_URL")
                                                                     : QString::fromUtf8(BuildConfig::weatherURL);
    while (url.endsWith('/')) {
        url.chop(1);
    }
    return url;
}

QString LocalSky::forecastPath(const Place& place)
{
    return QStringLiteral("/v1/forecast?latitude=") + coordinate(place.latitude) + QStringLiteral("&longitude=")
           + coordinate(place.longitude) + QStringLiteral("&current=weather_code,cloud_cover");
}

LocalSky::~LocalSky()
{
    // Aborting resumes the fetch at once, inside this destructor: it must find itself stale.
    m_fetching.cancel();
    // The manager is created only when a fetch gets as far as a request, so it may be null here.
    if (m_network) {
        for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>()) {
            reply->abort();
        }
    }
}

void LocalSky::start()
{
    m_now = platform::now();
    emit changed();
    if (m_fetched) {
        return;
    }
    // Set before the outcome is known, so a failed fetch is not tried again by later calls.
    m_fetched = true;
    auto fetching = fetch(HubTask(*this, m_fetching));
    Q_UNUSED(fetching) // runs on by itself; the sky outliving it is checked after the reply
}

QCoro::Task<> LocalSky::fetch(HubTask task)
{
    // This reference is only for use before the wait; afterwards the owner may be gone and is
    // asked for again once the task proves current.
    LocalSky& sky = task.owner<LocalSky>();
    const QUrl url(baseURL() + forecastPath(sky.m_place));
    // A base without a scheme makes no request, and the sky keeps its weather.
    if (!url.isValid() || url.scheme().isEmpty()) {
        co_return;
    }
    if (!sky.m_network) {
        sky.m_network = new QNetworkAccessManager(&sky);
    }
    QNetworkRequest request(url);
    // Ends a request that has gone silent, so the wait below cannot last forever.
    request.setTransferTimeout(requestTimeoutMs);
    // The manager owns its replies, so this one can vanish with it during the wait; the pointer
    // then reads null.
    QPointer<QNetworkReply> reply = sky.m_network->get(request);
    co_await reply.data();
    if (task.stale() || !reply) {
        co_return;
    }
    reply->deleteLater();
    // The status is not looked at: any body that names the weather counts, a failed request has none.
    const auto weather = weatherFromReply(reply->readAll());
    LocalSky& self = task.owner<LocalSky>();
    // An unreadable answer leaves the weather alone, and an unchanged one causes no needless
    // repaint signal.
    if (weather && *weather != self.m_weather) {
        self.m_weather = *weather;
        emit self.changed();
    }
}
