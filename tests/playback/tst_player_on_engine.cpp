// The player screen on real libmpv against the fixture server: HTTP refusals
// and their texts, a bare 401 that only the status question reveals, and the
// page opener's route.
#include "catalog/http/provider_http.h"
#include "common/detached_task.h"
#include "fake_player_catalog.h"
#include "platform/codec.h"
#include "platform/engine.h"
#include "platform/method_channel.h"
#include "playback/player_page_opener.h"
#include "playback/player_screen.h"
#include "playback_test_support.h"
#include "shell/kit/navigator.h"
#include "support/fixture_server.h"
#include "support/gate.h"
#include "support/media_fixtures.h"
#include "support/run_task.h"

#include <QtTest>

using namespace vindrel;
using namespace vindrel::playback;
using namespace vindrel::test;

// No handler serves any channel, as on Windows for "vindrel/screen_awake".
class SilentMessenger final : public platform::BinaryMessenger {
  public:
    // Entries read "channel method true" or "channel method false" in the order sent.
    // theOpenerShowsThePageUntilItCloses compares the whole list, so the format and the order are
    // both part of its check.
    QStringList calls;
    void send(const QString& channel, const QByteArray& message, ReplyCallback onReply) override {
        const platform::MethodCall call = platform::decodeMethodCall(message);
        // The argument is reduced to a bool, so one that does not convert to true is logged as
        // "false".
        calls << channel + QLatin1Char(' ') + call.method + QLatin1Char(' ') +
                     (call.argument.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        // The null reply goes through the event loop, so the caller has already returned from
        // send() when it arrives. A caller that waits for its reply therefore stays pending until
        // events are processed.
        QTimer::singleShot(0, [onReply] { onReply(std::nullopt); });
    }
};

class TestPlayerOnEngine : public QObject {
    Q_OBJECT

    std::shared_ptr<FakePlayerCatalog> catalog_;

    // Builds a screen but does not open anything: no QML page is loaded here, so each test calls
    // pageShown() itself. Every call replaces catalog_, which then belongs to the newest screen.
    std::unique_ptr<PlayerScreen> screenFor(const QString& url, bool alternate) {
        catalog_ = std::make_shared<FakePlayerCatalog>();
        PlayerServices services;
        services.catalog = catalog_;
        // A real HTTP client, so the status question reaches the fixture server as an ordinary
        // request and can be counted there.
        services.statusClient = catalog::createProviderHttpClient();
        // A single delay of 1 ms keeps the pause between attempts from using up the time limits of
        // the waits below.
        services.timings.retryDelays = {std::chrono::milliseconds(1)};
        catalog::PlaybackSource source;
        source.url = url;
        source.title = QStringLiteral("Película");
        source.content_type = catalog::ContentType::vod;
        // aBare401TakesTheAlternateIdentity depends on this User-Agent twice: its server refuses
        // it, and the status question must carry it.
        source.headers = {
            {QStringLiteral("User-Agent"), QStringLiteral("VLC/3.0.21 LibVLC/3.0.21")},
            {QStringLiteral("Accept"), QStringLiteral("*/*")}};
        // Without alternate headers a 401 has no second identity to try and must end in the error
        // state, which is what the refusals rows expect.
        if (alternate)
            source.alternate_headers = catalog::HeaderMap{
                {QStringLiteral("User-Agent"), QStringLiteral("IPTVSmartersPlayer")},
                {QStringLiteral("Accept"), QStringLiteral("*/*")}};
        catalog::CatalogItem item;
        item.id = QStringLiteral("5");
        item.content_type = catalog::ContentType::vod;
        return std::make_unique<PlayerScreen>(std::move(services),
                                              PlayerInputs{item, std::nullopt, source, 0});
    }

  private slots:
    // The engine and the video platform are set up before any screen exists. A failed check here
    // makes Qt Test skip the tests of the class.
    void initTestCase() {
        useQuietEngine();
        registerVideoPlatform();
        QVERIFY(isVideoPlatformAdapterActive());
        mediaFixtures();
    }

    // The two 401 rows differ only in the challenge header, and both must end with the same text
    // and status.
    void refusals_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("challenge");
        QTest::addColumn<QString>("text");
        QTest::newRow("403") << 403 << false
                             << "El proveedor ha rechazado la reproducción de este contenido.";
        QTest::newRow("404") << 404 << false << "Este contenido ya no está disponible.";
        QTest::newRow("401 with a challenge")
            << 401 << true << "El proveedor ha rechazado la reproducción de este contenido.";
        QTest::newRow("bare 401") << 401 << false
                                  << "El proveedor ha rechazado la reproducción de este contenido.";
    }

