/*
 * Builds the addresses of an Xtream server, reads its answers within size limits, and masks
 * credentials in the addresses that failure messages show. A server text becomes two endpoints: an
 * API address with user name and password in its query, and a live base with them as its last two
 * path segments. Requests set an action and its parameters on the first through requestUri and go
 * to getJson with a matching decoder, while timeshiftUrl takes the second apart by position. The
 * order user name, then password is therefore a contract between buildXtreamEndpoints,
 * credentialsFromLiveBase and timeshiftUrl. Paths stay percent-encoded on the way through
 * withPath, so code that compares or reuses a segment decodes it first.
 */
#include "catalog/xtream/xtream_api.h"

#include "catalog/json/capped_json_body.h"
#include "catalog/sources/catchup_urls.h"
#include "common/errors.h"
#include "common/text.h"
#include "common/url.h"

namespace vindrel::catalog {

namespace {

// Empty segments are dropped, so "/a//b/" gives {a, b}. Where an empty segment has a meaning by
// its position, liveBaseSegments is used instead.
QStringList encodedSegments(const QUrl& url) {
    return url.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
}

// The URL with the given (already encoded) path segments and query; no fragment.
QUrl withPath(const QUrl& base, const QStringList& encoded, const std::optional<QString>& query) {
    // Only scheme and authority are left in root; path and query are then joined on as text.
    // Segments that are already encoded are thus not encoded a second time, and an empty one
    // stays: {a, "", b} becomes "/a//b".
    QUrl root = base;
    root.setPath(QString());
    root.setQuery(QString());
    root.setFragment(QString());
    QString text = root.toString(QUrl::FullyEncoded);
    for (const QString& s : encoded)
        text += u'/' + s;
    if (query)
        text += u'?' + *query;
    return QUrl::fromEncoded(text.toUtf8(), QUrl::TolerantMode);
}

struct QueryPair {
    QString key;   // decoded
    QString value; // decoded
};

// "+" must become a blank before the percent decoding; the other way round, an encoded plus would
// be lost as well. "a+b%2Bc" gives "a b+c".
QString formDecode(QStringView part) {
    QByteArray bytes = part.toUtf8();
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

QList<QueryPair> queryPairs(const QUrl& url) {
    QList<QueryPair> out;
    const QString query = url.query(QUrl::FullyEncoded);
    for (QStringView part : QStringView(query).split(u'&', Qt::SkipEmptyParts)) {
        // The first "=" divides the pair, so "a=b=c" has the value "b=c". A part without "=" is a
        // key with an empty value. Order and repeated keys are kept.
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0)
            out.append({formDecode(part), QString()});
        else
            out.append({formDecode(part.left(eq)), formDecode(part.mid(eq + 1))});
    }
    return out;
}

// Short names must match in full, so that "author" is not taken for "auth"; "token", "secret" and
// "password" count anywhere in the key, as in "access_token". The key is expected decoded, and its
// case does not matter.
bool isSecretKey(const QString& key) {
    const QString k = key.toLower();
    static const QStringList exact = {
        QStringLiteral("username"),      QStringLiteral("user"),   QStringLiteral("password"),
        QStringLiteral("pass"),          QStringLiteral("pwd"),    QStringLiteral("auth"),
        QStringLiteral("authorization"), QStringLiteral("apikey"), QStringLiteral("api_key")};
    return exact.contains(k) || k.contains(QLatin1String("token")) ||
           k.contains(QLatin1String("secret")) || k.contains(QLatin1String("password"));
}

// API addresses carry the user name and password in their query, so the address passes through
// redactUrl before it becomes part of an error text.
QString statusMessage(const QUrl& uri, int status) {
    return QStringLiteral("Request to ") + redactUrl(uri).toString(QUrl::FullyEncoded) +
           QStringLiteral(" failed with status code ") + QString::number(status) + u'.';
}

ProviderRequest apiRequest(const QUrl& uri, const XtreamLimits& limits,
                           std::chrono::milliseconds overall) {
    ProviderRequest r;
    r.url = uri;
    r.headers = {{QByteArrayLiteral("User-Agent"), kXtreamUserAgent},
                 {QByteArrayLiteral("Accept"), kXtreamAccept}};
    r.headTimeout = limits.head;
    r.overallTimeout = overall;
    return r;
}

QString actionFor(ContentType type) {
    switch (type) {
    case ContentType::live:
        return QStringLiteral("get_live_categories");
    case ContentType::vod:
        return QStringLiteral("get_vod_categories");
    case ContentType::series:
        // Leaves the switch for the return below it, which gives the function a result on every
        // path.
        break;
    }
    return QStringLiteral("get_series_categories");
}

QString text(const char* s) {
    return QString::fromLatin1(s);
}

// T is deduced from the decode function's signature, so a decoder cannot be paired with a request
// method of another result type.
template <class T> PayloadDecoder<T> decoderOf(ParseResult<T> (*decode)(QByteArrayView)) {
    return [decode](const QByteArray& body) { return decode(body); };
}

} // namespace

QString normalizeServerUrl(const QString& input) {
    QString text = trimText(input);
    if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://")))
        text.prepend(QLatin1String("http://"));
    QUrl url(text, QUrl::TolerantMode);
    QString path = url.path(QUrl::FullyEncoded);
    // The lengths 15 and 8 include the slash before the script name and must change with the
    // literals.
    if (path.endsWith(QLatin1String("/player_api.php")))
        path.chop(15);
    else if (path.endsWith(QLatin1String("/get.php")))
        path.chop(8);
    if (path.endsWith(u'/'))
        path.chop(1);
    url.setQuery(QString());
    url.setFragment(QString());
    url.setPath(path, QUrl::TolerantMode);
    QString out = normaliseUrl(url).toString(QUrl::FullyEncoded);
    if (out.endsWith(u'/'))
        out.chop(1);
    return out;
}

QString encodeXtreamPathSegment(const QString& segment) {
    return percentEncodeBytes(segment, isPlainSegmentChar);
}

// For a path written as text: empty parts vanish here. Values that may be empty, such as
// credentials, go to appendSegments as a list.
QUrl appendPathSegments(const QUrl& base, const QString& relativePath) {
    QString rel = trimText(relativePath);
    while (rel.startsWith(u'/'))
        rel.remove(0, 1);
    return appendSegments(base, rel.split(u'/', Qt::SkipEmptyParts));
}

// Expects plain segments and encodes them, while those of the base are taken over as they are. The
// base keeps its query but loses its fragment.
QUrl appendSegments(const QUrl& base, const QStringList& segments) {
    QStringList encoded = encodedSegments(base);
    // An empty user name or password is still its segment ("//"): the server reads the
    // path by position.
    for (const QString& s : segments)
        encoded.append(encodeXtreamPathSegment(s));
    std::optional<QString> query;
    if (base.hasQuery())
        query = base.query(QUrl::FullyEncoded);
    return withPath(base, encoded, query);
}

XtreamEndpoints buildXtreamEndpoints(const QString& server, const QString& username,
                                     const QString& password) {
    QString text = trimText(server);
    if (text.endsWith(u'/'))
        text.chop(1);
    const QUrl base(text, QUrl::TolerantMode);
    XtreamEndpoints e;
    const QUrl api = appendPathSegments(base, QStringLiteral("player_api.php"));
    // The query is set anew here, so one that came with the server text does not reach the API
    // address.
    e.playerApi = withPath(api, encodedSegments(api),
                           formQuery({{QStringLiteral("username"), username},
                                      {QStringLiteral("password"), password}}));
    // Two list items rather than a "user/password" text, so that each takes up exactly one segment
    // even when it is empty or contains a slash.
    e.liveBase = appendSegments(base, {username, password});
    return e;
}

QUrl redactUrl(const QUrl& uri) {
    std::optional<QString> username;
    std::optional<QString> password;
    const QList<QueryPair> pairs = queryPairs(uri);
    for (const QueryPair& p : pairs) {
        if (p.key == u"username" && !username)
            username = p.value;
        else if (p.key == u"password" && !password)
            password = p.value;
    }
    QStringList segments = encodedSegments(uri);
    for (QString& s : segments) {
        const QString decoded = QUrl::fromPercentEncoding(s.toUtf8());
        if ((username && decoded == *username) || (password && decoded == *password))
            s = QStringLiteral("***");
    }
    std::optional<QString> query;
    if (uri.hasQuery()) {
        QStringList parts;
        const QString raw = uri.query(QUrl::FullyEncoded);
        for (const QString& part : raw.split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype eq = part.indexOf(u'=');
            const QString key = eq < 0 ? part : part.left(eq);
            // The key is decoded only for the test and written back in its raw form, so an encoded
            // spelling of a secret key is recognised too. A secret key without "=" also gets
            // "=***".
            if (isSecretKey(formDecode(key)))
                parts << key + QStringLiteral("=***");
            else
                parts << part;
        }
        query = parts.join(u'&');
    }
    QUrl out = withPath(uri, segments, query);
    if (!uri.userInfo().isEmpty())
        out.setUserInfo(QStringLiteral("***"));
    // withPath drops the fragment, so it has to be put back.
    if (uri.hasFragment())
        out.setFragment(uri.fragment(QUrl::FullyEncoded), QUrl::TolerantMode);
    return out;
}

namespace {
// Every segment of the live base, empty ones included (an empty user name or password).
QStringList liveBaseSegments(const QUrl& liveBase) {
    // Splitting keeps empty parts: "/x//p" gives {"", x, "", p}, and without the leading one {x,
    // "", p}. An empty path ends as an empty list.
    QStringList segments = liveBase.path(QUrl::FullyEncoded).split(u'/');
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst(); // before the leading "/"
    return segments;
}
} // namespace

// Reads from the end, so the server may have any number of path segments of its own. "/x/u/p"
// gives u and p; "/x//p" gives an empty user name and p. Fewer than two segments throw.
StreamCredentials credentialsFromLiveBase(const QUrl& liveBase) {
    const QStringList segments = liveBaseSegments(liveBase);
    if (segments.size() < 2)
        throw RequestException(
            QStringLiteral("Unable to infer stream credentials for timeshift URL generation."));
    return {QUrl::fromPercentEncoding(segments[segments.size() - 2].toUtf8()),
            QUrl::fromPercentEncoding(segments.last().toUtf8())};
}

XtreamApi::XtreamApi(ProviderHttpClient& http, XtreamEndpoints endpoints, XtreamLimits limits)
    : http_(http), endpoints_(std::move(endpoints)), limits_(limits) {}

QUrl XtreamApi::requestUri(const QString& action,
                           const QList<QPair<QString, QString>>& extra) const {
    QList<QPair<QString, QString>> values;
    // The pairs are decoded first, so formQuery receives plain text here just as it does in
    // buildXtreamEndpoints.
    for (const QueryPair& p : queryPairs(endpoints_.playerApi))
        values.append({p.key, p.value});
    // Replaces the first pair with the same key, or appends one, so an action already in the
    // endpoint's query is not sent twice. Extras come after the action and would override it under
    // the same key.
    auto put = [&values](const QString& key, const QString& value) {
        for (auto& [k, v] : values) {
            if (k == key) {
                v = value;
                return;
            }
        }
        values.append({key, value});
    };
    put(QStringLiteral("action"), action);
    for (const auto& [k, v] : extra)
        put(k, v);
    return withPath(endpoints_.playerApi, encodedSegments(endpoints_.playerApi), formQuery(values));
}

// The address is taken by value because the coroutine still needs it after suspending, when a
// caller's temporary would be gone. With maxStringBytes at 0 or below the body is fetched in one
// go; otherwise it is read chunk by chunk through CappedJsonBody.
QCoro::Task<FetchedBody> XtreamApi::fetchBody(QUrl uri, std::chrono::milliseconds overall,
                                              qsizetype maxStringBytes) {
    const ProviderRequest request = apiRequest(uri, limits_, overall);
    if (maxStringBytes <= 0) {
        ProviderBody answer = co_await http_.fetch(request);
        if (answer.status != 200)
            throw RequestException(statusMessage(uri, answer.status), answer.status);
        if (!QByteArrayView(answer.body).isValidUtf8())
            throw FormatError(text("the answer is not valid UTF-8"));
        FetchedBody out;
        // The size has to be read before the body is moved out.
        out.size = answer.body.size();
        out.text = std::move(answer.body);
        co_return out;
    }
    std::unique_ptr<ProviderHttpResponse> response = co_await http_.send(request);
    if (response->status() != 200) {
        const int status = response->status();
        response->abort();
        throw RequestException(statusMessage(uri, status), status);
    }
    // Strings are cut as the body arrives: what is kept is bounded like any answer, and what
    // arrives in all (the dropped bytes still cost time) a few times that.
    CappedJsonBody body(maxStringBytes);
    while (std::optional<QByteArray> chunk = co_await response->nextChunk()) {
        body.append(*chunk);
        // Both limits are tested after each chunk, so they can be exceeded by no more than the
        // last one before the reading is aborted.
        if (body.keptBytes() > kMaxProviderBodyBytes ||
            body.receivedBytes() > kMaxXtreamReceivedBytes) {
            response->abort();
            throw FormatError(text("the body is larger than the limit"));
        }
    }
    if (!body.isValidUtf8())
        throw FormatError(text("the answer is not valid UTF-8"));
    FetchedBody out;
    // This is the size after the cutting, not the number of bytes received, and it is read before
    // take() hands the text over.
    out.size = body.keptBytes();
    out.text = body.take();
    co_return out;
}

QCoro::Task<ParseResult<QList<XtreamCategory>>> XtreamApi::getCategories(ContentType type) {
    // Default arguments can only be left out from the right, so the 0ms must be written for the
    // string cap to follow it.
    return getJson(requestUri(actionFor(type)), decoderOf(decodeXtreamCategories), 0ms,
                   kXtreamListStringBytes);
}

QCoro::Task<ParseResult<QList<XtreamLiveItem>>> XtreamApi::getLiveStreams() {
    return getJson(requestUri(QStringLiteral("get_live_streams")),
                   decoderOf(decodeXtreamLiveStreams));
}

QCoro::Task<ParseResult<QList<XtreamVodItem>>> XtreamApi::getVodStreams() {
    return getJson(requestUri(QStringLiteral("get_vod_streams")),
                   decoderOf(decodeXtreamVodStreams));
}

QCoro::Task<ParseResult<QList<XtreamSeriesItem>>> XtreamApi::getSeries() {
    return getJson(requestUri(QStringLiteral("get_series")), decoderOf(decodeXtreamSeries));
}

// The co_return is never reached, but it makes this a coroutine: the exception is kept in the task
// and surfaces where the caller awaits it, like a failed request, instead of leaving getSeriesInfo
// directly.
static QCoro::Task<ParseResult<SeriesInfo>> refusedSeriesInfo() {
    throw RequestException(text("seriesId is required for seriesInfo requests."));
    co_return ParseResult<SeriesInfo>();
}

QCoro::Task<ParseResult<SeriesInfo>> XtreamApi::getSeriesInfo(std::optional<qint64> seriesId) {
    // Only a missing id is refused; 0 is sent like any other number.
    if (!seriesId)
        return refusedSeriesInfo();
    return getJson(requestUri(QStringLiteral("get_series_info"),
                              {{QStringLiteral("series_id"), QString::number(*seriesId)}}),
                   decoderOf(decodeSeriesInfo), limits_.detail);
}

static QCoro::Task<ParseResult<VodInfo>> refusedVodInfo() {
    throw RequestException(text("streamId is required for vodInfo requests."));
    co_return ParseResult<VodInfo>();
}

QCoro::Task<ParseResult<VodInfo>> XtreamApi::getVodInfo(std::optional<qint64> streamId) {
    if (!streamId)
        return refusedVodInfo();
    return getJson(requestUri(QStringLiteral("get_vod_info"),
                              {{QStringLiteral("vod_id"), QString::number(*streamId)}}),
                   decoderOf(decodeVodInfo), limits_.detail);
}

QCoro::Task<ParseResult<QList<ShortEpgListing>>> XtreamApi::getShortEpg(qint64 streamId,
                                                                        int limit) {
    return getJson(requestUri(QStringLiteral("get_short_epg"),
                              {{QStringLiteral("stream_id"), QString::number(streamId)},
                               {QStringLiteral("limit"), QString::number(limit)}}),
                   decoderOf(decodeShortEpg));
}

static QCoro::Task<ParseResult<QList<EpgTableListing>>> refusedEpgTable() {
    throw RequestException(text("streamId is required for channelEpgTable requests."));
    co_return ParseResult<QList<EpgTableListing>>();
}

QCoro::Task<ParseResult<QList<EpgTableListing>>>
XtreamApi::getEpgTable(std::optional<qint64> streamId) {
    if (!streamId)
        return refusedEpgTable();
    return getJson(requestUri(QStringLiteral("get_simple_data_table"),
                              {{QStringLiteral("stream_id"), QString::number(*streamId)}}),
                   decoderOf(decodeEpgTable));
}

QCoro::Task<ParseResult<XtreamAccountInfo>> XtreamApi::getAccountInfo() {
    // Sends the endpoint without an action, with just the credentials in its query.
    return getJson(endpoints_.playerApi, decoderOf(decodeAccountInfo));
}

QUrl XtreamApi::timeshiftUrl(std::chrono::milliseconds duration, const QString& extension,
                             const QDateTime& start, qint64 id) const {
    const StreamCredentials credentials = credentialsFromLiveBase(endpoints_.liveBase);
    QStringList base = liveBaseSegments(endpoints_.liveBase);
    if (base.size() < 2)
        throw RequestException(
            QStringLiteral("Unable to infer stream base path for timeshift URL generation."));
    base.removeLast();
    base.removeLast();
    // Whole minutes, rounded down but at least 1: 30 seconds give 1, and 119 seconds give 1 as
    // well.
    const qint64 minutes = std::max<qint64>(1, duration.count() / 60000);
    // The credentials were decoded by credentialsFromLiveBase and are encoded again here, whereas
    // the segments left in base are still encoded and must not go through this loop.
    for (const QString& s : {QStringLiteral("timeshift"), credentials.username,
                             credentials.password, QString::number(minutes),
                             timeshiftTimeText(start), QString::number(id) + u'.' + extension})
        base.append(encodeXtreamPathSegment(s));
    return withPath(endpoints_.liveBase, base, std::nullopt);
}

} // namespace vindrel::catalog
