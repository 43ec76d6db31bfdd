/*
 * Signs a user in through the browser with a PKCE code, restores a session from the stored refresh
 * token, and signs out. signIn() starts the local listener and opens the authorize page; the
 * redirect reaches completeSignIn(), which hands its code to exchange(), as restore() does with
 * the refresh token. exchange() stores the new refresh token, publishes the user and updates the
 * profile. m_pending is set while the browser is awaited, m_signingIn until the exchange has ended
 * too, and m_tokenWork lets a newer action make running token work stale.
 */
#include "services/Account.h"

#include "BuildConfig.h"
#include "hub/HubTask.h"
#include "platform/Clock.h"
#include "platform/JsonWriter.h"
#include "platform/KeychainSecretStore.h"
#include "platform/SecureRandom.h"
#include "platform/UrlOpener.h"
#include "services/AccountTokens.h"
#include "services/Analytics.h"
#include "services/AuthCallback.h"
#include "services/AuthCallbackServer.h"
#include "services/Backend.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>

namespace {

enum FailureCode { transport = 1, rejected, unreadable };

constexpr qsizetype kVerifierBytes = 32;

// Coroutine bodies use these rather than QStringLiteral: GCC 12 coroutine trap 5, see the async idiom in
// docs/architecture.md.
const QString kRefreshGrant = QStringLiteral("refresh_token");
const QString kTokenPath = QStringLiteral("/auth/v1/token?grant_type=");
const QString kProfilePath = QStringLiteral("/rest/v1/profiles?on_conflict=id");
const QString kCancelled = QStringLiteral("The sign-in was cancelled.");
const QString kRejected = QStringLiteral("The sign-in service did not accept the request.");
const QString kUnreadable = QStringLiteral("The sign-in service sent a reply that could not be read.");
const QString kCouldNotSignIn = QStringLiteral("Couldn't sign in: ");
const QString kCodeGrant = QStringLiteral("pkce");
const QString kSignedIn = QStringLiteral("signed_in");
const QString kDidNotFinish = QStringLiteral("Sign-in didn't finish. Please try again.");

Failure failure(FailureCode code, const QString& message)
{
    return Failure{QStringLiteral("Skelbrune.Account"), code, message};
}

QString sentence(QString text)
{
    if (!text.endsWith(QLatin1Char('.'))) {
        text += QLatin1Char('.');
    }
    return text;
}

QString backendSetting(const char* variable, const char* built)
{
    // A variable that is set but empty still wins over the built-in value, which leaves the
    // account unconfigured.
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable) : QString::fromUtf8(built);
}

QByteArray base64URL(const QByteArray& bytes)
{
    // Without padding, 32 bytes become 43 characters that need no escaping in a URL.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// An absent value is left out rather than sent as null.
void insertPresent(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value) {
        object.insert(key, *value);
    }
}

QJsonObject refreshBody(const QString& token) { return QJsonObject{{kRefreshGrant, token}}; }

QJsonObject codeBody(const QString& code, const QString& verifier)
{
    return QJsonObject{{QStringLiteral("auth_code"), code}, {QStringLiteral("code_verifier"), verifier}};
}

QJsonObject providerProperties(Account::Provider provider)
{
    return QJsonObject{{QStringLiteral("provider"), rawValue(provider)}};
}

QJsonObject profileBody(const Account::User& user)
{
    QJsonObject profile{
        {QStringLiteral("id"), user.id},
        {QStringLiteral("app_version"), Backend::appVersion()},
        {QStringLiteral("macos_version"), Backend::macOSVersion()},
        {QStringLiteral("last_seen_at"), platform::now().toUTC().toString(Qt::ISODate)},
    };
    // These three are optional on the user; one that is absent adds no key to the body.
    insertPresent(profile, QStringLiteral("email"), user.email);
    insertPresent(profile, QStringLiteral("full_name"), user.name);
    insertPresent(profile, QStringLiteral("provider"), user.provider);
    return profile;
}

} // namespace

struct Account::Reply {
    std::optional<int> status; // none when no HTTP response came back
    QByteArray body;
    QString error;
};

QString rawValue(Account::Provider provider)
{
    return provider == Account::Provider::apple ? QStringLiteral("apple") : QStringLiteral("google");
}

Account& Account::shared()
{
    // Lives for the whole run, like the secret store it reads.
    static Account* const account = new Account(*new platform::KeychainSecretStore);
    return *account;
}