    void refusals() {
        QFETCH(int, status);
        QFETCH(bool, challenge);
        QFETCH(QString, text);
        FixtureServer server;
        FixtureReply reply = FixtureReply::text("no", status);
        if (challenge)
            reply.header("WWW-Authenticate", "Basic realm=\"tv\"");
        // The same refusal answers every request for this path, so neither a retry nor the status
        // question can succeed.
        server.on(QStringLiteral("/movie/u/p/5.mp4"), reply);
        auto screen = screenFor(server.url("/movie/u/p/5.mp4").toString(), false);
        screen->pageShown();
        QTRY_VERIFY_WITH_TIMEOUT(screen->hasError(), 15000);
        QCOMPARE(screen->errorTextOrEmpty(), text);
        // The status is checked apart from the text because the 403 row and both 401 rows share
        // one message. The text alone would not tell 401 from 403.
        QCOMPARE(screen->lastStatusCode(), std::optional(status));
    }

    void aBare401TakesTheAlternateIdentity() {
        FixtureServer server;
        const QByteArray movie = MediaFixtures::read(mediaFixtures().movieMp4);
        // The reply depends only on the User-Agent: "VLC/3.0.21 LibVLC/3.0.21" gets 401 for the
        // film and for the status question alike, while "IPTVSmartersPlayer" gets the film.
        server.on(QStringLiteral("/movie/u/p/5.mp4"), [movie](const RecordedRequest& r) {
            if (r.header("user-agent") != "IPTVSmartersPlayer")
                return FixtureReply::text("denied", 401);
            FixtureReply ok;
            ok.contentType = "video/mp4";
            ok.body = movie;
            return ok;
        });
        auto screen = screenFor(server.url("/movie/u/p/5.mp4").toString(), true);
        QStringList lines;
        // Connected before pageShown(), so a line reported early in the open is caught too.
        connect(screen.get(), &PlayerScreen::diagnostic, this,
                [&](const QString& l) { lines << l; });
        screen->pageShown();
        // The controller is tested first because it can still be null. The two flags must clear as
        // well, since a controller alone does not mean the open has finished.
        QTRY_VERIFY_WITH_TIMEOUT(
            screen->controller() && !screen->isLoading() && !screen->isOpening(), 20000);
        QVERIFY(!screen->hasError());
        QCOMPARE(lines,
                 QStringList{QStringLiteral("[PLAYER] Rechazado; probando otra identificación.")});
        QTRY_VERIFY_WITH_TIMEOUT(screen->controller()->value().playing, 5000);
        QCOMPARE(catalog_->remembered.size(), 1);
        // The question asked once, with the source's headers and a 1-byte range.
        int probes = 0;
        // The status question is recognised by its exact range; the engine's own requests for the
        // same path are passed over.
        for (const auto& r : server.requestsTo(QStringLiteral("/movie/u/p/5.mp4")))
            if (r.header("range") == "bytes=0-0") {
                ++probes;
                QCOMPARE(r.header("user-agent"), QByteArray("VLC/3.0.21 LibVLC/3.0.21"));
            }
        QCOMPARE(probes, 1);
    }

    void theOpenerShowsThePageUntilItCloses() {
        shell::Navigator navigator;
        auto catalog = std::make_shared<FakePlayerCatalog>();
        SilentMessenger messenger;
        PlayerPageServices services;
        // The catalog is handed over as a function that returns the same shared object at each
        // call, so the test and the page look at one catalog.
        services.catalog = [catalog] { return catalog; };
        services.messenger = &messenger;
        shell::PlayerPageOpener opener = makePlayerPageOpener(services);
        shell::PlayerPageRequest request;
        request.item.id = QStringLiteral("5");
        // Only the route is checked here. The test never waits for playback, so this address does
        // not have to serve a film.
        request.source.url = QStringLiteral("http://127.0.0.1:9/movie/u/p/5.mp4");
        request.source.content_type = catalog::ContentType::vod;
        bool done = false;
        // The coroutine reads its captures through the lambda object, so flow must be a named
        // local that outlives the task. The same holds for navigator, opener, request and done.
        auto flow = [&]() -> QCoro::Task<void> {
            co_await opener(navigator, request);
            done = true;
        };
        // A QCoro task runs at once up to its first suspension. The page is therefore already on
        // the navigator at the next line, without any event processing.
        auto running = flow();
        QCOMPARE(navigator.depth(), 1);
        QCOMPARE(navigator.top()->source, playerPageSource());
        auto* screen = qobject_cast<PlayerScreen*>(
            navigator.top()->properties.value(QStringLiteral("screen")).value<QObject*>());
        QVERIFY(screen);
        QCOMPARE(PlayerOpenCount::instance().value(), 1);
        QVERIFY(!done);
        // Popping the route is what lets the awaited opener finish. The flag turns true only after
        // that, so the check just above shows the opener was still waiting.
        navigator.pop();
        QTRY_VERIFY(done);
        QCOMPARE(PlayerOpenCount::instance().value(), 0);
        // Keep-awake on while shown, off when closed; the window leaves full screen.
        // Missing handlers are not failures.
        QCOMPARE(messenger.calls,
                 (QStringList{QStringLiteral("vindrel/screen_awake setKeepScreenOn true"),
                              QStringLiteral("vindrel/screen_awake setKeepScreenOn false"),
                              QStringLiteral("vindrel/window setFullScreen false")}));
        // Each call ends once its reply is in: nothing is left waiting.
        QTRY_COMPARE(runningDetachedTasks(), 0);
    }

