#pragma once
// The application's entry: runs start-up and attaches the root view.
#include "catalog/core/profile_id.h"
#include "platform/engine.h"
#include "shell/catalog_session.h"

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
    // Initialises the media engine and installs the video adapter; none plays nothing.
    std::function<void()> registerVideoPlatform;
};

// Starts the application on engine (without waiting for start-up to finish).
// A start-up that cannot complete ends the program with exit code 1.
void startApplication(platform::Engine& engine, ApplicationConfig config = {});

} // namespace vindrel::shell