Account::Account(platform::SecretStore& secrets, QObject* parent)
    : QObject(parent), m_secrets(secrets), m_callbacks(std::make_unique<AuthCallbackServer>()),
      m_random(platform::secureRandomBytes)
{
    connect(m_callbacks.get(), &AuthCallbackServer::received, this, [this](const QUrl& url) { completeSignIn(url); });
    // The check is held outside the account, so it goes through a QPointer and answers false once
    // the account is destroyed.
    Analytics::setSignedInCheck([self = QPointer<Account>(this)] { return self && self->m_user.has_value(); });
}

Account::~Account() = default;

QString Account::baseURL()
{
    QString url = backendSetting("SKELBRUNE_BACKEND_URL", BuildConfig::backendURL);
    while (url.endsWith(QLatin1Char('/'))) {
        url.chop(1);
    }
    return url;
}

QString Account::anonKey() { return backendSetting("SKELBRUNE_BACKEND_KEY", BuildConfig::backendKey); }

bool Account::isConfigured()
{
    if (baseURL().isEmpty() || anonKey().isEmpty()) {
        return false;
    }
    const QUrl url(baseURL(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    return url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback());
}

QString Account::codeChallenge(const QString& verifier)
{
    // Hashes the verifier's text, not the random bytes behind it, because the text is what
    // codeBody() later sends for the server to compare.
    return QString::fromLatin1(base64URL(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)));
}