    // Closing the application while a film plays: nobody removes the page's
    // route, yet the page closes and its last position is written before the
    // engine, and the catalog after it, is gone.
    void closingTheApplicationKeepsThePositionAtExit() {
        FixtureServer server;
        FixtureReply ok;
        ok.contentType = "video/mp4";
        ok.body = MediaFixtures::read(mediaFixtures().movieMp4);
        server.on(QStringLiteral("/movie/u/p/5.mp4"), ok);
        // Filled in by the callback given to engineApi. The test waits for it after creating the
        // view, so the callback may also come later.
        platform::Engine* engine = nullptr;
        const VindrelEngineApi* api = platform::engineApi(
            VINDREL_ENGINE_API_VERSION, [&](platform::Engine& e) { engine = &e; });
        const VindrelProjectSettings settings{sizeof(VindrelProjectSettings), "", "", 0, nullptr};
        VindrelEngine* handle = api->create_view_controller(0, 320, 200, &settings);
        QVERIFY(handle);
        QTRY_VERIFY(engine);

        shell::Navigator navigator;
        auto catalog = std::make_shared<FakePlayerCatalog>();
        // Each save is written a moment later, as on the catalog's own thread.
        Gate written;
        catalog->saveGate = &written;
        QTimer writer;
        // The timer fires only while this thread processes events, so a save held by the gate can
        // be released only if events keep running during the shutdown.
        connect(&writer, &QTimer::timeout, &written, &Gate::release);
        writer.start(20);
        SilentMessenger messenger;
        PlayerPageServices services;
        services.catalog = [catalog] { return catalog; };
        services.messenger = &messenger;
        // Ties the page to the engine's shutdown. Nothing in this test pops the route, so the page
        // has to learn of the closing from here.
        services.lifecycle = &engine->lifecycle();
        shell::PlayerPageOpener opener = makePlayerPageOpener(services);
        shell::PlayerPageRequest request;
        request.item.id = QStringLiteral("5");
        request.item.content_type = catalog::ContentType::vod;
        request.source.url = server.url("/movie/u/p/5.mp4").toString();
        request.source.content_type = catalog::ContentType::vod;
        request.startPositionMs = 0;
        bool done = false;
        auto flow = [&]() -> QCoro::Task<void> {
            co_await opener(navigator, request);
            done = true;
        };
        auto running = flow();
        // A QPointer, because the shutdown may delete the screen; it then becomes null instead of
        // dangling.
        QPointer<PlayerScreen> screen = qobject_cast<PlayerScreen*>(
            navigator.top()->properties.value(QStringLiteral("screen")).value<QObject*>());
        QVERIFY(screen);
        // What the page does once it has drawn.
        screen->pageShown();
        QTRY_VERIFY_WITH_TIMEOUT(screen->isPlaying(), 20000);
        // Far enough from the start for the later check to mean something: a stored position of 0
        // would be at least 2500 ms off, beyond the 1000 ms allowed.
        QTRY_VERIFY_WITH_TIMEOUT(screen->controller()->value().positionMs >= 2500, 20000);
        // Asked immediately before the shutdown, so little playback can lie between this value and
        // the one that is saved.
        const qint64 atExit = runTask(screen->controller()->position());

        // The checks on the saves and on the navigator follow without a wait, so the page must be
        // closed and its position stored by the time this call returns.
        api->destroy_view_controller(handle);
        QVERIFY(!catalog->saves.isEmpty());
        QCOMPARE(catalog->saves.last().itemId, QStringLiteral("5"));
        // With 2600 ms at exit, for example, a stored value from 1600 to 3600 ms passes.
        QVERIFY2(qAbs(catalog->saves.last().positionMs - atExit) <= 1000,
                 qPrintable(QStringLiteral("stored %1 ms, %2 ms at exit")
                                .arg(catalog->saves.last().positionMs)
                                .arg(atExit)));
        QCOMPARE(navigator.depth(), 0);
        QTRY_VERIFY(done);
        QCOMPARE(PlayerOpenCount::instance().value(), 0);
        // The gate is a local declared after the catalog and is destroyed before it, so the
        // catalog must not keep a pointer to it.
        catalog->saveGate = nullptr;
        // Waits until no detached task is left that could still use this test's locals.
        QTRY_COMPARE(runningDetachedTasks(), 0);
    }
};

QTEST_MAIN(TestPlayerOnEngine)
#include "tst_player_on_engine.moc"
