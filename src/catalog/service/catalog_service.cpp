#include "catalog/service/catalog_service.h"

#include "catalog/core/catalog_logging.h"
#include "catalog/m3u/m3u_client.h"
#include "catalog/m3u/m3u_import.h"
#include "catalog/xmltv/guide_import.h"
#include "common/dropped_failure.h"
#include "common/errors.h"
#include "common/text.h"
#include "common/translation.h"
#include "common/worker_pool.h"

#include <QCoroFuture>

namespace vindrel::catalog {

// The Xtream side of the session lives with the Xtream synchronisation.
std::shared_ptr<XtreamClient> createXtreamClient(const XtreamConfig& config);
void closeXtreamClient(XtreamClient& client);

namespace {
// Texts built outside coroutine bodies (GCC 12 cannot compile QStringLiteral inside them).
QString providerChangedText() {
    return translate(QStringLiteral("Se ha cambiado de proveedor."));
}
QString invalidXtreamText() {
    return translate(QStringLiteral("Las credenciales Xtream no son válidas."));
}
QString text(const char16_t* s) {
    return QString::fromUtf16(s);
}
} // namespace

void reportProgress(const ProgressListener& listener, const QString& message,
                    std::optional<double> fraction) {
    if (listener)
        listener(CatalogProgress{message, fraction});
}

CatalogService::CatalogService(QString databaseFolder, const Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock),
      database_(std::make_unique<CatalogDatabase>(std::move(databaseFolder), clock)) {}

CatalogService::~CatalogService() {
    stopGuideImports();
    closeClients();
    database_->close().waitForFinished();
}

bool CatalogService::isXtream() const {
    return active_ && std::holds_alternative<XtreamConfig>(*active_);
}

ProviderToken CatalogService::requireActiveSource() const {
    if (!active_)
        throw StateError(kNoActiveProviderText);
    return active_;
}

XtreamClient& CatalogService::requireXtreamClient() const {
    if (!xtream_)
        throw StateError(kXtreamNotActiveText);
    return *xtream_;
}

M3uClient& CatalogService::requireM3uClient() const {
    if (!m3u_)
        throw StateError(kM3uNotActiveText);
    return *m3u_;
}

void CatalogService::expectActiveSource(const ProviderToken& token) const {
    if (!token || token != active_)
        throw UserFacingError(providerChangedText());
}

void CatalogService::closeClients() {
    if (xtream_)
        closeXtreamClient(*xtream_);
    if (m3u_)
        m3u_->close();
    xtream_.reset();
    m3u_.reset();
}

QCoro::Task<void> CatalogService::activateProvider(ProviderConfig config, QString profileId) {
    const std::optional<QString> ownFile;
    co_await activateProvider(std::move(config), std::move(profileId), ownFile);
}

QCoro::Task<void> CatalogService::activateProvider(ProviderConfig config, QString profileId,
                                                   std::optional<QString> filePath) {
    // The guide of the provider that goes is not waited for.
    stopGuideImports();
    // Activations never overlap: a second one waits for the first to finish.
    co_await activation_.lock();
    std::exception_ptr failure;
    try {
        co_await resetUnlocked();
        active_ = std::make_shared<const ProviderConfig>(config);
        emit providerChanged();
        if (filePath)
            co_await database_->openFile(*filePath);
        else
            co_await database_->open(config, profileId);
        const auto stored = co_await database_->readPlaybackUserAgent();
        userAgent_ = stored && !stored->isEmpty() ? *stored : kVlcUserAgent;
        createClients(config);
    } catch (...) {
        failure = std::current_exception();
    }
    activation_.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> CatalogService::reset() {
    // At once, before any wait: at the application's exit nothing may wait for a guide.
    stopGuideImports();
    co_await activation_.lock();
    co_await resetUnlocked();
    activation_.unlock();
}

QCoro::Task<void> CatalogService::resetUnlocked() {
    if (stopCasting) {
        try {
            co_await stopCasting();
        } catch (...) {
            // Casting trouble never blocks a provider change.
            logDroppedFailure(lcCatalog(), "stop casting");
        }
    }
    stopGuideImports();
    closeClients();
    clearCaches();
    const bool hadProvider = bool(active_);
    active_.reset();
    co_await database_->close();
    if (hadProvider)
        emit providerChanged();
}

void CatalogService::createClients(const ProviderConfig& config) {
    if (auto* x = std::get_if<XtreamConfig>(&config))
        xtream_ = createXtreamClient(*x);
    else
        m3u_ = std::make_shared<M3uClient>(std::get<M3uConfig>(config));
}

QCoro::Task<void> CatalogService::validateActiveSource() {
    const ProviderToken token = requireActiveSource();
    if (std::holds_alternative<XtreamConfig>(*token)) {
        requireXtreamClient();
        const bool valid = co_await checkXtreamCredentials();
        if (!valid)
            throw UserFacingError(invalidXtreamText());
    } else {
        co_await requireM3uClient().probePlaylist();
    }
}

QCoro::Task<void> CatalogService::prepareCatalog(ProgressListener listener) {
    const ProviderToken token = requireActiveSource();
    const bool fresh = co_await database_->isCatalogFresh();
    if (fresh) {
        reportProgress(listener, translate(text(u"Catálogo local listo")), 1.0);
        co_return;
    }
    reportProgress(listener, translate(text(u"Preparando catálogo local")), 0.0);
    std::exception_ptr failure;
    try {
        co_await syncCatalog(listener);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // After a provider change the file open now is another provider's: its catalog says
    // nothing about this one, so the failure stands.
    if (token != active_)
        std::rethrow_exception(failure);
    // The previous catalog, when there is one, is still whole: use it until the next try.
    bool previous = false;
    try {
        previous = co_await database_->hasCatalog();
    } catch (...) {
        logDroppedFailure(lcCatalog(), "previous catalog check");
    }
    if (!previous)
        std::rethrow_exception(failure);
    logDroppedFailure(lcCatalog(), "catalog sync (the previous catalog stays)", failure);
    reportProgress(listener,
                   translate(text(u"Usando el catálogo anterior; se actualizará más tarde")), 1.0);
}

QCoro::Task<void> CatalogService::syncCatalog(ProgressListener listener) {
    const ProviderToken token = requireActiveSource();
    std::exception_ptr failure;
    try {
        co_await syncOnce(listener, token);
    } catch (...) {
        failure = std::current_exception();
    }
    // A file damaged inside (or not of our making) fails every import the same way, and
    // damage an import only met in passing (a guide that could not be stored) or never
    // read (favorites) stays there: such a file is set aside and the catalog made again in
    // a new one, once. A failed download alone never does this.
    bool rebuilt = false;
    if (token == active_) {
        try {
            rebuilt = co_await database_->rebuildIfDamaged(failure);
        } catch (...) {
            logDroppedFailure(lcCatalog(), "rebuilding a damaged catalog file");
        }
    }
    if (!rebuilt) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    co_await syncOnce(listener, token);
}

QCoro::Task<void> CatalogService::syncOnce(ProgressListener listener, ProviderToken token) {
    co_await database_->clearCatalogComplete();
    if (std::holds_alternative<XtreamConfig>(*token))
        co_await importXtream(listener, token);
    else
        co_await importM3u(listener, token);
    expectActiveSource(token);
    co_await database_->markCatalogComplete();
    reportProgress(listener, translate(text(u"Catálogo completo y guardado")), 1.0);
}

QCoro::Task<void> CatalogService::importM3u(ProgressListener listener, ProviderToken token) {
    const M3uConfig config = std::get<M3uConfig>(*token);
    ProviderStillActive stillActive = [this, token] { expectActiveSource(token); };
    const M3uImportResult result =
        co_await importM3uPlaylist(*database_, config, listener, stillActive);
    if (result.guideUrl && !trimText(*result.guideUrl).isEmpty())
        co_await importGuideOnce(*result.guideUrl, listener, token);
    if (listener)
        listener(m3uReadyProgress(result.entries));
}

QCoro::Task<GuideImportOutcome> CatalogService::importGuide(QString url, ProgressListener listener,
                                                            ProviderToken token) {
    GuideImportOutcome outcome = co_await importGuideOnce(url, listener, token);
    // Damage the guide import met (or that lies in tables it never reads) makes the file
    // again, keeping every row of it that can be read, and the guide is imported once
    // more into the new file.
    bool rebuilt = false;
    if (token == active_) {
        try {
            rebuilt = co_await database_->rebuildIfDamaged(nullptr, true);
        } catch (...) {
            logDroppedFailure(lcCatalog(), "rebuilding a damaged catalog file");
        }
    }
    if (rebuilt)
        outcome = co_await importGuideOnce(url, listener, token);
    co_return outcome;
}

QCoro::Task<GuideImportOutcome>
CatalogService::importGuideOnce(QString url, ProgressListener listener, ProviderToken token) {
    ProviderStillActive stillActive = [this, token] { expectActiveSource(token); };
    // A provider that changed meanwhile has nothing to import: the stop below was missed.
    expectActiveSource(token);
    auto stop = std::make_shared<GuideImportStop>();
    guideImports_.append(stop);
    std::optional<GuideImportOutcome> outcome;
    std::exception_ptr failure;
    try {
        outcome = co_await catalog::importGuide(*database_, url, listener, stillActive, clock_,
                                                WorkerPool::shared(), stop);
    } catch (...) {
        failure = std::current_exception();
    }
    guideImports_.removeOne(stop);
    if (failure)
        std::rethrow_exception(failure);
    co_return *outcome;
}

void CatalogService::stopGuideImports() {
    for (const std::shared_ptr<GuideImportStop>& stop : std::as_const(guideImports_))
        stop->stop();
}

void CatalogService::clearCaches() {
    lastNowPlaying_.clear();
    nowPlayingRequests_.clear();
    lastGuideFetch_.clear();
    guideRequests_.clear();
    seriesRefreshes_.clear();
    lastGuidePurge_.reset();
}

} // namespace vindrel::catalog