QNetworkRequest Account::request(const QString& path) const
{
    QNetworkRequest request(QUrl(baseURL() + path));
    request.setRawHeader("apikey", anonKey().toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

// Posts the request and waits for its reply or the timeout. The arguments are taken by value
// because the coroutine outlives the caller's temporaries. With `tokenRequest` the reply is
// remembered, so cancelTokenWork() can abort it.
QCoro::Task<Account::Reply> Account::send(QNetworkRequest request, QByteArray body, bool tokenRequest)
{
    QNetworkReply* reply = m_network.post(request, body);
    if (tokenRequest) {
        m_tokenReply = reply;
    }
    platform::Clock& clock = platform::Clock::shared();
    // Aborting finishes the reply, which ends the wait below, so a silent server cannot hold the
    // coroutine forever.
    const auto timeout = clock.schedule(requestTimeout, reply, [reply] { reply->abort(); });
    co_await reply;
    platform::Clock::shared().cancel(timeout);
    Reply result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The attribute is missing when no HTTP response arrived; `status` then stays empty and
    // callers rely on `error`.
    if (status.isValid()) {
        result.status = status.toInt();
    }
    result.body = reply->readAll();
    result.error = reply->errorString();
    reply->deleteLater();
    co_return result;
}

void Account::cancelTokenWork()
{
    // Cancelling comes before the abort: abort() finishes the reply, and an exchange resumed by
    // that must already find its task stale.
    m_tokenWork.cancel();
    m_tokenWork = platform::TaskHandle();
    if (m_tokenReply) {
        m_tokenReply->abort();
    }
}

QCoro::Task<> Account::restore()
{
    // A sign-in under way takes precedence, since both would write the same stored token and user.
    if (!isConfigured() || m_signingIn) {
        co_return;
    }
    const HubTask task(*this, m_tokenWork);
    const auto stored = co_await m_secrets.read(QLatin1String(secretService), QLatin1String(secretAccount));
    if (task.stale() || !stored) {
        co_return;
    }
    // Stateless decoding reports a sequence cut off at the end as an error too, so damaged bytes
    // are never sent as a token.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString token = utf8.decode(*stored);
    if (utf8.hasError() || token.isEmpty()) {
        co_return;
    }
    const Status outcome = co_await exchange(task, refreshBody(token), kRefreshGrant);
    // A failed restore sets no problem text; the user simply stays signed out.
    Q_UNUSED(outcome)
}

// Trades a refresh token or a sign-in code for tokens; `grant` completes the URL and must match
// the body. It succeeds only after the user is set, and no failure path changes the current user
// or access token.
QCoro::Task<Status> Account::exchange(HubTask task, QJsonObject body, QString grant)
{
    const Reply reply = co_await send(request(kTokenPath + grant),
                                      platform::JsonWriter::write(body), true);
    // Checked before the reply is judged, so a request aborted by cancelTokenWork() counts as
    // cancelled and not as a transport error.
    if (task.stale()) {
        co_return cancelledFailure(kCancelled);
    }
    if (!reply.status) {
        co_return failure(transport, sentence(reply.error));
    }
    if (*reply.status != 200) {
        // Only a rejected refresh token is forgotten; a server fault or a rate limit may pass.
        if (grant == kRefreshGrant && (*reply.status == 400 || *reply.status == 401)) {
            // The grant is tested because a 400 for a sign-in code says nothing about the stored
            // refresh token, which is then kept.
            const Status removed = co_await m_secrets.remove(QLatin1String(secretService), QLatin1String(secretAccount));
            Q_UNUSED(removed)
        }
        co_return failure(rejected, kRejected);
    }
    const AccountTokens tokens = AccountTokens::read(reply.body);
    // A 200 is not yet success: the body may be unreadable or carry a rejection, and each gets its
    // own message.
    if (tokens.reading == AccountTokens::Reading::unreadable) {
        co_return failure(unreadable, kUnreadable);
    }
    if (tokens.reading == AccountTokens::Reading::rejected) {
        co_return failure(rejected, kRejected);
    }

    const Status saved = co_await m_secrets.save(QLatin1String(secretService), QLatin1String(secretAccount),
                                                 tokens.refreshToken.toUtf8());
    Q_UNUSED(saved) // a token that cannot be stored only means the next launch starts signed out
    if (task.stale()) {
        co_return cancelledFailure(kCancelled);
    }
    // Both the token and the user have to be set before touchProfile(), which returns at once if
    // either is missing.
    m_accessToken = tokens.accessToken;
    const User& signedIn = tokens.user;
    setUser(signedIn);
    Analytics::identify(signedIn.id, signedIn.provider, m_agentCount ? m_agentCount() : 0);
    // Awaited, so a sign-in counts as running until the profile request ends, but its result does
    // not affect the outcome.
    co_await touchProfile();
    co_return Done{};
}

QCoro::Task<> Account::touchProfile()
{
    if (!m_user || !m_accessToken) {
        co_return;
    }
    const QJsonObject profile = profileBody(*m_user);
    QNetworkRequest profileRequest = request(QString::fromUtf8("/rest/v1/profiles?on_conflict=id"));
    profileRequest.setRawHeader("Authorization", "Bearer " + m_accessToken->toUtf8());
    // Turns the insert into an update when a row with this id exists, and asks for no row in the
    // reply.
    profileRequest.setRawHeader("Prefer", "resolution=merge-duplicates,return=minimal");
    // Passing false keeps this reply out of m_tokenReply, so cancelTokenWork() does not abort it.
    const Reply ignored = co_await send(profileRequest, platform::JsonWriter::write(profile), false);
    Q_UNUSED(ignored)
}

void Account::signIn(Provider provider)
{
    // Signing in without a pending entry means a code is already being exchanged; a second sign-in
    // is refused until that ends.
    if (!isConfigured() || (m_signingIn && !m_pending)) {
        return;
    }
    // The browser has no way to tell that the user gave up: a new sign-in replaces the waiting one.
    if (m_pending) {
        dropPending();
        setSigningIn(std::nullopt);
    }
    setProblem(std::nullopt);
    const auto random = m_random ? m_random(kVerifierBytes) : std::nullopt;
    // A short result is refused like a missing one, so no verifier is built from fewer than 32
    // bytes.
    if (!random || random->size() != kVerifierBytes) {
        setProblem(QStringLiteral("Couldn't sign in: The system could not provide secure random numbers."));
        return;
    }
    const QString verifier = QString::fromLatin1(base64URL(*random));
    cancelTokenWork(); // a restore still running would overwrite this sign-in

    // The listener has to be up before the browser opens, because the redirect comes back to it.
    const Status listening = m_callbacks->listen();
    if (!listening) {
        setProblem(QStringLiteral("Couldn't sign in: ") + listening.error());
        return;
    }
    QUrl authorize(baseURL() + QStringLiteral("/auth/v1/authorize"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("provider"), rawValue(provider));
    query.addQueryItem(QStringLiteral("redirect_to"), QLatin1String(AuthCallback::redirectURL));
    // Only the challenge goes through the browser; the verifier waits in m_pending until the code
    // is exchanged.
    query.addQueryItem(QStringLiteral("code_challenge"), codeChallenge(verifier));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    authorize.setQuery(query);

    const auto expiry = platform::Clock::shared().schedule(signInLimit, this, [this] {
        // m_pending is still set here, since dropPending() is what resets it and that cancels this
        // timer. The id is cleared first because the timer has already fired.
        m_pending->expiry = 0;
        dropPending();
        setSigningIn(std::nullopt);
        setProblem(kDidNotFinish);
    });
    // Stored before the browser opens, as completeSignIn() ignores a callback that finds nothing
    // pending.
    m_pending = PendingSignIn{verifier, provider, expiry};
    setSigningIn(provider);
    if (!platform::openUrl(authorize)) {
        dropPending();
        setSigningIn(std::nullopt);
        setProblem(QStringLiteral("Couldn't sign in: ") + platform::openUrlFailure());
    }
}

QCoro::Task<> Account::completeSignIn(QUrl callback)
{
    if (!m_pending) {
        co_return;
    }
    // Copied because dropPending() destroys the original. Dropping it now also stops the expiry
    // timer and closes the listener, so a repeated callback is ignored, while m_signingIn stays
    // set for the exchange.
    const PendingSignIn pending = *m_pending;
    dropPending();

    const QStringList codes = QUrlQuery(callback).allQueryItemValues(QString::fromUtf8("code"), QUrl::FullyDecoded);
    // A redirect without a code, or with an empty one, ends the sign-in as unfinished. If several
    // are given, the first counts.
    if (codes.isEmpty() || codes.first().isEmpty()) {
        setSigningIn(std::nullopt);
        setProblem(kDidNotFinish);
        co_return;
    }
    const HubTask task(*this, m_tokenWork);
    const Status outcome = co_await exchange(task, codeBody(codes.first(), pending.verifier), kCodeGrant);
    // Dropped work still ends the sign-in it started.
    if (!task.existingOwner<Account>()) {
        // The account was destroyed during the wait, so no member may be touched.
        co_return;
    }
    // A cancelled exchange, for example after signOut(), shows no problem but still clears the
    // signing-in state below.
    if (!outcome && outcome.failure().kind != FailureKind::cancelled) {
        setProblem(QString::fromUtf8("Couldn't sign in: ") + outcome.error());
    }
    setSigningIn(std::nullopt);
    if (outcome) {
        Analytics::capture(kSignedIn, providerProperties(pending.provider));
    }
}

void Account::cancelSignIn()
{
    // Works only while the browser is awaited; once the code has arrived, the exchange runs on.
    if (!m_pending) {
        return;
    }
    dropPending();
    setSigningIn(std::nullopt);
}

// Ends the wait for the browser and nothing more: m_signingIn is left to the caller, because
// completeSignIn() needs it to stay set.
void Account::dropPending()
{
    if (!m_pending) {
        return;
    }
    platform::Clock::shared().cancel(m_pending->expiry);
    m_pending.reset();
    m_callbacks->close();
}

void Account::signOut()
{
    cancelTokenWork(); // a restore finishing later would sign the user in again
    // The server is told without waiting for its answer; the local sign-out below goes ahead even
    // if the request fails.
    if (m_accessToken) {
        QNetworkRequest logout = request(QStringLiteral("/auth/v1/logout"));
        logout.setRawHeader("Authorization", "Bearer " + m_accessToken->toUtf8());
        QNetworkReply* reply = m_network.post(logout, QByteArray());
        const auto timeout = platform::Clock::shared().schedule(requestTimeout, reply, [reply] { reply->abort(); });
        // A timeout also ends here, since abort() emits finished, so the reply is deleted either
        // way.
        connect(reply, &QNetworkReply::finished, reply, [reply, timeout] {
            platform::Clock::shared().cancel(timeout);
            reply->deleteLater();
        });
    }
    auto removal = m_secrets.remove(QLatin1String(secretService), QLatin1String(secretAccount));
    Q_UNUSED(removal) // completes on its own
    m_accessToken.reset();
    setUser(std::nullopt);
    Analytics::capture(QStringLiteral("signed_out"));
    Analytics::reset();
}

void Account::setSigningIn(std::optional<Provider> provider)
{
    // Like the two setters below, signals only a real change, so callers may set the same value
    // repeatedly.
    if (m_signingIn != provider) {
        m_signingIn = provider;
        emit signingInChanged();
    }
}

void Account::setProblem(std::optional<QString> problem)
{
    if (m_problem != problem) {
        m_problem = std::move(problem);
        emit problemChanged();
    }
}

void Account::setUser(std::optional<User> user)
{
    // A renewed session that yields an equal user emits nothing.
    if (m_user != user) {
        m_user = std::move(user);
        emit userChanged();
    }
}
