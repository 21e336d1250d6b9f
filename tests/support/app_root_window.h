#pragma once
// What the window tests of the catalog screens share: root services over the
// real catalog service, a saved provider in use, and poster pictures served by
// the fixture provider. The window itself is a WindowFixture (window_fixture.h).
#include "shell/root/app_root_state.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace vindrel::platform {
class SecureStore;
}
namespace vindrel::fixture {
class FixtureProvider;
}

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
shell::AppRootServices catalogRootServices(std::shared_ptr<platform::SecureStore> store,
                                           const QString& folder, const QString& profile);

} // namespace vindrel::test
