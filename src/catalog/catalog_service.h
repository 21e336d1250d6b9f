#pragma once
// The one service object of the active provider: session (activation, reset,
// token checks, validation), catalog synchronisation, forwarders to the open
// catalog database, playable and catch-up sources and the guide rules.
//
// Everything here runs on the UI thread's event loop. Long operations take the
// provider token (requireActiveSource) and call expectActiveSource(token) after
// every wait before writing, so an operation of an old provider never writes
// into the new provider's file. Background workers get plain values only.
#include "catalog/catalog_database.h"
#include "catalog/playback_sources.h"
#include "catalog/provider_config.h"
#include "catalog/records.h"
#include "common/async_mutex.h"
#include "common/clock.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vindrel::catalog {

inline const QString kNoActiveProviderText = QStringLiteral("No hay ningún proveedor activo.");
inline const QString kXtreamNotActiveText = QStringLiteral("El proveedor Xtream no está activo.");
inline const QString kM3uNotActiveText = QStringLiteral("La lista M3U no está activa.");

// Staging writes of an Xtream stream list go in slices of this size.
inline constexpr qsizetype kXtreamStagingSlice = 500;

// The active configuration object; compared by identity, it tells providers apart in time.
using ProviderToken = std::shared_ptr<const ProviderConfig>;
using ProgressListener = std::function<void(const CatalogProgress&)>;

// Calls the listener, when there is one, with the translated message.
void reportProgress(const ProgressListener& listener, const QString& message,
                    std::optional<double> fraction);

class XtreamClient;
class M3uClient;

class CatalogService : public QObject {
    Q_OBJECT
public:
    // databaseFolder: where the provider catalog files live.
    explicit CatalogService(QString databaseFolder, const Clock& clock = Clock::system(),
                            QObject* parent = nullptr);
    ~CatalogService() override;

    CatalogDatabase& database() { return *database_; }
    const Clock& clock() const { return clock_; }

    // Session.
    QCoro::Task<void> activateProvider(ProviderConfig config, QString profileId);
    QCoro::Task<void> reset();
    QCoro::Task<void> validateActiveSource();

    ProviderToken requireActiveSource() const;
    XtreamClient& requireXtreamClient() const;
    M3uClient& requireM3uClient() const;
    // Throws UserFacingError "Se ha cambiado de proveedor." when token is not the active one.
    void expectActiveSource(const ProviderToken& token) const;
    const ProviderToken& activeSource() const { return active_; }
    bool isXtream() const;
    const QString& userAgent() const { return userAgent_; }

    // Asked to stop any cast session on reset; its failures are ignored.
    std::function<QCoro::Task<void>()> stopCasting;

    // Synchronisation.
    QCoro::Task<void> prepareCatalog(ProgressListener listener = {});
    QCoro::Task<void> syncCatalog(ProgressListener listener = {});
    // The guide step; never fails for guide trouble, only for a provider change.
    QCoro::Task<void> importGuide(QString url, ProgressListener listener, ProviderToken token);

    // Playable sources (no network request is made).
    QCoro::Task<PlaybackSource> resolvePlaybackSource(CatalogItem item,
                                                      std::optional<CatalogEpisode> episode);
    PlaybackSource resolveItemSource(const CatalogItem& item) const;
    PlaybackSource resolveEpisodeSource(const CatalogEpisode& episode, const QString& title) const;
    // The player reports the headers that made a stream play after switching to them.
    QCoro::Task<void> rememberWorkingUserAgent(HeaderMap headers);

    // Catch-up.
    bool canCatchup(const CatalogItem& item, const EpgProgram& programme) const;
    PlaybackSource resolveCatchupSource(const CatalogItem& item, const EpgProgram& programme) const;

signals:
    // The active provider changed (activation or reset).
    void providerChanged();

private:
    QCoro::Task<void> resetUnlocked();
    QCoro::Task<void> importXtream(ProgressListener listener, ProviderToken token);
    QCoro::Task<void> importM3u(ProgressListener listener, ProviderToken token);
    QCoro::Task<bool> checkXtreamCredentials();
    // Xtream stream URL of kind "live", "movie" or "series".
    QUrl xtreamStreamUrl(const QString& kind, qint64 id, const QString& extension) const;
    QUrl xtreamCatchupUrl(const CatalogItem& item, const EpgProgram& programme) const;
    void createClients(const ProviderConfig& config);
    void closeClients();
    void clearCaches();

    const Clock& clock_;
    std::unique_ptr<CatalogDatabase> database_;
    ProviderToken active_;
    QString userAgent_ = kVlcUserAgent;
    // shared_ptr: the client types stay incomplete here.
    std::shared_ptr<XtreamClient> xtream_;
    std::shared_ptr<M3uClient> m3u_;
    AsyncMutex activation_;
};

} // namespace vindrel::catalog
