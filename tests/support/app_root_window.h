#pragma once
// What the window tests of the catalog screens share: the application root over the
// real catalog service in a window (AppRootWindow), with a saved provider in use and
// poster pictures served by the fixture provider, and home reached by keys
// (home_navigation.h). The window itself is a WindowFixture (window_fixture.h).
#include "catalog/service/catalog_service.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/xtream_routes.h"
#include "platform/secure_store.h"
#include "shell/root/app_root_state.h"
#include "support/home_navigation.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

#include <QSize>
#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace vindrel::test {

// A few pictures in distinct colours, as PNG bytes.
std::vector<std::string> posterImages();
// Serves posters, logos, covers and backdrops: one of the pictures per path.
void addPosterRoutes(fixture::FixtureProvider& provider);
// Saves the fixture provider's Xtream account as "Casa" and makes it the one in use.
void saveActiveXtreamProvider(platform::SecureStore& store, const QString& profile,
                              const std::string& baseUrl);
// Root services over the real catalog service, its files in folder, with the
// catalog screens' home and provider manager.
// The catalog service behind a root whose session is the application's own.
catalog::CatalogService& catalogServiceOf(shell::AppRootState& root);

shell::AppRootServices catalogRootServices(std::shared_ptr<platform::SecureStore> store,
                                           const QString& folder, const QString& profile);

// The application root of a window test: the fixture provider, the catalog files in a
// folder of their own, a secure store in memory, the window and the root state in it, and
// home reached through home. A test serves its account, adjusts the services if it must,
// and starts the root; what the cases then do stays the test's own.
class AppRootWindow {
  public:
    static inline const QString kProfile = QStringLiteral("default");

    AppRootWindow() = default;
    AppRootWindow(const AppRootWindow&) = delete;
    AppRootWindow& operator=(const AppRootWindow&) = delete;

    // Serves the Xtream account of options (then the routes of more) with posters, and
    // saves it ("Casa") as the provider in use.
    void serveXtream(const fixture::XtreamFixtureOptions& options,
                     const std::function<void(fixture::FixtureProvider&)>& more = {});
    // The root's services over the real catalog service, in dir.
    shell::AppRootServices services() const;
    // Makes the root over services (services() unless given), with the screens' QML and
    // the poster images; the test may connect to it before it shows.
    void make(std::optional<shell::AppRootServices> services = std::nullopt);
    // Shows the root made at size and starts it; false, with window.error(), when it could
    // not be shown.
    bool show(QSize size = QSize(1280, 720));
    // make, then show.
    bool start(std::optional<shell::AppRootServices> services = std::nullopt,
               QSize size = QSize(1280, 720)) {
        make(std::move(services));
        return show(size);
    }
    // Every page above home is closed, and home shows settled.
    void backToHomeNow();
    // The catalog service of the provider in use, and the index-th item of its first page
    // of type.
    catalog::CatalogService& service();
    catalog::CatalogItem catalogItem(catalog::ContentType type, int index);
    // The named item shows, settled.
    void waitShown(const QString& name);
    // A picture of the window with the pointer resting away from every control.
    bool restingShot(const QString& name);

    fixture::FixtureProvider provider;
    TempDir dir;
    std::shared_ptr<platform::MemorySecureStore> store =
        std::make_shared<platform::MemorySecureStore>();
    WindowFixture window;
    shell::AppRootState* root = nullptr;
    HomeNavigation home{window, [this] { return root->navigator()->depth(); }};
};

} // namespace vindrel::test
