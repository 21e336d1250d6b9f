/*
 * Runs the app's root window in tests against a local HTTP provider with generated artwork.
 * serveXtream() starts that provider and stores its address as the active one for kProfile;
 * services() hands the same store and profile to the app, which is how the two sides meet. make()
 * has to come before show(), because show() puts root in the window and then starts it. The
 * catalog helpers reach the database through root's session, so they need a running one.
 */
#include "support/app_root_window.h"

#include "catalog/service/saved_provider_store.h"
#include "common/wait_for.h"
#include "fixture_provider/fixture_provider.h"
#include "platform/secure_store.h"
#include "screens/qml_registration.h"
#include "shell/kit/poster_image_cache.h"
#include "shell/session/app_catalog_session.h"
#include "support/catalog_db_support.h"
#include "support/window_items.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickImageProvider>
#include <QTest>
#include <httplib.h>

namespace vindrel::test {

// Draws one PNG for each of the six colours, so no image files are needed. The gradient covers the
// whole image, whose pixels start out undefined.
std::vector<std::string> posterImages() {
    std::vector<std::string> out;
    const QColor colours[] = {"#8E3B46", "#2F6690", "#3A7D44", "#C17C2B", "#5B3F8C", "#1F7A8C"};
    for (const QColor& c : colours) {
        QImage image(300, 440, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 300, 440);
        g.setColorAt(0, c.lighter(140));
        g.setColorAt(1, c.darker(200));
        p.fillRect(image.rect(), g);
        p.setPen(QPen(QColor(255, 255, 255, 90), 10));
        p.drawEllipse(QPoint(150, 170), 80, 80);
        // Painting must be finished before the image is saved.
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        out.push_back(bytes.toStdString());
    }
    return out;
}

// The handlers run after this function has returned, so they share ownership of the images. They
// only read them, so server threads need no lock.
void addPosterRoutes(fixture::FixtureProvider& provider) {
    const auto images = std::make_shared<std::vector<std::string>>(posterImages());
    provider.addRoutes([images](fixture::FixtureProvider& p) {
        p.server().Get(R"(/(posters|logos|covers|backdrops)/.*)",
                       [images](const httplib::Request& req, httplib::Response& res) {
                           // Within a run a path keeps its picture. A hash of 20, for instance,
                           // gives 20 % 6 = 2, the third colour.
                           const size_t pick = std::hash<std::string>{}(req.path) % images->size();
                           res.set_content((*images)[pick], "image/png");
                       });
    });
}

void saveActiveXtreamProvider(platform::SecureStore& store, const QString& profile,
                              const std::string& baseUrl) {
    const catalog::XtreamConfig config{QString::fromStdString(baseUrl), QStringLiteral("demo"),
                                       QStringLiteral("demo")};
    catalog::SavedProviderStore saved(store);
    const auto added =
        waitForTask(saved.add(profile, QStringLiteral("Casa"), config, std::nullopt));
    // The id exists only once add() has finished, hence the wait before this step.
    waitForTask(saved.writeActiveId(profile, added.id));
}

shell::AppRootServices catalogRootServices(std::shared_ptr<platform::SecureStore> store,
                                           const QString& folder, const QString& profile) {
    shell::AppRootServices services;
    // Captured by value: the factory can be called later and keeps the store alive until then.
    services.catalogFactory = [store, folder] {
        return std::make_unique<shell::AppCatalogSession>(store, folder);
    };
    services.profileId = profile;
    services.homeScreenSource = screens::homeScreenSource();
    services.providerManagerSource = screens::providerManagerSource();
    return services;
}

void AppRootWindow::serveXtream(const fixture::XtreamFixtureOptions& options,
                                const std::function<void(fixture::FixtureProvider&)>& more) {
    provider.addRoutes(
        [options](fixture::FixtureProvider& p) { fixture::addXtreamRoutes(p, options); });
    // Calling an empty std::function would throw.
    if (more)
        provider.addRoutes(more);
    addPosterRoutes(provider);
    provider.start();
    saveActiveXtreamProvider(*store, kProfile, provider.baseUrl());
}

shell::AppRootServices AppRootWindow::services() const {
    return catalogRootServices(store, dir.path(), kProfile);
}

void AppRootWindow::make(std::optional<shell::AppRootServices> given) {
    screens::registerScreensQml();
    window.engine().addImageProvider(shell::kPosterImageProviderId,
                                     shell::posterImageCache().createProvider());
    root = new shell::AppRootState(given ? std::move(*given) : services(), &window.engine());
}

// If the window cannot be shown, root is not started and the caller gets false.
bool AppRootWindow::show(QSize size) {
    if (!window.showAppRoot(root, size))
        return false;
    window.restPointer();
    root->start();
    return true;
}

void AppRootWindow::backToHomeNow() {
    // Depth 0 is home; the loop relies on pop() lowering the depth at once.
    while (root->navigator()->depth() > 0)
        root->navigator()->pop();
    home.waitForHome();
    window.restPointer();
}

// Throws std::bad_cast if the session's catalog service is not an AppCatalogSession, which
// services passed to make() could cause.
catalog::CatalogService& catalogServiceOf(shell::AppRootState& root) {
    return dynamic_cast<shell::AppCatalogSession&>(root.session()->catalogService())
        .catalogService();
}

catalog::CatalogService& AppRootWindow::service() {
    return catalogServiceOf(*root);
}

// The index counts from 0 within the loaded page and must lie inside it.
catalog::CatalogItem AppRootWindow::catalogItem(catalog::ContentType type, int index) {
    return result(service().database().loadCatalogPage(std::nullopt, 0, {}, type)).items.at(index);
}

void AppRootWindow::waitShown(const QString& name) {
    // The item is looked up again on each try, so it may be created during the wait. A timeout
    // fails the test but returns only from this function.
    QTRY_VERIFY_WITH_TIMEOUT(itemSettled(window.item(name)), 20000);
}

bool AppRootWindow::restingShot(const QString& name) {
    window.restPointer(); // no hover highlight in the picture
    return window.shot(name);
}

} // namespace vindrel::test
