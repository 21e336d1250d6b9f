#pragma once
// How the catalog screens start playback: resolve the entry's source, then
// open the player page through the application's opener and wait until it
// closes. A source that cannot be resolved goes to the screen's message bar.
#include "catalog/core/records.h"
#include "catalog/service/catalog_roles.h"
#include "shell/kit/navigator.h"
#include "shell/session/player_page_request.h"

#include <QCoroTask>
#include <QPointer>
#include <functional>
#include <optional>

namespace vindrel::screens {

// Shows a failure's text in the screen's transient message bar.
using ShowMessage = std::function<void(const QString& text)>;

struct PlayContext {
    catalog::PlaybackSources* sources = nullptr;
    QPointer<shell::Navigator> navigator;
    shell::PlayerPageOpener opener;
    // The screen that plays; once it is gone nothing more happens.
    QPointer<QObject> screen;
    ShowMessage showErrorMessageBar;
};

// Completes when the player page has closed, or at once on failure. Without
// a start position the player resumes at the stored position itself.
QCoro::Task<void> openPlayer(PlayContext context, catalog::CatalogItem item,
                             std::optional<catalog::CatalogEpisode> episode = std::nullopt,
                             std::optional<qint64> startPositionMs = std::nullopt);

// The play entry of live tiles and episode rows: no choice is offered.
inline void startPlayback(const std::function<void()>& play) {
    play();
}

} // namespace vindrel::screens
