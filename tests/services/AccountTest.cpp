/*
 * Drives the account through sign-in, restore and sign-out against two local HTTP servers that
 * stand for the backend and the analytics service. A sign-in opens an authorize page, which the
 * fixture catches instead of a browser; the test then hands back a callback address, and the
 * account trades its code for tokens, stores the refresh token and writes a profile. Restore
 * starts from the stored refresh token instead. The tests read the results from the account, the
 * in-memory secret store and the recorded requests, and must keep the event loop turning while
 * replies travel.
 */
#include "services/Account.h"
#include "services/Analytics.h"
#include "services/AuthCallback.h"
#include "services/Backend.h"
#include "support/LocalHttpServer.h"
#include "support/ManualClock.h"
#include "support/MemorySecretStore.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The waits return as soon as their condition holds, so this long limit costs time only when a
// test is about to fail.
constexpr int kGenerousWaitMs = 60000;
// The key of the refresh token in the secret store. Tests seed it to prepare a restore and read it
// to see which token was kept.
const QPair<QString, QString> kItem{"Skelbrune", "supabase.refresh"};

// Catches the pages the code opens in the browser.
class BrowserCatcher final : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name at run time, so the string has to match a slot that takes a
    // QUrl. Renaming the slot alone would still compile, but no page would be caught.
    BrowserCatcher() { QDesktopServices::setUrlHandler("http", this, "open"); }
    ~BrowserCatcher() override { QDesktopServices::unsetUrlHandler("http"); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Builds a token reply by joining text. The two tokens are placed inside quotes without escaping,
// while the user is inserted as it stands and must already be a JSON value.
QByteArray tokens(const QByteArray& access, const QByteArray& refresh, const QByteArray& user)
{
    return R"({"access_token":")" + access + R"(","refresh_token":")" + refresh + R"(","user":)" + user + "}";
}

const QByteArray kUser =
    R"({"id":"user-1","email":"ada@example.com","user_metadata":{"full_name":"Ada L"},"app_metadata":{"provider":"google"}})";

class AccountTest : public testing::Test {
protected:
    // Runs after the members are built, so the account already exists when the variables are set
    // and has to read them when it is used. Tests rely on this when they change a variable
    // halfway. Setting all four again before each test also undoes such changes for the next one
    // in this fixture.
    void SetUp() override
    {
        qputenv("SKELBRUNE_BACKEND_URL", backend.url().toString().toUtf8());
        qputenv("SKELBRUNE_BACKEND_KEY", "anon-key");
        qputenv("SKELBRUNE_ANALYTICS_URL", analytics.url().toString().toUtf8());
        qputenv("SKELBRUNE_ANALYTICS_KEY", "phc_key");
        backend.setHandler([this](const LocalHttpServer::Request& request) { return answer(request); });
        Analytics::reset(); // an earlier test's user is no longer identified
        // The count comes back as the agents property of the identify event, where the browser
        // sign-in test looks for 3.
        account.setAgentCount([] { return 3; });
    }

    // Plays the backend. The two token grants differ only in their query, so the whole target is
    // compared; profiles match by prefix because their query varies freely. The replies are read
    // from the members at request time, which lets a test swap them between sign-ins.
    LocalHttpServer::Response answer(const LocalHttpServer::Request& request)
    {
        if (request.target == "/auth/v1/token?grant_type=pkce") {
            return codeReply;
        }
        if (request.target == "/auth/v1/token?grant_type=refresh_token") {
            return refreshReply;
        }
        if (request.target.startsWith("/rest/v1/profiles")) {
            return {201, {}, "application/json"};
        }
        // Any other target, such as the logout call, gets an empty success.
        return {204, {}, "application/json"};
    }

    // Keeps the order of arrival, so the first element is the earliest matching request.
    [[nodiscard]] QList<LocalHttpServer::Request> requestsTo(const QByteArray& prefix) const
    {
        QList<LocalHttpServer::Request> found;
        for (const auto& request : backend.requests()) {
            if (request.target.startsWith(prefix)) {
                found.append(request);
            }
        }
        return found;
    }

    // Every analytics event recorded so far, sent as one batch.
    QJsonArray events()
    {
        // The count is taken before the flush so that the wait ends on the new batch and not on
        // one sent earlier. On a time-out the caller gets an empty array, which then fails its own
        // checks.
        const qsizetype before = analytics.requests().size();
        Analytics::flush();
        if (!analytics.waitForRequests(before + 1, kGenerousWaitMs)) {
            return {};
        }
        return QJsonDocument::fromJson(analytics.requests().last().body).object().value("batch").toArray();
    }

    static QStringList names(const QJsonArray& events)
    {
        QStringList names;
        for (const QJsonValue& event : events) {
            names << event["event"].toString();
        }
        return names;
    }

    // Starts a browser sign-in and answers it with `callback`; returns the authorize page.
    QUrl signInWith(Account::Provider provider, const QString& callback)
    {
        // The sign-in has to start first, because it opens the socket that the forwarded callback
        // needs. Exactly one caught page is expected, so a test that signs in repeatedly must
        // clear the list between calls.
        account.signIn(provider);
        EXPECT_EQ(browser.opened.size(), 1);
        EXPECT_TRUE(AuthCallback::forward(QUrl(callback)).ok());
        // The code exchange runs in the event loop, which this wait keeps turning until no
        // provider is being signed in.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !account.signingIn(); }, kGenerousWaitMs));
        return browser.opened.value(0);
    }

    void signInRestored()
    {
        secrets.secrets.insert(kItem, "refresh-0");
        QCoro::waitFor(account.restore());
        // A failed assertion here returns from this helper only; the calling test carries on.
        ASSERT_TRUE(account.user().has_value());
    }

    // Members are destroyed in reverse order, so the account goes first, while the clock, the
    // servers and the secret store it writes to still exist. Keep it below them.
    ManualClock clock;
    LocalHttpServer backend;
    LocalHttpServer analytics;
    BrowserCatcher browser;
    MemorySecretStore secrets;
    Account account{secrets};
    // The two replies carry different tokens, so the stored value shows which path ran last:
    // refresh-1 after a code exchange, refresh-2 after a restore.
    LocalHttpServer::Response codeReply{200, tokens("access-1", "refresh-1", kUser), "application/json"};
    LocalHttpServer::Response refreshReply{200, tokens("access-2", "refresh-2", kUser), "application/json"};
};

} // namespace

