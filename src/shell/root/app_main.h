#pragma once
// The application's entry: runs start-up and attaches the root view.
#include "catalog/core/profile_id.h"
#include "platform/engine.h"
#include "shell/session/app_links.h"
#include "shell/session/catalog_session.h"
#include "shell/session/player_page_request.h"

#include <QUrl>
#include <functional>

namespace vindrel::shell {

struct ApplicationConfig {
    // The provider catalog; by default the catalog service over the saved
    // providers of the secure store.
    CatalogSessionFactory catalogFactory;
    // The local user profile of the saved providers and catalog files.
    QString profileId = catalog::kDefaultProfileId;
    // The catalog screens' pages (see AppRootServices).
    QUrl homeScreenSource;
    QUrl providerManagerSource;
    // The cast bar under every screen (see AppRootServices).
    QUrl castBarSource;
    // Initialises the media engine and installs the video adapter; none plays nothing.
    std::function<void()> registerVideoPlatform;
    // Builds the catalog screens' player page opener over the open catalog's
    // roles (empty while there is no catalog session); none opens no player.
    std::function<PlayerPageOpener(std::function<catalog::CatalogRoles()> activeCatalog,
                                   platform::Engine& engine)>
        playerPageOpenerFactory;
    // Provider transfer's pages and pairing-link parser (see AppRootServices).
    TransferPages transfer;
};

// Starts the application on engine (without waiting for start-up to finish).
// A start-up that cannot complete ends the program with exit code 1.
void startApplication(platform::Engine& engine, ApplicationConfig config = {});

} // namespace vindrel::shell
