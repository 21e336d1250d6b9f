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
#include "common/batch_channel.h"

#include <QFuture>
#include <chrono>
#include <memory>

namespace vindrel::catalog {

// Entries of a stream list handed over per batch while it is decoded.
inline constexpr qsizetype kXtreamListBatchItems = 500;

// A slice of a stream list, in list order.
struct XtreamItemBatch {
    QList<CatalogItem> items;
    qsizetype entriesSoFar = 0; // entries of the list up to and including this batch
    // The list is read again from its start (its text held numbers beyond a double's
    // range): what earlier batches carried is to be forgotten. Carries no items.
    bool restart = false;
};
using XtreamItemChannel = BatchChannel<XtreamItemBatch>;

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
    // The same list handed to the sink in batches of batchItems as it is decoded, so that
    // only a batch of entries is held beside the body; the count of entries kept. Fails
    // with catalogTooLargeText past the entries per list of catalogLimits(). A sink's failure ends
    // it.
    QCoro::Task<qsizetype> streamStreams(ContentType type,
                                         std::function<void(XtreamItemBatch&&)> sink,
                                         qsizetype batchItems = kXtreamListBatchItems);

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

// The list of one content type decoded on a background worker with a client of its own,
// handed over in batches while it decodes (the worker waits while the reader is behind).
// The channel ends with the list's failure; `done` finishes once the worker has closed its
// client. Cancelling the channel makes the worker stop at its next batch.
struct XtreamListStream {
    std::shared_ptr<XtreamItemChannel> channel;
    QFuture<void> done;
};
XtreamListStream streamStreamsInBackground(const XtreamConfig& config, ContentType type,
                                           const XtreamLimits& limits = {},
                                           qsizetype batchItems = kXtreamListBatchItems,
                                           std::size_t capacity = 4);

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
