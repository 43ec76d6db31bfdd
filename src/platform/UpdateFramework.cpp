/*
 * Checks a signed update feed over the network at construction, daily after that and on request,
 * then hands the outcome to the delegate and the window callback. Both kinds of check await
 * check(), which fetches the feed, then its signature, verifies the raw bytes and only then parses
 * and compares versions. They share m_generation, a counter that tells a check whether another
 * began while it waited. Since the controller can be destroyed during a wait, coroutines that go
 * on to use its members test a QPointer first.
 */
#include "platform/UpdateFramework.h"

#include <QGuiApplication>
#include <QNetworkReply>
#include <QPointer>

#include <openssl/evp.h>

#include <qcoro/qcoronetworkreply.h>

#include <chrono>
#include <memory>

namespace platform {

namespace {

using namespace std::chrono_literals;

constexpr Millis checkInterval = 24h;
constexpr Millis requestTimeout = 60s;
// A feed is a few kilobytes; anything far larger is not one.
constexpr qint64 sizeLimit = 1 << 20;
constexpr int keySize = 32;
constexpr int signatureSize = 64;

const QString unreachable = QStringLiteral("Skelbrune couldn't reach the update feed.");
const QString badSignature = QStringLiteral("The update feed's signature didn't match, so it wasn't used.");
const QString noFeed = QStringLiteral("No update feed is configured.");

UpdateCheck failed(const QString& sentence) { return {UpdateCheck::Outcome::failed, {}, sentence}; }

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

FeedUpdateController::FeedUpdateController(UpdateFeed feed, UpdateUserDriverDelegate& delegate, ShowWindow showWindow,
                                           QObject* parent)
    : UpdateController(parent), m_feed(std::move(feed)), m_delegate(delegate), m_showWindow(std::move(showWindow))
{
    // Refuses a redirect from https to http. It has to be set before scheduledCheck(), whose
    // coroutine starts at once and may send the first request before the constructor returns.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    scheduledCheck();
}

FeedUpdateController::~FeedUpdateController()
{
    if (m_next) {
        Clock::shared().cancel(*m_next);
    }
}

void FeedUpdateController::checkForUpdates() { userCheck(); }

void FeedUpdateController::scheduleNext()
{
    if (m_next) {
        Clock::shared().cancel(*m_next);
    }
    m_next = Clock::shared().schedule(checkInterval, this, [this] {
        // This ticket has fired; dropping it keeps scheduleNext() from cancelling it when
        // scheduledCheck() arms the next one.
        m_next.reset();
        scheduledCheck();
    });
}

QCoro::Task<> FeedUpdateController::scheduledCheck()
{
    // Armed before the wait, so a failed or superseded check still has a successor a day after its
    // start.
    scheduleNext();
    // If this check takes number 1 and a user check takes 2 during the wait, 1 != 2 ends this one
    // below. self is tested before m_generation, which is gone with the controller.
    const quint64 generation = ++m_generation;
    QPointer<FeedUpdateController> self(this);
    const UpdateCheck found = co_await check();
    // A user check started since then answers for both.
    if (!self || generation != m_generation || found.outcome != UpdateCheck::Outcome::updateFound) {
        co_return;
    }
    const bool focus = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // When the delegate supports reminders and declines the window, it is only told of the find:
    // present() and its closing call are skipped.
    if (m_delegate.supportsGentleScheduledUpdateReminders()
        && !m_delegate.shouldHandleShowingScheduledUpdate(found.item, focus)) {
        m_delegate.willHandleShowingUpdate(false, found.item);
        co_return;
    }
    present(found);
}

QCoro::Task<> FeedUpdateController::userCheck()
{
    const quint64 generation = ++m_generation;
    QPointer<FeedUpdateController> self(this);
    const UpdateCheck found = co_await check();
    if (!self || generation != m_generation) {
        co_return;
    }
    present(found);
}

// Shows whatever outcome it is given, but announces only a found update to the delegate.
// willFinishUpdateSession() follows the closing of the window for every outcome, unless the
// controller is gone by then.
void FeedUpdateController::present(const UpdateCheck& found)
{
    if (found.outcome == UpdateCheck::Outcome::updateFound) {
        m_delegate.willHandleShowingUpdate(true, found.item);
    }
    QPointer<FeedUpdateController> self(this);
    m_showWindow(found, m_feed.currentVersion, [self] {
        if (self) {
            self->m_delegate.willFinishUpdateSession();
        }
    });
}

QCoro::Task<UpdateCheck> FeedUpdateController::check()
{
    const QUrl url = m_feed.url;
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        co_return failed(noFeed);
    }
    QUrl signatureURL = url;
    signatureURL.setPath(url.path() + QStringLiteral(".sig"));
    QPointer<FeedUpdateController> self(this);
    const std::optional<QByteArray> feed = co_await fetch(url);
    if (!self || !feed) {
        co_return failed(unreachable);
    }
    // A missing signature is a failed signature: nothing of the feed is read without one.
    const std::optional<QByteArray> signature = co_await fetch(signatureURL);
    if (!self) {
        co_return failed(unreachable);
    }
    if (!signature || !verify(*feed, *signature, m_feed.publicKey)) {
        co_return failed(badSignature);
    }
    const Result<UpdateItem> item = newest(*feed);
    if (!item) {
        co_return failed(item.error());
    }
    if (!isNewer(item->displayVersion, m_feed.currentVersion)) {
        co_return UpdateCheck{UpdateCheck::Outcome::upToDate, *item, {}};
    }
    co_return UpdateCheck{UpdateCheck::Outcome::updateFound, *item, {}};
}

QCoro::Task<std::optional<QByteArray>> FeedUpdateController::fetch(QUrl url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(requestTimeout.count()));
    QNetworkReply* reply = m_network.get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Up to 1048576 bytes pass. Beyond that abort() finishes the reply with an error, so the
        // coroutine resumes and returns nullopt.
        if (received > sizeLimit) {
            reply->abort();
        }
    });
    co_await reply;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        co_return std::nullopt;
    }
    co_return reply->readAll();
}

bool FeedUpdateController::verify(const QByteArray& feed, const QByteArray& signature, const QByteArray& publicKey)
{
    // Strict decoding gives an empty array on a bad character, which then fails the size test.
    // Trimming comes first because even a trailing newline would count as one.
    const QByteArray key = QByteArray::fromBase64(publicKey.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray sig = QByteArray::fromBase64(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (key.size() != keySize || sig.size() != signatureSize) {
        return false;
    }
    const std::unique_ptr<EVP_PKEY, KeyFree> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), keySize));
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return false;
    }
    // OpenSSL answers 1 for a match and 0 or a negative value otherwise, so comparing with 1 keeps
    // an error from passing as true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(sig.constData()), signatureSize,
                            reinterpret_cast<const unsigned char*>(feed.constData()),
                            static_cast<size_t>(feed.size()))
        == 1;
}

} // namespace platform
