/*
 * Playback runs in two awaited stages inside one coroutine. The screen is checked before the
 * source lookup and again after it, so a screen destroyed meanwhile gets neither a message nor a
 * player page. The navigator and the opener are checked just before they are used.
 */
#include "screens/play_flow.h"

#include "common/error_text.h"
#include "screens/screens_logging.h"

namespace vindrel::screens {

// Parameters are taken by value so that the coroutine's frame owns them across both awaits.
QCoro::Task<void> openPlayer(PlayContext context, catalog::CatalogItem item,
                             std::optional<catalog::CatalogEpisode> episode,
                             std::optional<qint64> startPositionMs) {
    if (!context.sources || !context.screen)
        co_return;
    catalog::PlaybackSource source;
    std::exception_ptr failure;
    try {
        source = co_await context.sources->resolvePlaybackSource(item, episode);
    } catch (...) {
        // Kept until the screen check below, which applies to success and failure alike.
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
    // Named, not built inside the co_await: GCC 12 destroys such temporaries twice.
    shell::PlayerPageRequest request{std::move(item), std::move(episode), std::move(source),
                                     startPositionMs};
    QCoro::Task<void> opening = context.opener(*context.navigator, std::move(request));
    co_await std::move(opening);
}

} // namespace vindrel::screens
