/*
 * Opens player pages on a navigator, waits for them to close and sees that their last positions
 * get written. A request becomes player inputs, a coroutine creates the screen object and pushes
 * its route, then sleeps until that route is removed. Two lists shared by all openers hold the
 * open pages and the unfinished saves. A normal close and the close at exit both dispose the
 * screen first and then hand its pending save to the second list. At exit a local event loop runs
 * until both lists are empty or the time limit passes.
 */
#include "playback/player_page_opener.h"

#include "catalog/http/provider_http.h"
#include "codec/channel_names.h"
#include "common/detached_task.h"
#include "common/dropped_failure.h"
#include "common/signal_wait.h"
#include "platform/app_lifecycle.h"
#include "platform/method_channel.h"
#include "playback/playback_logging.h"
#include "playback/player_screen.h"
#include "shell/kit/navigator.h"

#include <QEventLoop>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

// Pulls in the statically linked QML module. It stands outside the namespaces because the macro
// declares a function at global scope.
Q_IMPORT_QML_PLUGIN(Vindrel_PlaybackPlugin)

namespace vindrel::playback {

namespace {

// Returns without waiting for the native side, so the caller never learns the outcome. The
// messenger is held by reference and must outlive the call.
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

// Empty because the plugin import above registers the module during static initialization.
void registerPlaybackQml() {}

namespace {

// The pages open now, bottom to top, and how each is closed.
struct OpenPage {
    // Turns null if the screen is destroyed elsewhere, so closing can skip it.
    QPointer<PlayerScreen> screen;
    std::function<void()> close;
};

// The lists have no lock: they must be used from one thread, the one that runs the pages.
QList<OpenPage>& openPages() {
    static QList<OpenPage> pages;
    return pages;
}

// The saves of closed pages that are still being written.
QList<QFuture<void>>& unfinishedSaves() {
    static QList<QFuture<void>> saves;
    return saves;
}

// Finished saves are swept out on each call, so the list does not grow with the number of pages
// closed.
void keepUntilWritten(QFuture<void> save) {
    auto& saves = unfinishedSaves();
    saves.removeIf([](const QFuture<void>& f) { return f.isFinished(); });
    if (!save.isFinished())
        saves.append(std::move(save));
}

// True when no page is open and no save is running. Both are needed, since a page still open may
// yet start its last save.
bool playerPagesSettled() {
    auto& saves = unfinishedSaves();
    saves.removeIf([](const QFuture<void>& f) { return f.isFinished(); });
    return openPages().isEmpty() && saves.isEmpty();
}

// Pushes one player page and completes when it has closed; a catch-up page
// opened from it goes through here too.
QCoro::Task<void> runPlayerPage(std::shared_ptr<PlayerPageServices> shared,
                                catalog::CatalogRoles catalog, QPointer<shell::Navigator> nav,
                                PlayerInputs inputs) {
    if (!nav)
        co_return;
    PlayerServices player;
    player.catalog = catalog;
    // Without a messenger both callbacks stay empty; the screen tests them before calling.
    if (platform::BinaryMessenger* messenger = shared->messenger) {
        player.setKeepScreenOn = [messenger](bool on) { setKeepScreenOn(*messenger, on); };
        player.setWindowFullScreen = [messenger](bool on) { setWindowFullScreen(*messenger, on); };
    }
    player.statusClient = catalog::createProviderHttpClient();
    player.timings = shared->timings;
    player.preferences = shared->preferences;
    player.lifecycle = shared->lifecycle;
    // The catch-up page gets the same catalog roles as this page, even if the application has
    // opened another catalog meanwhile.
    player.openCatchupPage = [shared, catalog, nav](PlayerInputs next) {
        return runPlayerPage(shared, catalog, nav, std::move(next));
    };
    auto* screen = new PlayerScreen(std::move(player), std::move(inputs));
    const int routeId = nav->push(
        playerPageSource(), {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}});
    // Holds the navigator weakly, since the callback is also kept in the list of open pages and
    // may run after the navigator is gone.
    screen->closePage = [nav, routeId] {
        if (nav)
            nav->remove(routeId);
    };
    const QPointer<PlayerScreen> guard(screen);
    openPages().append({guard, screen->closePage});
    // The signal reports any route, so the id has to be compared. With this page as route 7 and a
    // catch-up page as route 8, removing 8 only starts another wait; removing 7 ends the loop.
    while (nav) {
        const int removed = co_await awaitSignal(nav.data(), &shell::Navigator::routeRemoved);
        if (removed == routeId)
            break;
    }
    // If the screen was destroyed, both pointers are null and the entry is still found. Nothing
    // suspends between here and keepUntilWritten, so an exit check cannot see the page gone and
    // its save not yet listed.
    openPages().removeIf([&guard](const OpenPage& page) { return page.screen == guard; });
    if (!guard)
        co_return;
    // Does nothing if the exit path has disposed the screen already. It must come before
    // pendingSave is read, because disposing can start the final save.
    screen->dispose();
    keepUntilWritten(screen->pendingSave());
    // Deferred, because code further up the stack may still use the screen.
    screen->deleteLater();
}

} // namespace

bool closeOpenPlayerPages(std::chrono::milliseconds limit) {
    // The top page first: a catch-up page closes before the channel below it.
    const QList<OpenPage> pages = openPages();
    // Walks a copy: closing a page can resume runPlayerPage, which removes its entry from the live
    // list.
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        if (it->screen) {
            // Disposed before its route is closed, so the save is started while the screen surely
            // exists.
            it->screen->dispose();
            keepUntilWritten(it->screen->pendingSave());
        }
        if (it->close)
            it->close();
    }
    if (playerPagesSettled())
        return true;
    // The event loop has ended: turn it here until every save is written.
    QEventLoop loop;
    QTimer check;
    // Polls, since the saves are separate futures and the pages leave their list from within
    // coroutines.
    QObject::connect(&check, &QTimer::timeout, &loop, [&loop] {
        if (playerPagesSettled())
            loop.quit();
    });
    check.start(std::chrono::milliseconds(5));
    bool late = false;
    // The loop is the timer's context object, so once this function returns the callback can no
    // longer run and touch the local variables.
    QTimer::singleShot(limit, &loop, [&] {
        late = true;
        loop.quit();
    });
    loop.exec();
    if (late) {
        qCWarning(lcPlayback) << "player: positions still unsaved when the application closed";
        return false;
    }
    return true;
}

