#include "playback/player_page_opener.h"

#include "catalog/http/provider_http.h"
#include "codec/channel_names.h"
#include "common/detached_task.h"
#include "common/dropped_failure.h"
#include "common/logging.h"
#include "common/signal_wait.h"
#include "platform/method_channel.h"
#include "playback/player_screen.h"
#include "shell/navigator.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Vindrel_PlaybackPlugin)

namespace vindrel::playback {

namespace {

void invokeIgnoringAbsence(platform::BinaryMessenger& messenger, QString channel, QString method,
                           bool on) {
    startDetached(
        [&messenger, channel, method, on]() -> QCoro::Task<void> {
            platform::MethodChannel ch(messenger, channel);
            try {
                co_await ch.invokeMethod(method, platform::CodecValue(on));
            } catch (const platform::MissingPluginError&) {
                logDroppedFailure(lcPlayback(), "player: native side (none here)");
            } catch (const platform::PlatformError&) {
                logDroppedFailure(lcPlayback(), "player: native side");
            }
        },
        lcPlayback(), QStringLiteral("player: ") + method);
}

} // namespace

void setKeepScreenOn(platform::BinaryMessenger& messenger, bool on) {
    invokeIgnoringAbsence(messenger, QString::fromLatin1(codec::kScreenAwakeChannel),
                          QStringLiteral("setKeepScreenOn"), on);
}

void setWindowFullScreen(platform::BinaryMessenger& messenger, bool on) {
    invokeIgnoringAbsence(messenger, QString::fromLatin1(codec::kWindowChannel),
                          QStringLiteral("setFullScreen"), on);
}

QUrl playerPageSource() {
    return QUrl(QStringLiteral("qrc:/Vindrel/Playback/PlayerPage.qml"));
}

void registerPlaybackQml() {}

namespace {

// Pushes one player page and completes when it has closed; a catch-up page
// opened from it goes through here too.
QCoro::Task<void> runPlayerPage(std::shared_ptr<PlayerPageServices> shared,
                                std::shared_ptr<PlayerCatalog> catalog,
                                QPointer<shell::Navigator> nav, PlayerInputs inputs) {
    if (!nav)
        co_return;
    PlayerServices player;
    player.catalog = catalog;
    if (platform::BinaryMessenger* messenger = shared->messenger) {
        player.setKeepScreenOn = [messenger](bool on) { setKeepScreenOn(*messenger, on); };
        player.setWindowFullScreen = [messenger](bool on) { setWindowFullScreen(*messenger, on); };
    }
    player.statusClient = catalog::createProviderHttpClient();
    player.timings = shared->timings;
    player.preferences = shared->preferences;
    player.openCatchupPage = [shared, catalog, nav](PlayerInputs next) {
        return runPlayerPage(shared, catalog, nav, std::move(next));
    };
    auto* screen = new PlayerScreen(std::move(player), std::move(inputs));
    const int routeId = nav->push(
        playerPageSource(), {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}});
    screen->closePage = [nav, routeId] {
        if (nav)
            nav->remove(routeId);
    };
    while (nav) {
        const int removed = co_await awaitSignal(nav.data(), &shell::Navigator::routeRemoved);
        if (removed == routeId)
            break;
    }
    screen->dispose();
    screen->deleteLater();
}

} // namespace

shell::PlayerPageOpener makePlayerPageOpener(PlayerPageServices services) {
    auto shared = std::make_shared<PlayerPageServices>(std::move(services));
    return [shared](shell::Navigator& navigator,
                    shell::PlayerPageRequest request) -> QCoro::Task<void> {
        auto catalog = shared->catalog ? shared->catalog() : nullptr;
        if (!catalog)
            throw std::runtime_error("the player has no catalog");
        PlayerInputs inputs{std::move(request.item), std::move(request.episode),
                            std::move(request.source), request.startPositionMs};
        const QPointer<shell::Navigator> nav(&navigator);
        co_await runPlayerPage(shared, catalog, nav, std::move(inputs));
    };
}

} // namespace vindrel::playback
