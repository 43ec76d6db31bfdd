#pragma once

#include "hub/HerdrClient.h"
#include "services/Account.h"
#include "support/HerdrTestKit.h"
#include "support/LocalHttpServer.h"
#include "support/MemorySecretStore.h"
#include "support/ScopedEnvironment.h"
#include "support/WeatherService.h"

#include <QJsonArray>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Catches the pages the code opens in the browser.
class BrowserCatcher final : public QObject {
    Q_OBJECT
public:
    BrowserCatcher();
    ~BrowserCatcher() override;
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url);
};

// The analytics ingestion service on a local server; `events` flushes and lists what was recorded as
// "name" or "name key=value" (the one property the tour's events carry).
class RecordedEvents final {
public:
    RecordedEvents();
    [[nodiscard]] QStringList events();

private:
    LocalHttpServer m_ingestion;
    ScopedEnvironment m_environment;
    qsizetype m_seen = 0;
};

// A configured account backend and an account on an in-memory secret store, driven through real
// browser sign-ins.
class AccountBackend final {
public:
    AccountBackend();
    // Starts a sign-in with `provider` (the browser is caught).
    void start(Account::Provider provider);
    // Completes the running sign-in with a code; the backend answers with `user` (JSON).
    void arrive(const QByteArray& user = R"({"id":"u1","email":"ada@example.com"})");
    // Ends the running sign-in without a code, which leaves a problem.
    void fail();

    Account& account() { return m_account; }

private:
    LocalHttpServer m_backend;
    ScopedEnvironment m_environment;
    BrowserCatcher m_browser;
    MemorySecretStore m_secrets;
    QByteArray m_user;
    Account m_account{m_secrets};
};

// The fake Herdr program on PATH listing `count` agents of session "default" (six kinds of titles,
// providers and states in turn).
class HerdrAgents final {
public:
    [[nodiscard]] static QJsonArray list(int count);
    // Hub services that find no agents outside Herdr.
    [[nodiscard]] static HerdrClient::Services services();
    // Connects `hub` and waits until it lists `count` agents.
    void connect(HerdrClient& hub, int count);
    // The next pass lists `count` agents.
    void setScenario(int count);

    HerdrTestKit::HerdrOnPath onPath;
};
