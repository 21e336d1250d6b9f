#pragma once
// What a catalog screen hands to the player page: the entry, the optional
// episode, the resolved source and an optional start position. The opener is
// supplied by the application, so screens never reach into playback directly.
#include "catalog/core/records.h"

#include <QCoroTask>
#include <functional>
#include <optional>

namespace vindrel::shell {

class Navigator;

struct PlayerPageRequest {
    catalog::CatalogItem item;
    std::optional<catalog::CatalogEpisode> episode;
    catalog::PlaybackSource source;
    // Without a start position the player resumes at the stored position itself.
    std::optional<qint64> startPositionMs;
};

// Pushes the player page onto the navigator and completes when the page is closed.
using PlayerPageOpener =
    std::function<QCoro::Task<void>(Navigator& navigator, PlayerPageRequest request)>;

} // namespace vindrel::shell
