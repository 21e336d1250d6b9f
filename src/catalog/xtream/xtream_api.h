#pragma once
// The Xtream Codes request layer: server URL normalisation, endpoint and stream URLs, the
// "player_api.php" actions with their fixed headers and time limits, redaction of
// credentials in failure texts.
//
// Credentials in paths: the user name and the password each stay ONE path segment ("/",
// "?", "#", "%" and blanks percent-encoded; "+" and "&" kept), so a password such as
// "a+b/c&d" gives working stream, live base and timeshift URLs.
#include "catalog/core/records.h"
#include "catalog/http/provider_http.h"
#include "catalog/json/json_payload.h"
#include "catalog/xtream/xtream_records.h"
#include "catalog/xtream/xtream_text.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

namespace vindrel::catalog {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds kXtreamHeadTimeout = 30s;
inline constexpr std::chrono::milliseconds kXtreamDetailTimeout = 25s; // VOD and series info
inline const QByteArray kXtreamUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";
inline const QByteArray kXtreamAccept = "application/json,text/plain,*/*";

// List answers keep at most this much of each JSON string: every text taken from them is cut
// to kMaxXtreamTextChars (an escape is 6 bytes per UTF-16 unit), so the cut never changes
// what is kept, and a name of hundreds of megabytes is never held.
inline constexpr qsizetype kXtreamListStringBytes = 6 * kMaxXtreamTextChars + 16;
// Inflated bytes a list answer may bring in all, most of them dropped as above.
inline constexpr qint64 kMaxXtreamReceivedBytes = 4 * kMaxProviderBodyBytes;

// Time limits of one client; tests shorten them.
struct XtreamLimits {
    std::chrono::milliseconds head = kXtreamHeadTimeout;
    std::chrono::milliseconds detail = kXtreamDetailTimeout;
    std::chrono::milliseconds bodyInactivity = kBodyInactivityTimeout;
};

// Trimmed, "http://" added unless it starts with "http://" or "https://", a trailing
// "/player_api.php" or "/get.php" removed, no query, fragment or trailing "/".
QString normalizeServerUrl(const QString& text);

struct XtreamEndpoints {
    QUrl playerApi; // <server>/player_api.php?username=..&password=..
    QUrl liveBase;  // <server>/<user>/<password>
};
XtreamEndpoints buildXtreamEndpoints(const QString& server, const QString& username,
                                     const QString& password);

// One path segment in URL form.
QString encodeXtreamPathSegment(const QString& segment);
// The base's non-empty segments followed by the non-empty segments of the relative path
// (split at "/"); scheme, authority and query of the base stay.
QUrl appendPathSegments(const QUrl& base, const QString& relativePath);
// The same with each given text as exactly one segment, an empty text too.
QUrl appendSegments(const QUrl& base, const QStringList& segments);

// Credential values (the "username"/"password" query values, also where they form path
// segments), secret-looking query values and user information become "***".
QUrl redactUrl(const QUrl& uri);

// The last two path segments of the live base (user name, password); RequestException when
// there are fewer.
StreamCredentials credentialsFromLiveBase(const QUrl& liveBase);

struct FetchedBody {
    QByteArray text; // valid UTF-8
    qint64 size = 0;
};

class XtreamApi {
  public:
    XtreamApi(ProviderHttpClient& http, XtreamEndpoints endpoints, XtreamLimits limits);

    const QUrl& liveBaseUri() const { return endpoints_.liveBase; }
    const XtreamLimits& limits() const { return limits_; }

    // The player API URI with "action" and the extra values (a repeated key replaces the
    // earlier value in place), form-encoded.
    QUrl requestUri(const QString& action, const QList<QPair<QString, QString>>& extra = {}) const;

    // GET with the fixed headers; RequestException unless the status is 200, FormatError for
    // malformed UTF-8. overall (0: none) bounds head and body together. maxStringBytes (0:
    // none) cuts every JSON string of the body as it arrives (CappedJsonBody).
    QCoro::Task<FetchedBody> fetchBody(QUrl uri, std::chrono::milliseconds overall = 0ms,
                                       qsizetype maxStringBytes = 0);

    template <class T>
    QCoro::Task<ParseResult<T>> getJson(QUrl uri, PayloadDecoder<T> decoder,
                                        std::chrono::milliseconds overall = 0ms,
                                        qsizetype maxStringBytes = 0) {
        FetchedBody body = co_await fetchBody(std::move(uri), overall, maxStringBytes);
        co_return co_await decodeJsonPayload<T>(ParsePayloadType::json, body.size, kParseOptions,
                                                std::move(decoder), std::move(body.text));
    }

    QCoro::Task<ParseResult<QList<XtreamCategory>>> getCategories(ContentType type);
    QCoro::Task<ParseResult<QList<XtreamLiveItem>>> getLiveStreams();
    QCoro::Task<ParseResult<QList<XtreamVodItem>>> getVodStreams();
    QCoro::Task<ParseResult<QList<XtreamSeriesItem>>> getSeries();
    QCoro::Task<ParseResult<SeriesInfo>> getSeriesInfo(std::optional<qint64> seriesId);
    QCoro::Task<ParseResult<VodInfo>> getVodInfo(std::optional<qint64> streamId);
    QCoro::Task<ParseResult<QList<ShortEpgListing>>> getShortEpg(qint64 streamId, int limit);
    QCoro::Task<ParseResult<QList<EpgTableListing>>> getEpgTable(std::optional<qint64> streamId);
    QCoro::Task<ParseResult<XtreamAccountInfo>> getAccountInfo();

    // <server>/timeshift/<user>/<password>/<minutes>/<YYYY-MM-DD:HH-MM>/<id>.<extension>;
    // RequestException when the live base has too few segments.
    QUrl timeshiftUrl(std::chrono::milliseconds duration, const QString& extension,
                      const QDateTime& start, qint64 id) const;

  private:
    ProviderHttpClient& http_;
    XtreamEndpoints endpoints_;
    XtreamLimits limits_;
};

} // namespace vindrel::catalog
