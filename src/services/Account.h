#pragma once

#include "platform/Clock.h"
#include "platform/SecretStore.h"
#include "platform/TaskHandle.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AuthCallbackServer;
class HubTask;
class QNetworkReply;
class QNetworkRequest;

// The optional account on the hosted backend: browser sign-in with a PKCE code, the refresh token in the
// user's secret store, a fresh sign-in from it at launch, sign-out, and the profile row. Main thread only.
class Account final : public QObject {
    Q_OBJECT
public:
    enum class Provider { apple, google };

    struct User {
        QString id;
        std::optional<QString> email;
        std::optional<QString> name;
        std::optional<QString> provider; // as the backend's app metadata reports it

        bool operator==(const User&) const = default;
    };

    // The secret store item that holds the refresh token.
    static constexpr const char* secretService = "Skelbrune";
    static constexpr const char* secretAccount = "supabase.refresh";

    static constexpr std::chrono::seconds requestTimeout{60};
    // A browser sign-in that brings no callback within this time has been abandoned.
    static constexpr std::chrono::minutes signInLimit{10};

    // The one account of the app, on the desktop's secret store.
    [[nodiscard]] static Account& shared();

    explicit Account(platform::SecretStore& secrets, QObject* parent = nullptr);
    ~Account() override;

    // SKELBRUNE_BACKEND_URL when set, else the build's value, without a trailing slash.
    [[nodiscard]] static QString baseURL();
    // SKELBRUNE_BACKEND_KEY when set, else the build's value: the backend's public key.
    [[nodiscard]] static QString anonKey();
    // Both set, and the address is HTTPS (plain HTTP only to this machine), so tokens never travel in the clear.
    [[nodiscard]] static bool isConfigured();

    [[nodiscard]] const std::optional<User>& user() const { return m_user; }
    [[nodiscard]] std::optional<Provider> signingIn() const { return m_signingIn; }
    [[nodiscard]] const std::optional<QString>& problem() const { return m_problem; }

    // How many agents the hub lists, for analytics; 0 until the shell installs it.
    void setAgentCount(std::function<int()> count) { m_agentCount = std::move(count); }
    // The random source of the PKCE verifier: the kernel's unless a test replaces it.
    void setRandomSource(std::function<std::optional<QByteArray>(qsizetype)> source) { m_random = std::move(source); }

    // At launch: signs the stored user in again, silently. Returns when it has finished or was cancelled
    // (a sign-in or sign-out cancels it); callers need not wait.
    QCoro::Task<> restore();
    // Opens the browser sign-in with `provider` and waits for its callback, at most `signInLimit` (then
    // `problem` says it didn't finish). One still waiting for its callback is replaced; nothing while a
    // code exchange is under way.
    void signIn(Provider provider);
    // The browser's callback for the sign-in under way (the callback server delivers it). Returns when the
    // code exchange and profile write have finished. Ignored when no sign-in is under way.
    QCoro::Task<> completeSignIn(QUrl callback);
    // Gives up the sign-in under way (the user closed the browser); no message.
    void cancelSignIn();
    // Signs out at once; the backend is told in the background.
    void signOut();

    // URL-safe Base64 without padding of the SHA-256 digest of `verifier`.
    [[nodiscard]] static QString codeChallenge(const QString& verifier);

signals:
    void userChanged();
    void signingInChanged();
    void problemChanged();

private:
    struct Reply;
    struct PendingSignIn {
        QString verifier;
        Provider provider;
        platform::Clock::Ticket expiry = 0;
    };

    [[nodiscard]] QNetworkRequest request(const QString& path) const;
    QCoro::Task<Reply> send(QNetworkRequest request, QByteArray body, bool tokenRequest);
    // Trades a grant for tokens and signs the user in; gives up once `task` is stale.
    QCoro::Task<Status> exchange(HubTask task, QJsonObject body, QString grant);
    QCoro::Task<> touchProfile();
    // Ends the restore or code exchange under way: their results are dropped.
    void cancelTokenWork();
    // Drops the sign-in waiting for its callback, if any: its callback is no longer taken.
    void dropPending();
    void setSigningIn(std::optional<Provider> provider);
    void setProblem(std::optional<QString> problem);
    void setUser(std::optional<User> user);

    platform::SecretStore& m_secrets;
    QNetworkAccessManager m_network;
    // The socket the desktop hands the sign-in callback to; engine-only, so views never hold a listener.
    std::unique_ptr<AuthCallbackServer> m_callbacks;
    std::optional<User> m_user;
    std::optional<Provider> m_signingIn;
    std::optional<QString> m_problem;
    std::optional<QString> m_accessToken;
    std::optional<PendingSignIn> m_pending;
    std::function<int()> m_agentCount = [] { return 0; };
    std::function<std::optional<QByteArray>(qsizetype)> m_random;
    // The restore or code exchange under way; cancelled to drop its result.
    platform::TaskHandle m_tokenWork;
    QPointer<QNetworkReply> m_tokenReply;
};

// "apple" or "google": what goes to the backend and into analytics.
[[nodiscard]] QString rawValue(Account::Provider provider);