TEST(AccountConfiguration, needsAKeyAndAnAddressThatKeepsTokensPrivate)
{
    // Plain http is accepted for the loopback hosts only, since tokens sent elsewhere would cross
    // the network unencrypted. An empty key, an empty address or text that is no address also
    // counts as not configured.
    const struct {
        const char* url;
        const char* key;
        bool configured;
    } cases[] = {
        {"https://auth.example.com", "key", true},  {"https://auth.example.com/", "key", true},
        {"http://127.0.0.1:8080", "key", true},      {"http://localhost:8080", "key", true},
        {"http://auth.example.com", "key", false},   {"https://auth.example.com", "", false},
        {"", "key", false},                          {"not a url", "key", false},
    };
    for (const auto& c : cases) {
        qputenv("SKELBRUNE_BACKEND_URL", c.url);
        qputenv("SKELBRUNE_BACKEND_KEY", c.key);
        EXPECT_EQ(Account::isConfigured(), c.configured) << c.url;
    }
    // Every trailing slash is dropped, not just one, so that paths starting with a slash can be
    // appended.
    qputenv("SKELBRUNE_BACKEND_URL", "https://auth.example.com//");
    EXPECT_EQ(Account::baseURL(), "https://auth.example.com");
}

TEST_F(AccountTest, unconfiguredRestoreAndSignInDoNothing)
{
    // An empty key is enough to switch the account off. The stored token is there to show that
    // restore does not even try to use it.
    qputenv("SKELBRUNE_BACKEND_KEY", "");
    secrets.secrets.insert(kItem, "refresh-0");
    QCoro::waitFor(account.restore());
    account.signIn(Account::Provider::apple);
    EXPECT_FALSE(account.signingIn().has_value());
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(AccountTest, signInWithoutABrowserSaysSoAndEndsAtOnce)
{
    // A handler that names a method it lacks: nothing opens the page, as on a desktop without a browser.
    QObject nobody;
    // Qt keeps one handler for each scheme, so this one takes the place of the fixture's catcher.
    QDesktopServices::setUrlHandler("http", &nobody, "missing");
    account.signIn(Account::Provider::apple);
    // No event loop runs between the call and this check: the failure has to be reported before
    // signIn returns.
    EXPECT_FALSE(account.signingIn().has_value());
    EXPECT_EQ(account.problem(), "Couldn't sign in: No web browser could be opened.");
}

// A sign-in whose callback socket cannot be set up ends at once and says why, in a whole sentence.
TEST_F(AccountTest, aCallbackThatCannotListenEndsTheSignInWithASentence)
{
    // A Unix socket address holds about a hundred bytes of path, so a folder name of 120
    // characters is too long by itself. The second case fails earlier, when the folder for the
    // socket cannot be made.
    const struct {
        const char* name;
        QString dataHome;
        std::function<void(const QString&)> arrange;
        QString reason;
    } cases[] = {
        {"the socket path is too long", TestEnvironment::path(QString(120, 'd')), [](const QString&) {},
         "the socket path is too long"},
        {"a file where the data folder goes", TestEnvironment::path("data"),
         [](const QString& home) { TestEnvironment::writeFile(home + "/Skelbrune", "x"); }, "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment folders;
        folders.set("XDG_DATA_HOME", c.dataHome);
        // Runs after the path is chosen and before the sign-in; in the second case it puts a plain
        // file where the app's folder has to go.
        c.arrange(c.dataHome);
        account.signIn(Account::Provider::apple);
        EXPECT_FALSE(account.signingIn().has_value());
        EXPECT_EQ(account.problem(), "Couldn't sign in: The sign-in callback could not be set up: " + c.reason + ".");
        // The socket comes before the page: without it no answer could arrive, so the browser must
        // stay closed.
        EXPECT_TRUE(browser.opened.isEmpty());
    }
}

// The challenge is the SHA-256 of the verifier in URL-safe base64 without padding, so 32 bytes
// become 43 characters.
TEST(AccountPKCE, challengeIsTheUrlSafeDigestOfTheVerifier)
{
    // The example of the PKCE standard.
    EXPECT_EQ(Account::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST_F(AccountTest, browserSignInExchangesTheCodeAndWritesTheProfile)
{
    const QUrl authorize = signInWith(Account::Provider::google, "skelbrune://auth-callback?code=abc");

    // The authorize page carries the challenge of the verifier sent with the code.
    EXPECT_EQ(authorize.path(), "/auth/v1/authorize");
    // Full decoding turns the escaped redirect address back into plain text for the comparison
    // below.
    const auto items = QUrlQuery(authorize).queryItems(QUrl::FullyDecoded);
    // Asserted rather than expected, because the lines below index four items.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], qMakePair(QString("provider"), QString("google")));
    EXPECT_EQ(items[1], qMakePair(QString("redirect_to"), QString("skelbrune://auth-callback")));
    EXPECT_EQ(items[2].first, "code_challenge");
    EXPECT_EQ(items[3], qMakePair(QString("code_challenge_method"), QString("s256")));

    const auto exchanges = requestsTo("/auth/v1/token");
    ASSERT_EQ(exchanges.size(), 1);
    EXPECT_EQ(exchanges[0].method, "POST");
    EXPECT_EQ(exchanges[0].target, "/auth/v1/token?grant_type=pkce");
    EXPECT_EQ(exchanges[0].header("apikey"), "anon-key");
    EXPECT_EQ(exchanges[0].header("content-type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(exchanges[0].body).object();
    // QJsonObject returns its keys sorted, so this list has to be in alphabetical order.
    EXPECT_EQ(body.keys(), QStringList({"auth_code", "code_verifier"}));
    EXPECT_EQ(body["auth_code"].toString(), "abc");
    const QString verifier = body["code_verifier"].toString();
    // Unpadded base64 of 32 bytes gives 43 characters, all from the URL-safe alphabet.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(verifier).hasMatch()) << verifier.toStdString();
    // Ties both halves together: the challenge shown to the browser must derive from the verifier
    // posted later, or the service would refuse the code.
    EXPECT_EQ(items[2].second, Account::codeChallenge(verifier));

    EXPECT_EQ(account.user(), (Account::User{"user-1", "ada@example.com", "Ada L", "google"}));
    EXPECT_FALSE(account.problem().has_value());
    EXPECT_EQ(secrets.secrets.value(kItem), "refresh-1");

    const auto profiles = requestsTo("/rest/v1/profiles");
    ASSERT_EQ(profiles.size(), 1);
    // The conflict column and the merge preference below make this an insert or update, so signing
    // in again refreshes the same row instead of failing on a duplicate id.
    EXPECT_EQ(profiles[0].target, "/rest/v1/profiles?on_conflict=id");
    EXPECT_EQ(profiles[0].header("authorization"), "Bearer access-1");
    EXPECT_EQ(profiles[0].header("prefer"), "resolution=merge-duplicates,return=minimal");
    // Comparing the whole object also rules out extra fields. The exact last_seen_at works because
    // the test never advances the manual clock.
    EXPECT_EQ(QJsonDocument::fromJson(profiles[0].body).object(),
              (QJsonObject{{"id", "user-1"},
                           {"email", "ada@example.com"},
                           {"full_name", "Ada L"},
                           {"provider", "google"},
                           {"app_version", Backend::appVersion()},
                           {"macos_version", Backend::macOSVersion()},
                           {"last_seen_at", "2026-12-14T09:00:00Z"}}));

    const QJsonArray recorded = events();
    // The order matters: identify comes first, so the sign-in event is already filed under the
    // user's id.
    EXPECT_EQ(names(recorded), QStringList({"$identify", "signed_in"}));
    EXPECT_EQ(recorded[0]["properties"]["$set"]["agents"].toInt(), 3);
    EXPECT_EQ(recorded[1]["properties"]["provider"].toString(), "google");
    EXPECT_EQ(recorded[1]["properties"]["signed_in"].toBool(), true);
    EXPECT_EQ(recorded[1]["distinct_id"].toString(), "user-1");
}

TEST_F(AccountTest, theDesktopsCallbackLaunchHandsTheCodeToTheRunningCopy)
{
    // Starts the real app as a second process with the callback as its argument, as the desktop
    // would. Its exit code tells whether a waiting sign-in took the callback: 0 if so, 1 if not.
    const auto launch = [](const QString& callback) {
        QProcess app;
        app.start(TestEnvironment::appPath(), {callback});
        // The running copy answers from this event loop: keep it turning while the launch waits.
        EXPECT_TRUE(QTest::qWaitFor([&] { return app.state() == QProcess::NotRunning; }, kGenerousWaitMs));
        return app.exitCode();
    };
    EXPECT_EQ(launch("skelbrune://auth-callback?code=abc"), 1); // nobody is waiting

    account.signIn(Account::Provider::apple);
    EXPECT_EQ(launch("skelbrune://auth-callback?code=abc"), 0);
    // The launch ends once the callback is handed over, while the exchange with the backend may
    // still be running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account.signingIn(); }, kGenerousWaitMs));
    EXPECT_EQ(account.user()->id, "user-1");
    EXPECT_EQ(QJsonDocument::fromJson(requestsTo("/auth/v1/token").value(0).body)["auth_code"].toString(), "abc");
}

TEST_F(AccountTest, aNewSignInReplacesOneWaitingForTheBrowser)
{
    account.signIn(Account::Provider::apple);
    ASSERT_EQ(account.signingIn(), Account::Provider::apple);
    account.signIn(Account::Provider::google);
    EXPECT_EQ(account.signingIn(), Account::Provider::google) << "an abandoned browser page never blocks the next";
    // The first page stays in the list, so the replacement is at index 1.
    ASSERT_EQ(browser.opened.size(), 2);
    EXPECT_EQ(QUrlQuery(browser.opened[1]).queryItemValue("provider"), "google");

    // The callback completes the second, with its own verifier.
    ASSERT_TRUE(AuthCallback::forward(QUrl("skelbrune://auth-callback?code=abc")).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account.signingIn(); }, kGenerousWaitMs));
    // If the verifier of the abandoned attempt were still in use, its digest would not match the
    // challenge on the second page.
    const QString verifier = QJsonDocument::fromJson(requestsTo("/auth/v1/token").value(0).body)["code_verifier"].toString();
    EXPECT_EQ(QUrlQuery(browser.opened[1]).queryItemValue("code_challenge"), Account::codeChallenge(verifier));
    EXPECT_EQ(account.user()->id, "user-1");
}

TEST_F(AccountTest, anAbandonedSignInEndsAfterTenMinutes)
{
    account.signIn(Account::Provider::apple);
    // Checks both sides of the limit: one millisecond short of it the sign-in still waits, and the
    // next millisecond ends it.
    clock.advance(Account::signInLimit - std::chrono::milliseconds(1));
    EXPECT_EQ(account.signingIn(), Account::Provider::apple);
    EXPECT_FALSE(account.problem().has_value());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(account.signingIn().has_value());
    EXPECT_EQ(account.problem(), "Sign-in didn't finish. Please try again.");
    EXPECT_FALSE(AuthCallback::forward(QUrl("skelbrune://auth-callback?code=late")).ok()) << "no longer listening";

    // A cancelled sign-in leaves no time-out behind.
    account.signIn(Account::Provider::google);
    account.cancelSignIn();
    // A timer left over from the cancelled attempt would fire here and set the problem text. The
    // empty problem also shows that the message of the first attempt was cleared.
    clock.advance(Account::signInLimit);
    EXPECT_FALSE(account.signingIn().has_value());
    EXPECT_FALSE(account.problem().has_value());
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(AccountTest, callbacksWithoutACodeDoNotFinish)
{
    // An empty code, a refusal from the provider and a bare address are treated alike, and none of
    // them reaches the backend.
    for (const char* callback : {"skelbrune://auth-callback?code=", "skelbrune://auth-callback?error=access_denied",
                                 "skelbrune://auth-callback"}) {
        account.signIn(Account::Provider::apple);
        // Calls the completion directly, without the socket, so the test can await its task.
        QCoro::waitFor(account.completeSignIn(QUrl(callback)));
        EXPECT_FALSE(account.signingIn().has_value());
        EXPECT_EQ(account.problem(), "Sign-in didn't finish. Please try again.") << callback;
    }
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_FALSE(account.user().has_value());
}

TEST_F(AccountTest, aFailedCodeExchangeSaysWhyAndRecordsNoSignIn)
{
    // Only status 200 counts: the first reply has complete tokens but comes with 201. The second
    // lacks a refresh token, and the third is not JSON, which gives a different sentence.
    const struct {
        LocalHttpServer::Response reply;
        const char* problem;
    } cases[] = {
        {{201, tokens("a", "r", kUser), "application/json"},
         "Couldn't sign in: The sign-in service did not accept the request."},
        {{200, R"({"access_token":"a","user":{"id":"u"}})", "application/json"},
         "Couldn't sign in: The sign-in service did not accept the request."},
        {{200, "<html>", "text/html"}, "Couldn't sign in: The sign-in service sent a reply that could not be read."},
    };
    // The restore leaves refresh-2 in the store. Each failed exchange below has to leave both that
    // token and the signed-in user alone.
    signInRestored(); // a user is already signed in
    for (const auto& c : cases) {
        codeReply = c.reply;
        // signInWith expects a single caught page, so the one from the previous pass has to go.
        browser.opened.clear();
        signInWith(Account::Provider::apple, "skelbrune://auth-callback?code=abc");
        EXPECT_EQ(account.problem(), c.problem);
        EXPECT_EQ(secrets.secrets.value(kItem), "refresh-2");
    }
    EXPECT_EQ(account.user()->id, "user-1");
    EXPECT_FALSE(names(events()).contains("signed_in"));
}

TEST_F(AccountTest, restoreSignsTheStoredUserInAgain)
{
    // Covers missing and mistyped fields. A name is used when full_name is absent, as with Cy, but
    // not when full_name is present as null, as with Bo. A numeric email and an array for
    // app_metadata count as absent. An empty profile skips the body check for that case.
    const struct {
        QByteArray user;
        Account::User expected;
        QJsonObject profile;
    } cases[] = {
        {kUser, {"user-1", "ada@example.com", "Ada L", "google"}, {}},
        {R"({"id":"u2","user_metadata":{"full_name":null,"name":"Bo"}})", {"u2", std::nullopt, std::nullopt, std::nullopt},
         QJsonObject{{"id", "u2"}}},
        {R"({"id":"u3","email":7,"user_metadata":{"name":"Cy"},"app_metadata":[1]})", {"u3", std::nullopt, "Cy", std::nullopt},
         QJsonObject{{"id", "u3"}, {"full_name", "Cy"}}},
    };
    for (const auto& c : cases) {
        // The previous pass replaced the token with refresh-2, so it is seeded again.
        secrets.secrets.insert(kItem, "refresh-0");
        refreshReply = {200, tokens("access-2", "refresh-2", c.user), "application/json"};
        // Marks where this pass begins, so that mid() below leaves out the requests of earlier
        // passes.
        const qsizetype before = backend.requests().size();
        QCoro::waitFor(account.restore());
        EXPECT_EQ(account.user(), c.expected);
        EXPECT_EQ(secrets.secrets.value(kItem), "refresh-2");
        const auto sent = backend.requests().mid(before);
        // Both the token request and the profile write must have arrived by the time restore
        // finishes.
        ASSERT_EQ(sent.size(), 2);
        EXPECT_EQ(sent[0].target, "/auth/v1/token?grant_type=refresh_token");
        EXPECT_EQ(QJsonDocument::fromJson(sent[0].body).object(), (QJsonObject{{"refresh_token", "refresh-0"}}));
        if (!c.profile.isEmpty()) {
            // The fields common to all profiles are checked and taken out, so what remains must
            // equal the expected object exactly. Unknown values therefore have to be left out, not
            // sent as null.
            QJsonObject profile = QJsonDocument::fromJson(sent[1].body).object();
            EXPECT_EQ(profile.take("app_version").toString(), Backend::appVersion());
            EXPECT_EQ(profile.take("macos_version").toString(), Backend::macOSVersion());
            EXPECT_EQ(profile.take("last_seen_at").toString(), "2026-12-14T09:00:00Z");
            EXPECT_EQ(profile, c.profile);
        }
    }
    EXPECT_FALSE(account.signingIn().has_value());
    EXPECT_FALSE(account.problem().has_value());
}

TEST_F(AccountTest, onlyARejectedRefreshForgetsTheStoredToken)
{
    // Only the 400 and 401 replies say that the token itself is no good. Server errors, rate
    // limiting and unusable 200 replies say nothing about it, so forgetting it then would sign the
    // user out over a passing fault.
    const struct {
        int status;
        QByteArray body;
        bool kept;
    } cases[] = {
        {401, R"({"error":"invalid_grant"})", false},
        {400, R"({"error":"invalid_grant"})", false},
        {500, {}, true},
        {503, {}, true},
        {429, {}, true},
        {200, R"({"access_token":"a","user":{"id":"u"}})", true},
        {200, "not json", true},
    };
    for (const auto& c : cases) {
        secrets.secrets.insert(kItem, "refresh-0");
        refreshReply = {c.status, c.body, "application/json"};
        QCoro::waitFor(account.restore());
        EXPECT_FALSE(account.user().has_value()) << c.status;
        EXPECT_EQ(secrets.secrets.contains(kItem), c.kept) << c.status << " " << c.body.toStdString();
    }

    // No server at all: a network failure keeps it too.
    qputenv("SKELBRUNE_BACKEND_URL", "http://127.0.0.1:1");
    secrets.secrets.insert(kItem, "refresh-0");
    QCoro::waitFor(account.restore());
    EXPECT_EQ(secrets.secrets.value(kItem), "refresh-0");
    EXPECT_FALSE(account.user().has_value());
}

TEST_F(AccountTest, aSignInCancelsARestoreThatIsStillRunning)
{
    secrets.secrets.insert(kItem, "refresh-0");
    // The server still records requests but holds back its replies, which keeps the restore in
    // flight.
    backend.setAnswering(false);
    auto restoring = account.restore();
    ASSERT_TRUE(backend.waitForRequests(1, kGenerousWaitMs));

    account.signIn(Account::Provider::apple);
    // The cancelled restore must still finish its task, or whoever awaits it would hang.
    ASSERT_TRUE(QTest::qWaitFor([&] { return restoring.isReady(); }, kGenerousWaitMs));
    EXPECT_FALSE(account.user().has_value());
    // The end of the old restore must not clear the state of the sign-in that replaced it.
    EXPECT_EQ(account.signingIn(), Account::Provider::apple);

    backend.setAnswering(true);
    QCoro::waitFor(account.completeSignIn(QUrl("skelbrune://auth-callback?code=abc")));
    EXPECT_EQ(account.user()->id, "user-1");
    // This token comes from the code exchange; a restore that had gone through would have left
    // refresh-2.
    EXPECT_EQ(secrets.secrets.value(kItem), "refresh-1");
}

TEST_F(AccountTest, signOutTellsTheBackendAndForgetsEverything)
{
    signInWith(Account::Provider::google, "skelbrune://auth-callback?code=abc");
    ASSERT_TRUE(account.user().has_value());
    account.signOut();
    EXPECT_FALSE(account.user().has_value());
    EXPECT_FALSE(secrets.secrets.contains(kItem));
    // The local state is gone when signOut returns, but the logout request is sent in the
    // background and needs the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requestsTo("/auth/v1/logout").isEmpty(); }, kGenerousWaitMs));
    const auto logout = requestsTo("/auth/v1/logout").first();
    EXPECT_EQ(logout.method, "POST");
    // The access token has to be kept for this request although the account has already dropped
    // its user.
    EXPECT_EQ(logout.header("authorization"), "Bearer access-1");
    EXPECT_EQ(logout.header("apikey"), "anon-key");

    // Recorded after the sign-out to show that later events no longer belong to the user, while
    // the signed_out event itself still does.
    Analytics::capture("later");
    const QJsonArray recorded = events();
    ASSERT_EQ(names(recorded), QStringList({"$identify", "signed_in", "signed_out", "later"}));
    EXPECT_EQ(recorded[2]["distinct_id"].toString(), "user-1");
    EXPECT_FALSE(recorded[2]["properties"]["signed_in"].toBool());
    EXPECT_NE(recorded[3]["distinct_id"].toString(), "user-1");
}

// With no access token in memory there is nothing to revoke at the backend, so only the stored
// token is removed and the event recorded.
TEST_F(AccountTest, signOutWithoutATokenStillForgetsTheStoredOne)
{
    secrets.secrets.insert(kItem, "refresh-0");
    account.signOut();
    EXPECT_FALSE(secrets.secrets.contains(kItem));
    EXPECT_EQ(names(events()), QStringList({"signed_out"}));
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(AccountTest, signInFailsWhenTheSystemHasNoSecureRandomness)
{
    // A source that returns nothing stands for a failing system generator. The sign-in has to stop
    // before the page opens, since a verifier from a weaker source could be guessed.
    account.setRandomSource([](qsizetype) { return std::nullopt; });
    account.signIn(Account::Provider::google);
    EXPECT_FALSE(account.signingIn().has_value());
    EXPECT_EQ(account.problem(), "Couldn't sign in: The system could not provide secure random numbers.");
    EXPECT_TRUE(browser.opened.isEmpty());
}

#include "AccountTest.moc"
