/*
 * Turns catalog items and episodes that carry their own URL into playback sources. The URL text is
 * parsed, its scheme is checked against a fixed list, and it is then re-encoded for the player; a
 * failure at either check leaves as an exception, while an absent URL gives no source at all.
 * Header sets are built beside it: a main set and, where one applies, an alternate under another
 * User-Agent. The small text helpers treat absent and blank optional fields alike.
 */
#include "catalog/sources/playback_sources.h"

#include "common/errors.h"
#include "common/text.h"
#include "common/translation.h"
#include "common/url.h"

namespace vindrel::catalog {

const QStringList& knownPlaybackUserAgents() {
    // Built on the first call and shared from then on. The order matters: otherKnownUserAgent
    // returns the first entry that differs.
    static const QStringList agents{kVlcUserAgent, kSmartersUserAgent};
    return agents;
}

bool isKnownPlaybackUserAgent(const QString& userAgent) {
    return knownPlaybackUserAgents().contains(userAgent);
}

// With the VLC agent current this gives the Smarters one; with the Smarters agent, or one not in
// the list, it gives the VLC one.
QString otherKnownUserAgent(const QString& current) {
    for (const QString& agent : knownPlaybackUserAgents())
        if (agent != current)
            return agent;
    return kVlcUserAgent;
}

HeaderMap defaultPlaybackHeaders(const QString& userAgent) {
    HeaderMap headers;
    headers.insert(QStringLiteral("User-Agent"), userAgent);
    headers.insert(QStringLiteral("Accept"), QStringLiteral("*/*"));
    return headers;
}

static QString trimmedOrEmpty(const OptText& text) {
    return text ? trimText(*text) : QString();
}

HeaderMap itemHeaders(const CatalogItem& item) {
    HeaderMap headers;
    const QString userAgent = trimmedOrEmpty(item.user_agent);
    if (!userAgent.isEmpty())
        headers.insert(QStringLiteral("User-Agent"), userAgent);
    const QString referrer = trimmedOrEmpty(item.referrer);
    if (!referrer.isEmpty())
        headers.insert(QStringLiteral("Referer"), referrer);
    return headers;
}

std::optional<HeaderMap> fallbackHeadersFor(const CatalogItem& item) {
    // A User-Agent of spaces alone trims to empty, so such an item still gets the fallback set.
    if (!trimmedOrEmpty(item.user_agent).isEmpty())
        return std::nullopt;
    // No User-Agent can be in this map after the check above; it holds the item's Referer at most.
    HeaderMap headers = itemHeaders(item);
    headers.insert(QStringLiteral("User-Agent"), kVlcUserAgent);
    headers.insert(QStringLiteral("Accept"), QStringLiteral("*/*"));
    return headers;
}

// Trimmed, with its first "." removed wherever it stands.
static QString bareExtension(const OptText& extension) {
    QString text = trimmedOrEmpty(extension);
    // Only one dot goes: ".mp4" becomes "mp4", but "tar.gz" becomes "targz".
    const qsizetype dot = text.indexOf(u'.');
    if (dot >= 0)
        text.remove(dot, 1);
    return text;
}

QString vodExtension(const OptText& extension) {
    // A lone "." is left empty here and so becomes "mp4" too. Case is kept: ".MKV" gives "MKV".
    const QString text = bareExtension(extension);
    return text.isEmpty() ? QStringLiteral("mp4") : text;
}

QString liveExtension(const OptText& extension) {
    return bareExtension(extension).toLower() == u"m3u8" ? QStringLiteral("m3u8")
                                                         : QStringLiteral("ts");
}

qint64 parseItemId(const QString& id) {
    if (const auto value = parseIntegerLiteral(id))
        return *value;
    throw UserFacingError(translate(QStringLiteral("El elemento no tiene un ID válido.")));
}

bool hasPlayableScheme(const QUrl& url) {
    static const QStringList schemes{
        QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("rtmp"),
        QStringLiteral("rtmps"), QStringLiteral("rtsp"),  QStringLiteral("rtsps"),
        QStringLiteral("udp"),   QStringLiteral("rtp"),   QStringLiteral("mms")};
    // A relative URL has an empty scheme, which is not in the list, so it is refused as well.
    return url.isValid() && schemes.contains(url.scheme(), Qt::CaseInsensitive);
}

QString playerUrlText(const QUrl& url, const QString& refusalText) {
    if (!hasPlayableScheme(url))
        throw UserFacingError(translate(refusalText));
    return url.toString(QUrl::FullyEncoded);
}

QString providerUrlForPlayer(const QString& text, const QString& refusalText) {
    const auto url = parseUrl(text);
    // The text itself stays out of the failure: provider URLs often carry passwords.
    if (!url)
        throw FormatError(QStringLiteral("Invalid URL"));
    return playerUrlText(*url, refusalText);
}

std::optional<PlaybackSource> directItemSource(const CatalogItem& item) {
    // An empty result means only that there is no URL; one that is present but unusable throws
    // from providerUrlForPlayer instead.
    if (!item.direct_source || item.direct_source->isEmpty())
        return std::nullopt;
    PlaybackSource source;
    source.url = providerUrlForPlayer(*item.direct_source, kItemNotPlayableText);
    source.title = item.name;
    source.content_type = item.content_type;
    source.headers = itemHeaders(item);
    source.alternate_headers = fallbackHeadersFor(item);
    return source;
}

std::optional<PlaybackSource> directEpisodeSource(const CatalogEpisode& episode,
                                                  const QString& title,
                                                  const QString& currentUserAgent) {
    if (!episode.direct_source || episode.direct_source->isEmpty())
        return std::nullopt;
    PlaybackSource source;
    source.url = providerUrlForPlayer(*episode.direct_source, kEpisodeNotPlayableText);
    source.title = title;
    source.content_type = ContentType::series;
    source.headers = defaultPlaybackHeaders(currentUserAgent);
    // The alternate differs from the main set in its User-Agent alone.
    source.alternate_headers = defaultPlaybackHeaders(otherKnownUserAgent(currentUserAgent));
    return source;
}

} // namespace vindrel::catalog
