/*
 * Gives the onboarding tests a browser, an analytics service, an account backend and a Herdr
 * program that they control. The local servers are put in place by pointing environment variables
 * at their addresses, and http pages are caught by a URL handler. A sign-in runs in two calls,
 * start and then arrive or fail, while recorded events are pulled with events(), which returns
 * each batch once.
 */
#include "onboarding/OnboardingTestSupport.h"

#include "services/Analytics.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <qcoro/qcorotask.h>

// Qt keeps one handler per scheme for the whole process and calls it by the slot's name, so
// renaming open breaks this without a compile error. Only http is caught.
BrowserCatcher::BrowserCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }

// Qt holds a pointer to this object, so the handler has to be removed before the object is gone.
BrowserCatcher::~BrowserCatcher() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

void BrowserCatcher::open(const QUrl& url) { opened.append(url); }

RecordedEvents::RecordedEvents()
{
    m_environment.set("SKELBRUNE_ANALYTICS_URL", m_ingestion.url().toString());
    m_environment.set("SKELBRUNE_ANALYTICS_KEY", QStringLiteral("phc_testkey"));
    // Comes after both variables are set, so that Analytics starts over with the local server in
    // its environment.
    Analytics::reset();
}

QStringList RecordedEvents::events()
{
    // With nothing queued a flush would bring no new request, and the wait below would run in
    // vain.
    if (Analytics::queuedCount() > 0) {
        // Counted before the flush, so with 2 requests received the wait is for a third.
        const qsizetype before = m_ingestion.requests().size();
        Analytics::flush();
        if (!m_ingestion.waitForRequests(before + 1)) {
            // m_seen is not moved here, so batches not yet read are still returned by a later
            // call.
            return {QStringLiteral("(no batch)")};
        }
    }
    // Every batch since the last call: a pause of the clock may already have sent some.
    QStringList names;
    for (; m_seen < m_ingestion.requests().size(); ++m_seen) {
        // A body that is not JSON, or has no "batch", gives an empty array and counts as read
        // without adding a line.
        const QJsonArray batch = QJsonDocument::fromJson(m_ingestion.requests()[m_seen].body)["batch"].toArray();
        for (const QJsonValue& event : batch) {
            QString line = event["event"].toString();
            const QJsonObject properties = event["properties"].toObject();
            // "app" is a common property of every event, so it is left out.
            for (const char* key : {"step", "setting", "on", "result", "where"}) {
                const QJsonValue value = properties.value(QLatin1String(key));
                // Booleans need their own branch, since QJsonValue::toString() returns an empty
                // string for them. The order of the keys comes from the list above, not from the
                // JSON: setting "x" and on true give "name setting=x on=true".
                if (value.isBool()) {
                    line += QStringLiteral(" %1=%2").arg(key, value.toBool() ? "true" : "false");
                } else if (!value.isUndefined()) {
                    line += QStringLiteral(" %1=%2").arg(key, value.toString());
                }
            }
            names << line;
        }
    }
    return names;
}

AccountBackend::AccountBackend()
{
    m_environment.set("SKELBRUNE_BACKEND_URL", m_backend.url().toString());
    m_environment.set("SKELBRUNE_BACKEND_KEY", QStringLiteral("anon-key"));
    // The handler reads m_user when a request comes in, not now, so arrive can choose the user for
    // each sign-in.
    m_backend.setHandler([this](const LocalHttpServer::Request& request) {
        if (request.target.startsWith("/auth/v1/token")) {
            // The user is pasted into the body as it is, so it has to be valid JSON.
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
    // Must be set before the sign-in completes, because the token request is answered while
    // waitFor runs the event loop.
    m_user = user;
    QCoro::waitFor(m_account.completeSignIn(QUrl(QStringLiteral("skelbrune://auth-callback?code=abc"))));
}

void AccountBackend::fail()
{
    QCoro::waitFor(m_account.completeSignIn(QUrl(QStringLiteral("skelbrune://auth-callback?error=access_denied"))));
}

QJsonArray HerdrAgents::list(int count)
{
    static const char* states[] = {"blocked", "working", "done", "idle", "working", "idle"};
    static const char* providers[] = {"claude", "codex", "claude", "gemini", "codex", "claude"};
    static const char* titles[] = {"Fix the flaky login test", "Refactor the billing module", "Write release notes",
                                   "Update dependencies", "Profile the search page", "Tidy the README"};
    QJsonArray agents;
    // The three tables are read with the same index modulo 6 and must keep six entries each. Index
    // 7 gives pane "p8", terminal "tp8", codex, working and the billing title.
    for (int index = 0; index < count; ++index) {
        const QString pane = QStringLiteral("p%1").arg(index + 1);
        agents.append(QJsonObject{{"pane_id", pane},
                                  {"agent", providers[index % 6]},
                                  {"agent_status", states[index % 6]},
                                  {"title", titles[index % 6]},
                                  {"terminal_id", "t" + pane}});
    }
    return agents;
}

void HerdrAgents::connect(HerdrClient& hub, int count)
{
    // Set before connecting, so the hub's first listing already has `count` agents.
    setScenario(count);
    hub.connect();
    EXPECT_TRUE(HerdrTestKit::waitUntil([&] { return hub.connected() && hub.inventory().primary.size() == count; }))
        << "the hub lists " << count << " agents";
}

void HerdrAgents::setScenario(int count)
{
    using namespace HerdrTestKit;
    // The keys are the command lines the hub runs. The session named in the list must match the
    // one in the agent list command, here "default".
    onPath.fake.setScenario({{"api schema --json", schema(3)},
                             {"session list --json", reply(sessionList({{"default", ""}}))},
                             {"integration status", QJsonObject{{"stdout", "claude: current (1)\n"}}},
                             {"--session default agent list", reply({{"agents", list(count)}})}});
}

HerdrClient::Services HerdrAgents::services()
{
    HerdrClient::Services services;
    // Both scans succeed with an empty list, so the agents come from the fake program alone and
    // connect can wait for an exact count.
    services.scanExternal = []() -> QCoro::Task<Result<QList<HerdrAgent>>> { co_return QList<HerdrAgent>{}; };
    services.listCodexLive = []() -> QCoro::Task<Result<QList<HerdrAgent>>> { co_return QList<HerdrAgent>{}; };
    return services;
}
