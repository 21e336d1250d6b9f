#include "screens/play_flow.h"

#include "common/logging.h"
#include "screens/tile_text.h"

namespace vindrel::screens {

QCoro::Task<void> openPlayer(PlayContext context, catalog::CatalogItem item,
                             std::optional<catalog::CatalogEpisode> episode,
                             std::optional<qint64> startPositionMs) {
    if (!context.catalog || !context.screen)
        co_return;
    catalog::PlaybackSource source;
    std::exception_ptr failure;
    try {
        source = co_await context.catalog->resolvePlaybackSource(item, episode);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!context.screen)
        co_return;
    if (failure) {
        if (context.showErrorMessageBar)
            context.showErrorMessageBar(errorBarText(failure));
        co_return;
    }
    if (!context.navigator || !context.opener) {
        qCWarning(lcScreens) << "play: no player page to open";
        co_return;
    }
    co_await context.opener(*context.navigator,
                            shell::PlayerPageRequest{std::move(item), std::move(episode),
                                                     std::move(source), startPositionMs});
}

} // namespace vindrel::screens
