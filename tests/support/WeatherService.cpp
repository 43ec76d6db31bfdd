/*
 * The handler reads m_body at each request, so a body set later is served from the next request
 * on.
 */
#include "support/WeatherService.h"

WeatherService::WeatherService(const QByteArray& body) : m_body(body)
{
    m_server.setHandler([this](const LocalHttpServer::Request&) {
        return LocalHttpServer::Response{200, m_body, "application/json"};
    });
    m_environment.set("SKELBRUNE_WEATHER_URL", m_server.url().toString());
}

void WeatherService::setBody(const QByteArray& body) { m_body = body; }
