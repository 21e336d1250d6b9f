/*
 * Forwards the session's calls to one of two owned parts. Calls about saved providers go to the
 * store over the secure store, and calls about the open catalog go to the catalog service or its
 * database. The methods are coroutines that await the inner task, so a failure there reaches
 * whoever awaits the session. Storing a provider and activating it are separate calls, which the
 * caller has to combine.
 */
#include "shell/service_catalog_session.h"

#include <QCoroFuture>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace vindrel::shell {

namespace {

// The section counts of the open catalog. Kept to one statement per table so
// that it can give way to the database's own dashboard query.
catalog::HomeCounts countCatalog(SQLite::Database& db) {
    // GROUP BY returns no row for a type without streams, so that field keeps the value HomeCounts
    // starts with. Rows ("live", 120) and ("vod", 30) set live and vod and leave series alone.
    catalog::HomeCounts counts;
    SQLite::Statement perType(db,
                              "SELECT content_type, COUNT(*) FROM streams GROUP BY content_type");
    while (perType.executeStep()) {
        // A text that maps to no content type equals none of the three cases below, so its rows
        // are left out of the counts.
        const std::optional<catalog::ContentType> type =
            catalog::contentTypeFromText(QString::fromStdString(perType.getColumn(0).getString()));
        const int n = perType.getColumn(1).getInt();
        if (type == catalog::ContentType::live)
            counts.live = n;
        else if (type == catalog::ContentType::vod)
            counts.vod = n;
        else if (type == catalog::ContentType::series)
            counts.series = n;
    }
    SQLite::Statement favorites(db, "SELECT COUNT(*) FROM favorites");
    // COUNT(*) without GROUP BY yields exactly one row, even for an empty table, so one step is
    // enough. The step has to come before the column is read.
    favorites.executeStep();
    counts.favorites = favorites.getColumn(0).getInt();
    return counts;
}

} // namespace

// The parameter is empty once moved from, so store_ is built from the member. That needs
// secureStore_ to be declared before store_, because members are initialised in declaration order,
// and the pointer must not be null.
ServiceCatalogSession::ServiceCatalogSession(std::shared_ptr<platform::SecureStore> secureStore,
                                             QString databaseFolder, const Clock& clock)
    : secureStore_(std::move(secureStore)), store_(*secureStore_),
      service_(std::make_unique<catalog::CatalogService>(std::move(databaseFolder), clock)) {}

ServiceCatalogSession::~ServiceCatalogSession() = default;

// The id is taken by value so that it lives in the coroutine frame while the store is awaited; a
// reference could dangle once the caller moves on.
QCoro::Task<QList<catalog::SavedProvider>> ServiceCatalogSession::loadProviders(QString profileId) {
    co_return co_await store_.loadAll(profileId);
}

QCoro::Task<std::optional<catalog::SavedProvider>>
ServiceCatalogSession::loadActiveProvider(QString profileId) {
    co_return co_await store_.loadActive(profileId);
}

// Calls only the service. The store's active id is written through writeActiveId, so a caller can
// wait until the catalog is prepared before storing the choice.
QCoro::Task<void> ServiceCatalogSession::activateProvider(catalog::ProviderConfig config,
                                                          QString profileId) {
    co_await service_->activateProvider(std::move(config), std::move(profileId));
}

QCoro::Task<void> ServiceCatalogSession::prepareCatalog(CatalogProgressListener onProgress) {
    co_await service_->prepareCatalog(std::move(onProgress));
}

QCoro::Task<void> ServiceCatalogSession::reset() {
    co_await service_->reset();
}

QCoro::Task<catalog::SavedProvider>
ServiceCatalogSession::addProvider(QString profileId, QString name, catalog::ProviderConfig config,
                                   std::optional<QString> id) {
    co_return co_await store_.add(std::move(profileId), std::move(name), std::move(config),
                                  std::move(id));
}

QCoro::Task<void> ServiceCatalogSession::replaceProvider(QString profileId,
                                                         catalog::SavedProvider provider) {
    co_await store_.replace(std::move(profileId), std::move(provider));
}

QCoro::Task<void> ServiceCatalogSession::removeProvider(QString profileId, QString id) {
    co_await store_.remove(std::move(profileId), std::move(id));
}

QCoro::Task<void> ServiceCatalogSession::writeActiveId(QString profileId,
                                                       std::optional<QString> id) {
    co_await store_.writeActiveId(std::move(profileId), std::move(id));
}

QCoro::Task<void> ServiceCatalogSession::validateActiveSource() {
    co_await service_->validateActiveSource();
}

QCoro::Task<void> ServiceCatalogSession::deleteProviderData(catalog::ProviderConfig config,
                                                            QString profileId) {
    // Both arguments are passed without a move and stay alive in this coroutine's frame until the
    // deletion ends. The saved entry is not touched here; removeProvider handles that.
    co_await service_->database().deleteProviderFiles(config, profileId);
}

QCoro::Task<catalog::HomeCounts> ServiceCatalogSession::loadHomeCounts() {
    // countCatalog is a plain function that gets the database as its argument, so the query uses
    // no state of this session.
    co_return co_await service_->database().run(&countCatalog);
}

QCoro::Task<QList<catalog::ContinueWatchingEntry>> ServiceCatalogSession::loadContinueWatching() {
    // Nothing is listed until the catalog keeps playback progress.
    service_->requireActiveSource();
    co_return QList<catalog::ContinueWatchingEntry>();
}

} // namespace vindrel::shell
