#pragma once

#include "platform/TaskHandle.h"

#include <QColor>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <optional>

class HubTask;

// The sky behind the tour: placed from the time zone alone, with one forecast request for the current
// weather there, the sun's elevation, the colours the backdrop paints and the welcome page's sentence.
// Main thread only.
class LocalSky final : public QObject {
    Q_OBJECT
public:
    enum class Weather { clear, cloudy, fog, drizzle, rain, snow, storm };

    struct Place {
        double latitude = 0;
        double longitude = 0;
        QString city;
        bool operator==(const Place&) const = default;
    };

    struct Sun {
        double elevation = 0; // degrees
        bool morning = false;
    };

    struct Colours {
        QColor top;
        QColor mid;
        QColor low;
        QColor glow;
        bool operator==(const Colours&) const = default;
    };

    // Placed by `zone` (the system's unless a test gives one) at the clock's current date.
    explicit LocalSky(const QTimeZone& zone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);
    // Ends a forecast request still under way, so its waiting task finishes instead of being stranded.
    ~LocalSky() override;

    [[nodiscard]] Weather weather() const { return m_weather; }
    [[nodiscard]] const QDateTime& now() const { return m_now; }
    [[nodiscard]] const Place& place() const { return m_place; }
    [[nodiscard]] bool fetched() const { return m_fetched; }

    // Refreshes `now`; the first call also asks the forecast service once for the weather.
    void start();
    // "Painted for a cloudy morning in London".
    [[nodiscard]] QString label() const;
    // The sky at `now` in the current weather.
    [[nodiscard]] Colours colours() const { return colours(sun(m_now), m_weather); }
    [[nodiscard]] double cloud() const { return cloud(m_weather); }
    [[nodiscard]] Sun sun(const QDateTime& date) const { return sun(m_place, date); }

    // The pure rules behind the above.
    [[nodiscard]] static Place placeFor(const QTimeZone& zone, const QDateTime& at);
    [[nodiscard]] static Weather weatherFor(int code, double cover);
    // The weather a forecast reply names; none for a reply of another shape.
    [[nodiscard]] static std::optional<Weather> weatherFromReply(const QByteArray& body);
    [[nodiscard]] static Sun sun(const Place& place, const QDateTime& date);
    [[nodiscard]] static Colours colours(Sun sun, Weather weather);
    [[nodiscard]] static double cloud(Weather weather);
    // The label's word for `weather` ("misty").
    [[nodiscard]] static QString word(Weather weather);
    // The phase of the day the label names ("golden hour").
    [[nodiscard]] static QString phase(Sun sun);
    // SKELBRUNE_WEATHER_URL when set, else the build's value, without a trailing slash.
    [[nodiscard]] static QString baseURL();
    // The forecast request's path and query for `place`, its coordinates rounded to one decimal.
    [[nodiscard]] static QString forecastPath(const Place& place);

signals:
    // `weather` or `now` changed.
    void changed();

private:
    static QCoro::Task<> fetch(HubTask task);

    Weather m_weather = Weather::clear;
    QDateTime m_now;
    Place m_place;
    bool m_fetched = false;
    // The fetch's; cancelled when the sky goes.
    platform::TaskHandle m_fetching;
    QNetworkAccessManager* m_network = nullptr;
};
