/*
 * Turns a provider configuration into the text that identifies it, with a prefix for its kind.
 */
#include "catalog/core/provider_config.h"

#include "common/text.h"

namespace vindrel::catalog {

// Password, playlist name and guide URL stay out, so changing them keeps the key.
QString providerKey(const ProviderConfig& config) {
    if (auto* xtream = std::get_if<XtreamConfig>(&config))
        return QStringLiteral("xtream|") + trimText(xtream->serverUrl) + u'|' + xtream->username;
    const auto& m3u = std::get<M3uConfig>(config);
    return QStringLiteral("m3u|") + trimText(m3u.playlistUrl);
}

} // namespace vindrel::catalog
