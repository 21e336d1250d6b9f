#pragma once
// What turning catalog entries into playable sources needs, whatever the provider:
// request header sets, stream file extensions, numeric ids, direct sources, and the
// scheme check every provider URL passes before it reaches the media engine.
#include "catalog/core/records.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace vindrel::catalog {

enum class ProviderKind { xtream, m3u };

// The two User-Agents that Xtream streams are tried with, in this order; the first is
// the default.
inline const QString kVlcUserAgent = QStringLiteral("VLC/3.0.21 LibVLC/3.0.21");
inline const QString kSmartersUserAgent = QStringLiteral("IPTVSmartersPlayer");
const QStringList& knownPlaybackUserAgents();
bool isKnownPlaybackUserAgent(const QString& userAgent);
// The first known User-Agent that differs from the current one.
QString otherKnownUserAgent(const QString& current);

// "User-Agent" = the user agent, "Accept" = "*/*".
HeaderMap defaultPlaybackHeaders(const QString& userAgent);
// The item's own User-Agent and Referer (trimmed), each only when not empty.
HeaderMap itemHeaders(const CatalogItem& item);
// None when the item names its own User-Agent; otherwise its headers with the default
// User-Agent and "Accept" = "*/*" in place.
std::optional<HeaderMap> fallbackHeadersFor(const CatalogItem& item);

// Movie and episode file extension: trimmed, first "." removed, "mp4" when empty.
QString vodExtension(const OptText& extension);
// Channel file extension: "m3u8" when the extension says so (any case), else "ts".
QString liveExtension(const OptText& extension);

// The id as an integer literal; UserFacingError "El elemento no tiene un ID válido."
// otherwise.
qint64 parseItemId(const QString& id);

// Schemes the player streams from the network (compared ignoring case). Anything else
// (local files, data URLs, the media engine's own protocols) never reaches it.
bool hasPlayableScheme(const QUrl& url);
// The URL in the text form handed to the player, after the scheme check. A URL whose
// scheme is refused fails with UserFacingError carrying refusalText (a source text,
// translated here).
QString playerUrlText(const QUrl& url, const QString& refusalText);

// Refusal texts of the scheme check.
inline const QString kItemNotPlayableText =
    QStringLiteral("Este elemento no tiene una URL reproducible.");
inline const QString kEpisodeNotPlayableText =
    QStringLiteral("Este episodio no tiene una URL reproducible.");
inline const QString kCatchupNotPlayableText =
    QStringLiteral("No se pudo reproducir este contenido.");

// Reads a provider's URL text: FormatError when it is not a URL, UserFacingError with
// refusalText when its scheme is not a playable one. Returns the player's text form.
QString providerUrlForPlayer(const QString& text, const QString& refusalText);

// The source of an item that carries its own URL (either provider kind): its name and
// type, itemHeaders as headers, fallbackHeadersFor as alternate headers, no fallback URL.
// None when direct_source is absent or empty.
std::optional<PlaybackSource> directItemSource(const CatalogItem& item);

// The source of an episode that carries its own URL: content type series, the given
// title, the current and the other known User-Agent as header sets, no fallback URL.
// None when direct_source is absent or empty.
std::optional<PlaybackSource> directEpisodeSource(const CatalogEpisode& episode,
                                                  const QString& title,
                                                  const QString& currentUserAgent);

} // namespace vindrel::catalog
