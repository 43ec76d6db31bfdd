#include "onboarding/OnboardingTestSupport.h"

#include "app/Analytics.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <qcoro/qcorotask.h>

BrowserCatcher::BrowserCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }

BrowserCatcher::~BrowserCatcher() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

void BrowserCatcher::open(const QUrl& url) { opened.append(url); }

RecordedEvents::RecordedEvents()
{
    m_environment.set("SKELBRUNE_ANALYTICS_URL", m_ingestion.url().toString());
    m_environment.set("SKELBRUNE_ANALYTICS_KEY", QStringLiteral("phc_testkey"));
    Analytics::reset();
}

QStringList RecordedEvents::events()
{
    if (Analytics::queuedCount() > 0) {
        const qsizetype before = m_ingestion.requests().size();
        Analytics::flush();
        if (!m_ingestion.waitForRequests(before + 1)) {
            return {QStringLiteral("(no batch)")};
        }
    }
    // Every batch since the last call: a pause of the clock may already have sent some.
    QStringList names;
    for (; m_seen < m_ingestion.requests().size(); ++m_seen) {
        const QJsonArray batch = QJsonDocument::fromJson(m_ingestion.requests()[m_seen].body)["batch"].toArray();
        for (const QJsonValue& event : batch) {
            QString line = event["event"].toString();
            const QJsonValue step = event["properties"].toObject().value(QStringLiteral("step"));
            if (!step.isUndefined()) {
                line += QStringLiteral(" step=") + step.toString();
            }
            names << line;
        }
    }
    return names;
}

WeatherService::WeatherService(const QByteArray& body) : m_body(body)
{
    m_server.setHandler([this](const LocalHttpServer::Request&) {
        return LocalHttpServer::Response{200, m_body, "application/json"};
    });
    m_environment.set("SKELBRUNE_WEATHER_URL", m_server.url().toString());
}

void WeatherService::setBody(const QByteArray& body) { m_body = body; }

AccountBackend::AccountBackend()
{
    m_environment.set("SKELBRUNE_BACKEND_URL", m_backend.url().toString());
    m_environment.set("SKELBRUNE_BACKEND_KEY", QStringLiteral("anon-key"));
    m_backend.setHandler([this](const LocalHttpServer::Request& request) {
        if (request.target.startsWith("/auth/v1/token")) {
            const QByteArray body =
                R"({"access_token":"a1","refresh_token":"r1","user":)" + m_user + "}";
            return LocalHttpServer::Response{200, body, "application/json"};
        }
        return LocalHttpServer::Response{204, {}, "application/json"};
    });
}

void AccountBackend::start(Account::Provider provider) { m_account.signIn(provider); }

void AccountBackend::arrive(const QByteArray& user)
{
    m_user = user;
    QCoro::waitFor(m_account.completeSignIn(QUrl(QStringLiteral("skelbrune://auth-callback?code=abc"))));
}

void AccountBackend::fail()
{
    QCoro::waitFor(m_account.completeSignIn(QUrl(QStringLiteral("skelbrune://auth-callback?error=access_denied"))));
}
