#pragma once
// What the window tests of whole screens share: the application root shown in a
// window, root services over the real catalog service, a saved provider in use,
// and poster pictures served by the fixture provider.
#include "shell/app_root_state.h"

#include <QQuickItem>
#include <QSize>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class QQmlEngine;
class QQuickWindow;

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

// The application root over state, laid into window at size; null, with the
// component's errors in *error, when it cannot be made.
std::unique_ptr<QQuickItem> createAppRoot(QQmlEngine& engine, shell::AppRootState* state,
                                          QQuickWindow& window, QSize size, QString* error);
// Shows the window and waits until it is exposed and active.
bool showActive(QQuickWindow& window);

} // namespace vindrel::test
