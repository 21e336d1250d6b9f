#pragma once
// The client of one Xtream Codes account: catalog lists, details, guide and account requests,
// stream and timeshift URLs.
//
// Threads: a client belongs to the thread that made it (see provider_http.h). The active
// provider's client lives on the UI thread; a background worker never receives it but builds
// its own from the XtreamConfig (fetchStreamsInBackground does exactly that).
//
// Every request method fails only with UserFacingError (friendly provider texts). Closing or
// destroying the client aborts what is in flight; the pending calls then fail with the
// cannot-connect text, and nothing touches the destroyed client afterwards.
#include "catalog/core/content_details.h"
#include "catalog/core/provider_config.h"
#include "catalog/core/records.h"
#include "catalog/xtream/xtream_api.h"

#include <QFuture>
#include <chrono>
#include <memory>

namespace vindrel::catalog {

// "Sin nombre": stored as it is, never translated.
inline const QString kUnnamedEntry = QStringLiteral("Sin nombre");

class XtreamClient {
  public:
    // FormatError when the server URL does not parse as a URL.
    explicit XtreamClient(const XtreamConfig& config, const XtreamLimits& limits = {});
    ~XtreamClient();
    XtreamClient(const XtreamClient&) = delete;
    XtreamClient& operator=(const XtreamClient&) = delete;

    void close(); // repeatable
    const XtreamConfig& config() const;
    XtreamApi& api();
    ProviderHttpClient& http();

    // Offset between the server's guide times and its epoch timestamps (learned from
    // short-guide answers); added to programme starts in timeshift URLs.
    std::chrono::milliseconds serverTimeOffset() const;
    void setServerTimeOffset(std::chrono::milliseconds offset);

    // <server>/<kind>/<user>/<password>/<id>.<extension>; kind "live", "movie" or "series".
    QUrl streamUrl(const QString& kind, qint64 id, const QString& extension) const;
    // The timeshift URL of a past programme; UserFacingError when it cannot be built.
    QUrl buildCatchupUrl(const CatalogItem& item, const EpgProgram& programme) const;

    QCoro::Task<QList<CatalogCategory>> fetchCategories(ContentType type);
    QCoro::Task<QList<CatalogItem>> fetchLiveStreams();
    QCoro::Task<QList<CatalogItem>> fetchVodStreams();
    QCoro::Task<QList<CatalogItem>> fetchSeries();
    QCoro::Task<QList<CatalogItem>> fetchStreams(ContentType type);

    // get_vod_info within the detail limit (request, body and decoding); not guarded.
    QCoro::Task<VodInfo> requestVodInfo(qint64 streamId);
    // True exactly when the account answer's user_info.auth reads as true.
    QCoro::Task<bool> checkCredentials();

    // The next programmes (at most 3) and the whole guide table of a channel, sorted by
    // start; an id that is not a number gives an empty list without a request.
    QCoro::Task<QList<EpgProgram>> fetchShortEpg(QString itemId);
    QCoro::Task<QList<EpgProgram>> fetchEpgTable(QString itemId);
    // The episodes of a series sorted by season, episode number and title.
    QCoro::Task<QList<CatalogEpisode>> fetchSeriesEpisodes(QString seriesId);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// Downloads and maps one content type's stream list on a background worker with a client of
// its own (closed when the job ends, on success and on failure).
QFuture<QList<CatalogItem>> fetchStreamsInBackground(const XtreamConfig& config, ContentType type,
                                                     const XtreamLimits& limits = {});

// A movie's details from get_vod_info; none (and no request) when the id is not a number.
QCoro::Task<std::optional<ContentDetails>> fetchMovieDetails(XtreamClient& client,
                                                             QString streamId);

// ---- mapping (no failures) ----
QList<CatalogCategory> mapCategories(const QList<XtreamCategory>& records);
QList<CatalogItem> mapLiveItems(const QList<XtreamLiveItem>& records);
QList<CatalogItem> mapVodItems(const QList<XtreamVodItem>& records);
QList<CatalogItem> mapSeriesItems(const QList<XtreamSeriesItem>& records);
ContentDetails movieDetailsOf(const VodInfo& info);

} // namespace vindrel::catalog
