// Playable and catch-up sources of the active provider.
#include "catalog/service/catalog_service.h"

#include "catalog/sources/catchup_urls.h"
#include "common/errors.h"
#include "common/translation.h"

#include <QCoroFuture>

namespace vindrel::catalog {

namespace {
ProviderKind kindOf(const ProviderConfig& config) {
    return std::holds_alternative<XtreamConfig>(config) ? ProviderKind::xtream : ProviderKind::m3u;
}
// An item "Faro" with an episode "Piloto" gives "Faro - Piloto".
QString episodeTitle(const CatalogItem& item, const CatalogEpisode& episode) {
    return item.name + QStringLiteral(" - ") + episode.title;
}
} // namespace

// The episode alone decides the path. When there is one, the item only lends its name to the
// title, and its own address and type are not used.
QCoro::Task<PlaybackSource>
CatalogService::resolvePlaybackSource(CatalogItem item, std::optional<CatalogEpisode> episode) {
    if (!episode)
        co_return resolveItemSource(item);
    co_return resolveEpisodeSource(*episode, episodeTitle(item, *episode));
}

// Tries the item's direct source first, whatever the provider. Failing that, a playlist item
// cannot be played, while an Xtream one gets an address built from its numeric id.
PlaybackSource CatalogService::resolveItemSource(const CatalogItem& item) const {
    const ProviderToken token = requireActiveSource();
    if (auto direct = directItemSource(item))
        return *direct;
    if (kindOf(*token) == ProviderKind::m3u)
        throw UserFacingError(translate(kItemNotPlayableText));
    // The id is read first: a non-numeric id fails the same way whatever the type.
    const qint64 id = parseItemId(item.id);
    PlaybackSource source;
    source.title = item.name;
    source.content_type = item.content_type;
    source.headers = defaultPlaybackHeaders(userAgent_);
    // The second set of headers carries the other known user agent, for a server that refuses the
    // first. rememberWorkingUserAgent() can later make it the preferred one.
    source.alternate_headers = defaultPlaybackHeaders(otherKnownUserAgent(userAgent_));
    switch (item.content_type) {
    case ContentType::live: {
        const QString extension = liveExtension(item.extension);
        source.url = playerUrlText(xtreamStreamUrl(QStringLiteral("live"), id, extension),
                                   kItemNotPlayableText);
        // Only a ts stream gets a second address: the same channel id with m3u8 in place of ts.
        // For any other extension fallback_url is left as it was.
        if (extension == u"ts")
            source.fallback_url =
                playerUrlText(xtreamStreamUrl(QStringLiteral("live"), id, QStringLiteral("m3u8")),
                              kItemNotPlayableText);
        break;
    }
    case ContentType::vod:
        source.url = playerUrlText(
            xtreamStreamUrl(QStringLiteral("movie"), id, vodExtension(item.extension)),
            kItemNotPlayableText);
        break;
    // A series has no stream of its own; its episodes go through resolveEpisodeSource().
    case ContentType::series:
        throw UserFacingError(translate(QStringLiteral("Las series se reproducen por episodio.")));
    }
    return source;
}

// Follows the same order as resolveItemSource(): direct source, refusal for a playlist, then a
// built address. The title comes ready made from the caller, as an episode does not hold the name
// of its series.
PlaybackSource CatalogService::resolveEpisodeSource(const CatalogEpisode& episode,
                                                    const QString& title) const {
    const ProviderToken token = requireActiveSource();
    if (auto direct = directEpisodeSource(episode, title, userAgent_))
        return *direct;
    if (kindOf(*token) == ProviderKind::m3u)
        throw UserFacingError(translate(kEpisodeNotPlayableText));
    PlaybackSource source;
    // The id in the address is the episode's own, not that of the series.
    source.url = playerUrlText(xtreamStreamUrl(QStringLiteral("series"), parseItemId(episode.id),
                                               vodExtension(episode.extension)),
                               kEpisodeNotPlayableText);
    source.title = title;
    source.content_type = ContentType::series;
    source.headers = defaultPlaybackHeaders(userAgent_);
    source.alternate_headers = defaultPlaybackHeaders(otherKnownUserAgent(userAgent_));
    return source;
}

// Makes the user agent in these headers the first choice for later sources. Only a known agent
// that differs from the current one is kept, so arbitrary header text is never stored and an
// unchanged one costs no write.
QCoro::Task<void> CatalogService::rememberWorkingUserAgent(HeaderMap headers) {
    if (!isXtream())
        co_return;
    const QString agent = headers.value(QStringLiteral("User-Agent"));
    if (!isKnownPlaybackUserAgent(agent) || agent == userAgent_)
        co_return;
    // Set before the write is awaited: sources resolved meanwhile already use it, and a repeated
    // call with the same agent returns above.
    userAgent_ = agent;
    co_await database_->writeSetting(kPlaybackUserAgentKey, agent);
}

bool CatalogService::canCatchup(const CatalogItem& item, const EpgProgram& programme) const {
    // Answers false with no active provider, where the resolve methods call requireActiveSource()
    // instead.
    if (!active_)
        return false;
    // The namespace is spelled out because the member of the same name would otherwise hide the
    // free function.
    return catalog::canCatchup(kindOf(*active_), item, programme, clock_.now());
}

PlaybackSource CatalogService::resolveCatchupSource(const CatalogItem& item,
                                                    const EpgProgram& programme) const {
    const ProviderToken token = requireActiveSource();
    // Tested again here, since time has passed since the programme was offered and the answer
    // depends on the clock.
    if (!canCatchup(item, programme))
        throw UserFacingError(translate(QStringLiteral(
            "Este programa no se puede volver a ver según los datos del proveedor.")));
    PlaybackSource source;
    source.title = item.name + QStringLiteral(" - ") + programme.title;
    // Marked as vod even though the item is a channel: what plays is a past programme, not the
    // live stream.
    source.content_type = ContentType::vod;
    if (kindOf(*token) == ProviderKind::xtream) {
        source.url = playerUrlText(xtreamCatchupUrl(item, programme), kCatchupNotPlayableText);
        source.headers = defaultPlaybackHeaders(userAgent_);
        source.alternate_headers = defaultPlaybackHeaders(otherKnownUserAgent(userAgent_));
    } else {
        // The playlist address is built from the item and the current time, and goes with the
        // item's own headers. The Xtream branch uses the shared playback headers instead. Full
        // encoding keeps spaces and other special characters escaped in the text.
        source.url = m3uCatchupUrl(item, programme, clock_.now()).toString(QUrl::FullyEncoded);
        source.headers = itemHeaders(item);
        source.alternate_headers = fallbackHeadersFor(item);
    }
    return source;
}

} // namespace vindrel::catalog
