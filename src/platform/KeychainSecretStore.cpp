/*
 * Reads, saves and removes secrets by running one keychain job for each call. Each method builds
 * its job as a local of its own coroutine, sets the account as key, awaits finish, and only then
 * looks at the job's error and data.
 */
#include "platform/KeychainSecretStore.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace platform {

namespace {

Failure failure(const QKeychain::Job& job)
{
    return Failure{QStringLiteral("Skelbrune.SecretStore"), static_cast<int>(job.error()),
                   QStringLiteral("The secret store could not be used: ") + job.errorString()};
}

// Runs a prepared job to its end on the event loop.
QCoro::Task<> finish(QKeychain::Job& job)
{
    // The job lives in the calling coroutine's frame, so it must not delete itself when it
    // finishes.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    // Started from the event loop, so the wait below is connected before `finished` can fire.
    QMetaObject::invokeMethod(&job, &QKeychain::Job::start, Qt::QueuedConnection);
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

QCoro::Task<std::optional<QByteArray>> KeychainSecretStore::read(QString service, QString account)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    co_await finish(job);
    // A missing entry and a store that failed both give nothing; the caller cannot tell them
    // apart.
    if (job.error() != QKeychain::NoError) {
        co_return std::nullopt;
    }
    co_return job.binaryData();
}

QCoro::Task<Status> KeychainSecretStore::save(QString service, QString account, QByteArray secret)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setBinaryData(secret);
    co_await finish(job);
    if (job.error() != QKeychain::NoError) {
        co_return failure(job);
    }
    co_return Done{};
}

QCoro::Task<Status> KeychainSecretStore::remove(QString service, QString account)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(account);
    co_await finish(job);
    // An entry that was not there counts as removed, so removing twice succeeds.
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) {
        co_return failure(job);
    }
    co_return Done{};
}

} // namespace platform
