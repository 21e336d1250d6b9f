/*
 * Default bodies for the calls a session may leave out: each one throws a StateError naming the
 * call. They are coroutines, so the error is kept in the returned task and appears when that task
 * is awaited, not at the call itself.
 */
#include "shell/catalog_session.h"

#include "common/errors.h"

namespace vindrel::shell {

namespace {
// The name must be Latin-1 text; "addProvider" gives "The catalog session does not offer
// addProvider."
[[noreturn]] void unsupported(const char* what) {
    throw StateError(
        QStringLiteral("The catalog session does not offer %1.").arg(QString::fromLatin1(what)));
}
} // namespace

QCoro::Task<catalog::SavedProvider>
CatalogSession::addProvider(QString, QString, catalog::ProviderConfig, std::optional<QString>) {
    unsupported("addProvider");
    // Never reached, but a co_return is what makes this function a coroutine; without it the
    // exception would leave the plain call.
    co_return catalog::SavedProvider();
}

QCoro::Task<void> CatalogSession::replaceProvider(QString, catalog::SavedProvider) {
    unsupported("replaceProvider");
    co_return;
}

QCoro::Task<void> CatalogSession::removeProvider(QString, QString) {
    unsupported("removeProvider");
    co_return;
}

QCoro::Task<void> CatalogSession::writeActiveId(QString, std::optional<QString>) {
    unsupported("writeActiveId");
    co_return;
}

QCoro::Task<void> CatalogSession::validateActiveSource() {
    unsupported("validateActiveSource");
    co_return;
}

QCoro::Task<void> CatalogSession::deleteProviderData(catalog::ProviderConfig, QString) {
    unsupported("deleteProviderData");
    co_return;
}

QCoro::Task<catalog::HomeCounts> CatalogSession::loadHomeCounts() {
    unsupported("loadHomeCounts");
    co_return catalog::HomeCounts();
}

QCoro::Task<QList<catalog::ContinueWatchingEntry>> CatalogSession::loadContinueWatching() {
    unsupported("loadContinueWatching");
    co_return QList<catalog::ContinueWatchingEntry>();
}

} // namespace vindrel::shell
