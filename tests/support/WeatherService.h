/*
 * Keeps a local HTTP server and an environment variable holding its address together for one
 * scope.
 */
#pragma once

#include "support/LocalHttpServer.h"
#include "support/ScopedEnvironment.h"

#include <QByteArray>

// A forecast service that answers every request with `body`.
class WeatherService final {
public:
    explicit WeatherService(const QByteArray& body = R"({"current":{"weather_code":0,"cloud_cover":0}})");
    void setBody(const QByteArray& body);
    [[nodiscard]] LocalHttpServer& server() { return m_server; }

private:
    LocalHttpServer m_server;
    QByteArray m_body;
    // Declared last, so the variable is restored before the server is destroyed.
    ScopedEnvironment m_environment;
};
