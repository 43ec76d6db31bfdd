// Reading the forecast service's reply: pure, so that it can be checked on any reply.
#include "services/LocalSky.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

// The code groups do not overlap, so their order is free; `cover` counts only when none matches:
// 61 is rain even at cover 0.
LocalSky::Weather LocalSky::weatherFor(int code, double cover)
{
    if ((code >= 71 && code <= 77) || code == 85 || code == 86) {
        return Weather::snow;
    }
    if (code == 95 || code == 96 || code == 99) {
        return Weather::storm;
    }
    if (code >= 51 && code <= 57) {
        return Weather::drizzle;
    }
    if ((code >= 61 && code <= 67) || (code >= 80 && code <= 82)) {
        return Weather::rain;
    }
    if (code == 45 || code == 48) {
        return Weather::fog;
    }
    // Any other code, unknown ones included, falls to `cover`: 60 is still clear, 61 cloudy; code
    // 3 is cloudy at any cover.
    return cover > 60 || code == 3 ? Weather::cloudy : Weather::clear;
}

std::optional<LocalSky::Weather> LocalSky::weatherFromReply(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue current = document.object().value(QStringLiteral("current"));
    // A body that fails to parse gives a null document, whose empty object has no "current", so it
    // ends here too.
    if (!document.isObject() || !current.isObject()) {
        return std::nullopt;
    }
    const QJsonValue code = current.toObject().value(QStringLiteral("weather_code"));
    // `toInt` gives 0 for a fractional number, so 61.5 would otherwise pass as code 0.
    if (!code.isDouble() || code.toDouble() != std::floor(code.toDouble())) {
        return std::nullopt;
    }
    const QJsonValue cover = current.toObject().value(QStringLiteral("cloud_cover"));
    // Without a numeric cover the code still decides: 0 gives clear, 3 cloudy.
    return weatherFor(code.toInt(), cover.isDouble() ? cover.toDouble() : 0);
}
