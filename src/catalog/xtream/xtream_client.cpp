/*
 * Sends the requests of one provider account and turns the answers into catalog entries, episodes,
 * guide programmes and playback URLs. The request methods start free coroutines that take a share
 * of State, so an answer can still be processed after the client object is gone. Lists are either
 * collected whole or handed to a sink in batches, and both ways refuse an answer that is no list.
 * Guide requests also leave a time offset in State, which later catch-up URLs use. The background
 * functions at the end build a separate client inside a pool thread and close it there.
 */
#include "catalog/xtream/xtream_client.h"

#include "catalog/core/catalog_limits.h"
#include "catalog/sources/catchup_urls.h"
#include "catalog/sources/playback_sources.h"
#include "catalog/xtream/xtream_text.h"
#include "common/await_task.h"
#include "common/text.h"
#include "common/translation.h"
#include "common/url.h"
#include "common/worker_pool.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <limits>
#include <type_traits>

namespace vindrel::catalog {

// Everything the client owns, held through a shared_ptr because each running request coroutine
// keeps a share. The order of the fields matters: api is constructed with a reference to http, and
// members are built in declaration order, so http has to stand before api.
struct XtreamClient::State {
    State(const XtreamConfig& c, const XtreamLimits& l, const QUrl& s, const XtreamEndpoints& e)
        : config(c), limits(l), server(s), api(http, e, l) {
        // Set on the HTTP client itself and before any request can start, so no body is read
        // without it.
        http.setBodyInactivityTimeout(l.bodyInactivity);
    }
    XtreamConfig config;
    XtreamLimits limits;
    QUrl server;
    ProviderHttpClient http;
    XtreamApi api;
    // Zero until a guide listing brings both a start and a start_timestamp, or setServerTimeOffset
    // is called. The guide coroutines write it and buildCatchupUrl reads it.
    std::chrono::milliseconds offset{0};
};

namespace {

// A list answer that is no list of items (an HTML page, an error object, a bare value) is
// unreadable data, not an empty catalog.
void requireItemList(const QList<ParseWarning>& warnings, qsizetype kept) {
    // Only warnings about the root ("$") decide here. A warning about a single entry leaves the
    // rest of the list usable.
    for (const ParseWarning& w : warnings) {
        if (w.jsonPath != u"$")
            continue;
        if (w.code == u"invalid_json" || w.code == u"invalid_list")
            throw FormatError(QStringLiteral("the answer is not a list: ") + w.code);
        // One object in place of a list is accepted when it gave an entry. With nothing kept it is
        // taken for something like an error object and refused, while a bare "{}" passes as an
        // empty list.
        if (w.code == u"single_object_list_normalized" && kept == 0 &&
            w.rawValue != QStringLiteral("{}"))
            throw FormatError(QStringLiteral("the answer is an object, not a list of items"));
    }
}

QCoro::Task<QList<CatalogCategory>> categoriesOf(std::shared_ptr<XtreamClient::State> s,
                                                 ContentType type) {
    ParseResult<QList<XtreamCategory>> r = co_await s->api.getCategories(type);
    QList<CatalogCategory> out = mapCategories(r.value);
    // The check needs the number of mapped entries, so it comes after the mapping: a lone object
    // that mapped to nothing must count as 0.
    requireItemList(r.warnings, out.size());
    co_return out;
}

// Each record becomes its catalog entry as soon as it is read, so a large list never holds
// all its records beside all its entries (the peak stays near the body plus the entries).
template <class Record>
PayloadDecoder<QList<CatalogItem>>
catalogItemDecoder(Record (*read)(const JsonValue&, ParseContext&, const JsonPath&),
                   QList<CatalogItem> (*map)(const QList<Record>&)) {
    return [read, map](const QByteArray& body) {
        ParseResult<QList<CatalogItem>> r = decodeObjectList<CatalogItem>(
            body, [read, map](const JsonValue& o, ParseContext& c, const JsonPath& p) {
                // The mappers take whole lists, so each record is wrapped in a list of one. A
                // record the mapper drops comes back as a default CatalogItem, because the decoder
                // needs a value for every object; its empty id marks it for removal below.
                QList<CatalogItem> one = map(QList<Record>{read(o, c, p)});
                return one.isEmpty() ? CatalogItem() : std::move(one.first());
            });
        // Has to happen before the caller counts the entries. Otherwise a lone error object would
        // leave one blank item, and requireItemList would see one entry kept instead of none.
        r.value.removeIf([](const CatalogItem& item) { return item.id.isEmpty(); });
        return r;
    };
}

QCoro::Task<QList<CatalogItem>> streamsOf(std::shared_ptr<XtreamClient::State> s,
                                          ContentType type) {
    ParseResult<QList<CatalogItem>> r;
    switch (type) {
    case ContentType::live:
        // The 0ms means no overall limit on head and body together, so a long list may take its
        // time as long as data keeps arriving. The same holds for the other two types.
        r = co_await s->api.getJson(s->api.requestUri(QStringLiteral("get_live_streams")),
                                    catalogItemDecoder(mapXtreamLiveItem, mapLiveItems), 0ms,
                                    kXtreamListStringBytes);
        break;
    case ContentType::vod:
        r = co_await s->api.getJson(s->api.requestUri(QStringLiteral("get_vod_streams")),
                                    catalogItemDecoder(mapXtreamVodItem, mapVodItems), 0ms,
                                    kXtreamListStringBytes);
        break;
    case ContentType::series:
        r = co_await s->api.getJson(s->api.requestUri(QStringLiteral("get_series")),
                                    catalogItemDecoder(mapXtreamSeriesItem, mapSeriesItems), 0ms,
                                    kXtreamListStringBytes);
        break;
    }
    requireItemList(r.warnings, r.value.size());
    co_return std::move(r.value);
}

using ItemSink = std::function<void(XtreamItemBatch&&)>;

// Reads the body entry by entry and returns how many were kept. With batchItems 500 and 1200 kept
// entries the sink is called three times, with entriesSoFar 500, 1000 and 1200. The sink runs
// inside this call, and an exception from it ends the reading.
template <class Record>
qsizetype streamItems(QByteArrayView body,
                      Record (*read)(const JsonValue&, ParseContext&, const JsonPath&),
                      QList<CatalogItem> (*map)(const QList<Record>&), const ItemSink& sink,
                      qsizetype batchItems) {
    ParseContext context;
    XtreamItemBatch batch;
    qsizetype kept = 0;
    const qsizetype maxEntries = catalogLimits().entriesPerList;
    const auto handOver = [&] {
        batch.entriesSoFar = kept;
        // The exchange leaves a fresh batch behind, so the next one starts without items and with
        // restart unset.
        sink(std::exchange(batch, XtreamItemBatch()));
    };
    visitObjectList(
        body, context,
        [&](const JsonValue& object, ParseContext& c, const JsonPath& at) {
            // The warnings of an entry say nothing about the list: only those about the
            // root are kept, so that a long list of odd entries does not pile them up.
            const qsizetype warningsBefore = c.warnings().size();
            QList<CatalogItem> one = map(QList<Record>{read(object, c, at)});
            c.dropWarningsFrom(warningsBefore);
            if (one.isEmpty() || one.first().id.isEmpty())
                return;
            // Counted before the comparison, so exactly maxEntries entries pass and the next one
            // throws: with a limit of 3, the fourth fails. Batches handed over earlier stay with
            // the sink.
            if (++kept > maxEntries)
                throw UserFacingError(catalogTooLargeText());
            batch.items.append(std::move(one.first()));
            if (batch.items.size() >= batchItems)
                handOver();
        },
        [&] {
            // Called when the list is read again from its start. The unsent items and the count
            // are dropped first, or the second pass would count the same entries twice. The empty
            // restart batch then tells the receiver to forget what it already holds.
            batch = XtreamItemBatch();
            kept = 0;
            XtreamItemBatch again;
            again.restart = true;
            sink(std::move(again));
        });
    // Runs before the last handover, so a refused answer does not deliver its partly filled batch.
    requireItemList(context.warnings(), kept);
    // An empty rest is not sent. A list without entries never produces a batch of items, and 1000
    // entries in batches of 500 give two calls, not a third empty one.
    if (!batch.items.isEmpty())
        handOver();
    return kept;
}

QCoro::Task<qsizetype> streamedStreamsOf(std::shared_ptr<XtreamClient::State> s, ContentType type,
                                         ItemSink sink, qsizetype batchItems) {
    const char* action = type == ContentType::live  ? "get_live_streams"
                         : type == ContentType::vod ? "get_vod_streams"
                                                    : "get_series";
    // The body arrives complete before the first entry is read. It stays in this coroutine's frame
    // because streamItems only gets a view of it.
    const FetchedBody body = co_await s->api.fetchBody(s->api.requestUri(QLatin1String(action)),
                                                       0ms, kXtreamListStringBytes);
    // Decoded where it arrived (a worker): each entry is mapped as it is read and handed on
    // in batches, so the whole list is never held.
    switch (type) {
    case ContentType::live:
        co_return streamItems(body.text, mapXtreamLiveItem, mapLiveItems, sink, batchItems);
    case ContentType::vod:
        co_return streamItems(body.text, mapXtreamVodItem, mapVodItems, sink, batchItems);
    case ContentType::series:
        break;
    }
    co_return streamItems(body.text, mapXtreamSeriesItem, mapSeriesItems, sink, batchItems);
}

QCoro::Task<VodInfo> vodInfoOf(std::shared_ptr<XtreamClient::State> s, qint64 streamId) {
    // Started before the request, so everything after it draws on one limit: with the default 25
    // s, a body that is complete after 20 s leaves 5 s for decoding. Decoding is not interrupted;
    // a result that comes too late is discarded afterwards.
    const QDeadlineTimer deadline(s->limits.detail.count());
    ParseResult<VodInfo> r = co_await s->api.getVodInfo(streamId);
    // The limit covers the decoding too.
    if (deadline.hasExpired())
        throw TimeoutError();
    co_return std::move(r.value);
}

QCoro::Task<bool> credentialsOf(std::shared_ptr<XtreamClient::State> s) {
    ParseResult<XtreamAccountInfo> r = co_await s->api.getAccountInfo();
    // An answer without an auth value counts as false. A request that fails throws instead, so
    // false means that the provider did answer.
    co_return r.value.user_info.auth.value_or(false);
}

QCoro::Task<QList<ShortEpgListing>> shortEpgOf(std::shared_ptr<XtreamClient::State> s, qint64 id) {
    ParseResult<QList<ShortEpgListing>> r = co_await s->api.getShortEpg(id, 3);
    co_return std::move(r.value);
}

QCoro::Task<QList<EpgTableListing>> epgTableOf(std::shared_ptr<XtreamClient::State> s, qint64 id) {
    ParseResult<QList<EpgTableListing>> r = co_await s->api.getEpgTable(id);
    co_return std::move(r.value);
}

QCoro::Task<SeriesInfo> seriesInfoOf(std::shared_ptr<XtreamClient::State> s, qint64 id) {
    ParseResult<SeriesInfo> r = co_await s->api.getSeriesInfo(id);
    co_return std::move(r.value);
}

std::optional<QString> guideText(const std::optional<QString>& raw) {
    // Blank text counts as absent. Anything else goes through decodeMaybeBase64, since guide texts
    // may come encoded or plain.
    const std::optional<QString> t = nonEmptyText(raw);
    if (!t)
        return std::nullopt;
    return decodeMaybeBase64(*t);
}

// Makes one programme from either kind of listing, or none when there is no title. As a side
// effect it updates *offset, which an untitled listing never reaches because the function returns
// before that.
template <class Listing>
std::optional<EpgProgram> programmeOf(const Listing& l, const QString& itemId,
                                      std::chrono::milliseconds* offset) {
    const std::optional<QString> title = guideText(l.title);
    if (!title)
        return std::nullopt;
    // The offset is start minus start_timestamp: a start that reads two hours later than its
    // timestamp gives +7200000 ms. Each listing with both values overwrites the one before, so the
    // last in answer order stays.
    if (l.start && l.start_timestamp)
        *offset = std::chrono::milliseconds(l.start_timestamp->msecsTo(*l.start));
    EpgProgram p;
    p.stream_id = itemId;
    p.title = *title;
    // The epoch timestamps win over the written times, which can be shifted by the offset learned
    // above. Start and end fall back separately, so one may come from a timestamp and the other
    // from a written time.
    p.start = l.start_timestamp ? l.start_timestamp : l.start;
    p.end = l.stop_timestamp ? l.stop_timestamp : l.end;
    // The two listing types are read for different extra fields, so the branch is chosen at
    // compile time. Short listings have a third source for the end, and table listings carry the
    // archive flag.
    if constexpr (std::is_same_v<Listing, ShortEpgListing>) {
        if (!p.end)
            p.end = l.stop;
    } else {
        p.has_archive = l.has_archive;
    }
    p.description = guideText(l.description);
    return p;
}

// The first `most` listings that make a programme, in order of start (those without a start
// first).
template <class Listing>
QList<EpgProgram> programmesOf(const QList<Listing>& listings, qsizetype most,
                               const QString& itemId, std::chrono::milliseconds* offset) {
    QList<EpgProgram> out;
    // The bound applies to the listings looked at, not to the programmes made: with most = 3 and
    // an untitled second listing, two programmes result.
    for (qsizetype i = 0; i < listings.size() && i < most; ++i)
        if (std::optional<EpgProgram> p = programmeOf(listings[i], itemId, offset))
            out.append(std::move(*p));
    std::sort(out.begin(), out.end(), [](const EpgProgram& a, const EpgProgram& b) {
        // Two programmes without a start compare as equal, which std::sort needs for a consistent
        // order. The sort is not stable, so programmes with the same start have no fixed order
        // among themselves.
        if (!a.start || !b.start)
            return !a.start && b.start;
        return *a.start < *b.start;
    });
    return out;
}

// Season and episode numbers are 32-bit everywhere they are kept and shown: a number past
// that range is no real one and reads as absent, never cut to its low bits (4294967297
// would otherwise file its episodes under season 1).
std::optional<int> episodeNumber(std::optional<qint64> n) {
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

QList<CatalogEpisode> episodesOf(const SeriesInfo& info) {
    QList<CatalogEpisode> out;
    for (const SeriesSeasonEpisodes& season : info.episodes) {
        // The key of the season group is the fallback for episodes that name no usable season. A
        // key that is not a number, or is out of range, gives 0.
        const int keyNumber = episodeNumber(parseIntegerLiteral(season.key)).value_or(0);
        for (const SeriesInfoEpisode& e : season.episodes) {
            if (!e.id)
                continue;
            CatalogEpisode c;
            c.id = numberText(*e.id);
            c.title = nonEmptyText(e.title).value_or(QStringLiteral("Episodio"));
            // The episode's own season wins over the group key. Under key "2", a season of 3 stays
            // 3, while an absent one or 4294967297 becomes 2.
            c.season = episodeNumber(e.season).value_or(keyNumber);
            c.episode_number = episodeNumber(e.episode_num).value_or(0);
            // The written duration is preferred; the seconds are used only when it is blank.
            c.runtime = nonEmptyText(e.info.duration);
            if (!c.runtime)
                c.runtime = secondsAsMinutesText(e.info.duration_secs);
            c.extension = nonEmptyText(e.container_extension);
            c.direct_source = nonEmptyText(e.direct_source);
            out.append(std::move(c));
        }
    }
    // Episodes with an unknown season or number hold 0 and so sort ahead of those numbered from 1.
    // The title settles ties.
    std::sort(out.begin(), out.end(), [](const CatalogEpisode& a, const CatalogEpisode& b) {
        if (a.season != b.season)
            return a.season < b.season;
        if (a.episode_number != b.episode_number)
            return a.episode_number < b.episode_number;
        return a.title < b.title;
    });
    return out;
}

QString catchupRefusedText() {
    return translate(
        QStringLiteral("El proveedor no permite volver a ver programas de este canal."));
}

} // namespace

// ---- client ----

static std::shared_ptr<XtreamClient::State> makeState(const XtreamConfig& config,
                                                      const XtreamLimits& limits) {
    const QString server = normalizeServerUrl(config.serverUrl);
    const std::optional<QUrl> url = parseUrl(server);
    // A scheme and nothing after it ("http://"): no request can go anywhere, so the user's
    // address is what to check.
    const QString typed = trimText(config.serverUrl);
    const qsizetype afterScheme = typed.indexOf(QLatin1String("://")) + 3;
    const bool noHost =
        afterScheme >= 3 &&
        (afterScheme == typed.size() || typed[afterScheme] == u'/' || typed[afterScheme] == u':');
    // An address with a scheme but no host is left for the next check, which answers with a text
    // for the user instead of a FormatError. Past both checks url holds a value, so it can be
    // dereferenced below.
    if (!noHost && (!url || url->host().isEmpty()))
        throw FormatError(QStringLiteral("the server address is not a URL"));
    if (noHost)
        throw UserFacingError(translate(QStringLiteral(
            "No se pudo conectar con tu proveedor. Revisa la dirección y tu conexión.")));
    return std::make_shared<XtreamClient::State>(
        config, limits, *url, buildXtreamEndpoints(server, config.username, config.password));
}

XtreamClient::XtreamClient(const XtreamConfig& config, const XtreamLimits& limits)
    : state_(makeState(config, limits)) {}

XtreamClient::~XtreamClient() {
    // Releasing state_ alone would not stop anything, because pending coroutines hold shares of
    // it. Closing aborts their requests, so they end soon and State is freed with the last of
    // them.
    close();
}

void XtreamClient::close() {
    state_->http.close();
}
const XtreamConfig& XtreamClient::config() const {
    return state_->config;
}
XtreamApi& XtreamClient::api() {
    // The reference points into State and must not be kept beyond the client's life. The same goes
    // for config() and http().
    return state_->api;
}
ProviderHttpClient& XtreamClient::http() {
    return state_->http;
}
std::chrono::milliseconds XtreamClient::serverTimeOffset() const {
    return state_->offset;
}
void XtreamClient::setServerTimeOffset(std::chrono::milliseconds offset) {
    // Not permanent: the next guide answer with a usable pair of times replaces it.
    state_->offset = offset;
}

QUrl XtreamClient::streamUrl(const QString& kind, qint64 id, const QString& extension) const {
    QUrl base = state_->server;
    // appendSegments keeps the query of its base, so query and fragment are cleared first. Kind
    // "movie", id 42 and extension "mkv" give <server>/movie/<user>/<password>/42.mkv.
    base.setQuery(QString());
    base.setFragment(QString());
    return appendSegments(base, {kind, state_->config.username, state_->config.password,
                                 QString::number(id) + u'.' + extension});
}

QUrl XtreamClient::buildCatchupUrl(const CatalogItem& item, const EpgProgram& programme) const {
    // An end equal to the start is refused too, so the duration computed below is always positive.
    // The check stands outside the try block to keep its own message.
    if (!programme.start || !programme.end || *programme.end <= *programme.start)
        throw UserFacingError(
            translate(QStringLiteral("La programación no tiene fechas válidas.")));
    try {
        // Only the start is shifted; the duration comes from the unshifted times. A programme from
        // 18:00 to 19:30 with an offset of two hours is requested from 20:00 for 90 minutes.
        const QDateTime start = programme.start->addMSecs(state_->offset.count());
        const std::chrono::milliseconds duration(programme.start->msecsTo(*programme.end));
        const QString extension = liveExtension(item.extension);
        const qint64 id = parseItemId(item.id);
        return state_->api.timeshiftUrl(duration, extension, start, id);
    } catch (...) {
        // Whatever fails while the URL is put together, such as a live base with too few segments,
        // reaches the user as one and the same message.
        throw UserFacingError(catchupRefusedText());
    }
}

QCoro::Task<QList<CatalogCategory>> XtreamClient::fetchCategories(ContentType type) {
    return guardProviderRequest(categoriesOf(state_, type));
}

QCoro::Task<QList<CatalogItem>> XtreamClient::fetchStreams(ContentType type) {
    return guardProviderRequest(streamsOf(state_, type));
}

QCoro::Task<qsizetype> XtreamClient::streamStreams(ContentType type,
                                                   std::function<void(XtreamItemBatch&&)> sink,
                                                   qsizetype batchItems) {
    // A batch size of zero or less is raised to 1, so each kept entry is then handed over alone.
    return guardProviderRequest(
        streamedStreamsOf(state_, type, std::move(sink), std::max<qsizetype>(1, batchItems)));
}

QCoro::Task<QList<CatalogItem>> XtreamClient::fetchLiveStreams() {
    return fetchStreams(ContentType::live);
}
QCoro::Task<QList<CatalogItem>> XtreamClient::fetchVodStreams() {
    return fetchStreams(ContentType::vod);
}
QCoro::Task<QList<CatalogItem>> XtreamClient::fetchSeries() {
    return fetchStreams(ContentType::series);
}

QCoro::Task<VodInfo> XtreamClient::requestVodInfo(qint64 streamId) {
    // Returned without guardProviderRequest, so raw errors such as TimeoutError reach the caller.
    // movieDetails adds the guard for its own use.
    return vodInfoOf(state_, streamId);
}

QCoro::Task<bool> XtreamClient::checkCredentials() {
    return guardProviderRequest(credentialsOf(state_));
}

// A finished task with an empty result. It lets the fetch methods stay plain functions that choose
// between two tasks, so no coroutine frame depends on the client object.
static QCoro::Task<QList<EpgProgram>> noProgrammes() {
    co_return QList<EpgProgram>();
}

static QCoro::Task<QList<EpgProgram>> shortGuide(std::shared_ptr<XtreamClient::State> s, qint64 id,
                                                 QString itemId) {
    const QList<ShortEpgListing> listings = co_await guardProviderRequest(shortEpgOf(s, id));
    // Three listings were requested, and the bound is applied again in case the answer holds more.
    // The pointer to offset stays valid because this coroutine holds its own share of State.
    co_return programmesOf(listings, 3, itemId, &s->offset);
}

QCoro::Task<QList<EpgProgram>> XtreamClient::fetchShortEpg(QString itemId) {
    const std::optional<qint64> id = parseIntegerLiteral(itemId);
    if (!id)
        return noProgrammes();
    return shortGuide(state_, *id, std::move(itemId));
}

static QCoro::Task<QList<EpgProgram>> guideTable(std::shared_ptr<XtreamClient::State> s, qint64 id,
                                                 QString itemId) {
    // The guard covers only the request. The size check below runs outside it and therefore throws
    // a text for the user itself.
    const QList<EpgTableListing> listings = co_await guardProviderRequest(epgTableOf(s, id));
    // One channel's table holds at most the widest guide window (16 days) of programmes.
    if (listings.size() > 16 * catalogLimits().programmesPerChannelDay)
        throw UserFacingError(catalogTooLargeText());
    co_return programmesOf(listings, listings.size(), itemId, &s->offset);
}

QCoro::Task<QList<EpgProgram>> XtreamClient::fetchEpgTable(QString itemId) {
    const std::optional<qint64> id = parseIntegerLiteral(itemId);
    if (!id)
        return noProgrammes();
    return guideTable(state_, *id, std::move(itemId));
}

static QCoro::Task<QList<CatalogEpisode>> noEpisodes() {
    co_return QList<CatalogEpisode>();
}

static QCoro::Task<QList<CatalogEpisode>> seriesEpisodes(std::shared_ptr<XtreamClient::State> s,
                                                         qint64 id) {
    const SeriesInfo info = co_await guardProviderRequest(seriesInfoOf(s, id));
    co_return episodesOf(info);
}

QCoro::Task<QList<CatalogEpisode>> XtreamClient::fetchSeriesEpisodes(QString seriesId) {
    // An id that is not a number gives an empty list, and no request is sent.
    const std::optional<qint64> id = parseIntegerLiteral(seriesId);
    if (!id)
        return noEpisodes();
    return seriesEpisodes(state_, *id);
}

namespace {

// use(client) with a client made, used and closed in this pool thread only. Like the
// requests, a client that cannot be built fails with a user text.
template <class Use>
auto withClientInThisThread(const XtreamConfig& config, const XtreamLimits& limits, Use use) {
    // Building the client has its own try block so that only errors from there are reworded.
    // Errors from use() pass through as they are.
    std::optional<XtreamClient> made;
    try {
        made.emplace(config, limits);
    } catch (const ReadyToShowError&) {
        // Already worded for the user, so it passes unchanged. This handler must come first, or
        // the general one below would catch the error and replace its text.
        throw;
    } catch (const std::exception& e) {
        throw UserFacingError(friendlyProviderError(e));
    }
    XtreamClient& client = *made;
    try {
        // A void result cannot be stored in a variable, hence two branches. In the other one the
        // result is taken before the client is closed, since closing aborts running requests.
        if constexpr (std::is_void_v<std::invoke_result_t<Use&, XtreamClient&>>) {
            use(client);
            client.close();
        } else {
            auto result = use(client);
            client.close();
            return result;
        }
    } catch (...) {
        // The destructor closes the client once more when made goes out of scope, which is
        // harmless because close() can be repeated.
        client.close();
        throw;
    }
}

} // namespace

QFuture<QList<CatalogItem>> fetchStreamsInBackground(const XtreamConfig& config, ContentType type,
                                                     const XtreamLimits& limits) {
    // Config and limits are captured by value because the job may run after the caller has
    // returned.
    return WorkerPool::shared().run([config, type, limits] {
        return withClientInThisThread(config, limits, [type](XtreamClient& client) {
            return waitForTask(client.fetchStreams(type));
        });
    });
}

XtreamListStream streamStreamsInBackground(const XtreamConfig& config, ContentType type,
                                           const XtreamLimits& limits, qsizetype batchItems,
                                           std::size_t capacity) {
    XtreamListStream stream;
    stream.channel = std::make_shared<XtreamItemChannel>(capacity);
    // The worker holds its own share of the channel, so the channel outlives a reader that drops
    // the returned stream early.
    stream.done = WorkerPool::shared().run([channel = stream.channel, config, type, limits,
                                            batchItems] {
        try {
            withClientInThisThread(config, limits, [&](XtreamClient& client) {
                waitForTask(client.streamStreams(
                    type, [&channel](XtreamItemBatch&& batch) { channel->push(std::move(batch)); },
                    batchItems));
            });
            // Reached only after withClientInThisThread has closed the client, so a reader that
            // sees the end of the channel knows that the requests are over.
            channel->close();
        } catch (...) {
            // The failure travels through the channel and is not rethrown, so done finishes
            // normally either way and does not tell success from failure.
            channel->close(std::current_exception());
        }
    });
    return stream;
}

static QCoro::Task<std::optional<ContentDetails>> noDetails() {
    co_return std::nullopt;
}

static QCoro::Task<std::optional<ContentDetails>> movieDetails(XtreamClient& client, qint64 id) {
    // The client reference is used only to start the request and is not touched after the await.
    // From then on the share of State held by vodInfoOf carries the work.
    const VodInfo info = co_await guardProviderRequest(client.requestVodInfo(id));
    co_return movieDetailsOf(info);
}

QCoro::Task<std::optional<ContentDetails>> fetchMovieDetails(XtreamClient& client,
                                                             QString streamId) {
    const std::optional<qint64> id = parseIntegerLiteral(streamId);
    if (!id)
        return noDetails();
    return movieDetails(client, *id);
}

} // namespace vindrel::catalog
