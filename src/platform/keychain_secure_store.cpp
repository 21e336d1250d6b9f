/*
 * Turns each store call into one QtKeychain job: the member creates and fills the job, runJob
 * suspends until it has finished, and the member then reads its error and result. Because runJob
 * switches automatic deletion off, each way out of a member has to release the job itself,
 * directly or through fail.
 */
#include "platform/keychain_secure_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace vindrel::platform {

namespace {
// Jobs delete themselves once finished has been emitted.
template <class Job> QCoro::Task<Job*> runJob(Job* job) {
    // Keeps the job alive past finished, so that the resumed caller can still read its error and
    // text.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job;
}

[[noreturn]] void fail(QKeychain::Job* job) {
    const std::string text = job->errorString().toStdString();
    job->deleteLater();
    throw SecureStoreUnavailable("secure store: " + text);
}
} // namespace

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    co_await runJob(job);
    if (job->error() == QKeychain::EntryNotFound) {
        job->deleteLater();
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError)
        fail(job);
    std::optional<QString> value = job->textData();
    job->deleteLater();
    co_return value;
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job);
    if (job->error() != QKeychain::NoError)
        fail(job);
    job->deleteLater();
}

QCoro::Task<void> KeychainSecureStore::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    co_await runJob(job);
    // Removing a key that is not stored counts as done.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(job);
    job->deleteLater();
}

} // namespace vindrel::platform