shell::PlayerPageOpener makePlayerPageOpener(PlayerPageServices services) {
    // Shared, so that copies of the opener and pages still open keep the services alive.
    auto shared = std::make_shared<PlayerPageServices>(std::move(services));
    // At exit nobody removes the routes: the pages are closed and their last
    // positions written while the catalog is still open.
    if (shared->lifecycle)
        QObject::connect(shared->lifecycle, &platform::AppLifecycle::closing, shared->lifecycle,
                         [] { closeOpenPlayerPages(); });
    return [shared](shell::Navigator& navigator,
                    shell::PlayerPageRequest request) -> QCoro::Task<void> {
        // Asked at each opening, not when the opener is made, so a page gets the catalog that is
        // open at that moment.
        catalog::CatalogRoles catalog =
            shared->catalog ? shared->catalog() : catalog::CatalogRoles();
        if (!catalog)
            throw std::runtime_error("the player has no catalog");
        PlayerInputs inputs{std::move(request.item), std::move(request.episode),
                            std::move(request.source), request.startPositionMs};
        // The navigator may be destroyed while the page is open, so the wait holds it weakly.
        const QPointer<shell::Navigator> nav(&navigator);
        co_await runPlayerPage(shared, catalog, nav, std::move(inputs));
    };
}

} // namespace vindrel::playback
