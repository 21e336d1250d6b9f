#pragma once
// The application's player page opener: pushes the player page for a request
// and completes when the page has closed.
#include "catalog/service/catalog_roles.h"
#include "playback/player_timings.h"
#include "shell/session/player_page_request.h"

#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

namespace vindrel::platform {
class AppLifecycle;
class BinaryMessenger;
class SecureStore;
} // namespace vindrel::platform

namespace vindrel::playback {

struct PlayerPageServices {
    // The open catalog's roles when a page opens; empty without a catalog.
    std::function<catalog::CatalogRoles()> catalog;
    // Carries "vindrel/screen_awake" and "vindrel/window"; none sends nothing.
    platform::BinaryMessenger* messenger = nullptr;
    // Keeps the preferred subtitle language; none keeps it for the run.
    std::shared_ptr<platform::SecureStore> preferences;
    PlayerTimings timings;
    // How the program's window is shown; none leaves only the page's own window to tell.
    platform::AppLifecycle* lifecycle = nullptr;
};

QUrl playerPageSource();
// Makes the module's types available; call before the first page opens.
void registerPlaybackQml();

// At exit the application announces its closing on the lifecycle: every page
// opened through an opener with that lifecycle is closed then.
shell::PlayerPageOpener makePlayerPageOpener(PlayerPageServices services);

// Closes every open player page, top first, and turns the event loop until
// their saves, and those of pages closed just before, are written; false when
// that takes longer than limit.
inline constexpr std::chrono::milliseconds kExitSaveLimit{3000};
bool closeOpenPlayerPages(std::chrono::milliseconds limit = kExitSaveLimit);

// The channel calls; a missing handler and a platform error are ignored.
void setKeepScreenOn(platform::BinaryMessenger& messenger, bool on);
void setWindowFullScreen(platform::BinaryMessenger& messenger, bool on);

} // namespace vindrel::playback
