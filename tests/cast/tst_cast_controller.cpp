// The cast controller with a fake sender kit and a fake clock: the platform
// check, the format rules, the session states and their time limits.
#include "cast/cast_controller.h"
#include "cast/cast_formats.h"
#include "cast_fakes.h"
#include "support/run_task.h"

#include <QSignalSpy>
#include <QtTest>

using namespace vindrel;
using namespace vindrel::cast;
using namespace vindrel::test;
using namespace std::chrono_literals;

// The data tables carry these enums as meta types through addColumn and QFETCH. The macro
// specialises a template of the global scope, so it stands outside every namespace and spells the
// full type names.
Q_DECLARE_METATYPE(vindrel::catalog::ContentType)
Q_DECLARE_METATYPE(vindrel::cast::HostOs)

namespace {

// Returns a film with fixed title and type, so that a test varies just the URL. Tests that need a
// live source change content_type on the returned copy. The non-ASCII title keeps plain text
// handling honest along the way.
catalog::PlaybackSource movie(const QString& url) {
    catalog::PlaybackSource source;
    source.url = url;
    source.title = QStringLiteral("La película");
    source.content_type = catalog::ContentType::vod;
    return source;
}

} // namespace

// Each test that needs a controller builds its own CastRig, so no state passes from one slot to
// the next. The usual path is findScreen for a target, then sendToScreen, then checks of the
// controller's state and of what the fakes counted. runTask drives a task to its end; startTask
// leaves it pending, which lets a test emit receiver reports, advance the clock or stop the cast
// while the send still waits.
class TestCastController : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this first and then runs refusesOffAndroid once for each row. Android has no
    // row, because the other tests cover the host that may cast.
    void refusesOffAndroid_data() {
        QTest::addColumn<HostOs>("os");
        QTest::newRow("windows") << HostOs::windows;
        QTest::newRow("linux") << HostOs::linuxDesktop;
        QTest::newRow("other") << HostOs::other;
    }

    void refusesOffAndroid() {
        QFETCH(HostOs, os);
        CastRig rig(os);
        QSignalSpy states(rig.controller.get(), &CastController::stateChanged);
        runTask(rig.controller->refreshTargets());
        QVERIFY(rig.controller->targets().isEmpty());
        // Built by hand, since no search runs on these hosts to find one. With a complete target
        // and an .mp4 URL, neither a missing target nor the format can be the cause of the
        // refusal.
        const CastTarget target{kLivingRoom.id, kLivingRoom.friendlyName, CastProtocol::googleCast,
                                std::nullopt};
        try {
            runTask(rig.controller->sendToScreen(movie(QStringLiteral("http://h/movie/1.mp4")),
                                                 5400s, 0s, target));
            // QFAIL records the failure and returns from the slot, so the checks further down do
            // not run after a send that went through.
            QFAIL("the send went through");
        } catch (const CastError& e) {
            // The exact text tells which rule refused: a missing target and a vanished device
            // raise the same CastError type with other messages.
            QCOMPARE(e.message(), QStringLiteral("Google Cast solo está disponible en Android."));
        }
        // The previous session was stopped first; nothing else was touched.
        QCOMPARE(rig.preparer->stops, 1);
        QCOMPARE(rig.kit->discoveryStarts, 0);
        QCOMPARE(rig.kit->sessionStarts, 0);
        // The stop published the idle state, and nothing else was published.
        QCOMPARE(states.count(), 1);
        // The spy keeps one argument list per signal, so first().first() is the state carried by
        // the first signal. It equals a default CastState, which is how idle is expressed
        // throughout these tests.
        QCOMPARE(states.first().first().value<CastState>(), CastState{});
        QCOMPARE(rig.controller->state(), CastState{});
        QVERIFY(!rig.controller->currentSource());
        // Stopping (the catalog service's reset) still runs and stays idle.
        runTask(rig.controller->stopCasting());
        QCOMPARE(rig.controller->state(), CastState{});
    }

    // An empty refusal means that the format is accepted. The MIME type is expected even for
    // refused URLs, as the .avi row shows, so the two rules are tested independently of each
    // other.
    void formatRules_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<catalog::ContentType>("type");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("mime");
        const auto vod = catalog::ContentType::vod;
        const auto live = catalog::ContentType::live;
        // The extension is read without the query and in lower case: "movie.MKV?x=1" gives "mkv".
        QTest::newRow("upper-case MKV") << "http://h/movie/u/p/movie.MKV?x=1" << vod << "mkv"
                                        << ""
                                        << "video/x-matroska";
        // The last path segment is what follows the final slash, here nothing, so ".mp4" before it
        // does not count. A film without an extension is refused, yet its MIME type still falls
        // back to video/mp4.
        QTest::newRow("trailing slash")
            << "http://h/movie.mp4/" << vod << ""
            << "No se puede identificar el formato de este contenido para enviarlo de forma "
               "segura a Google Cast."
            << "video/mp4";
        QTest::newRow("avi movie") << "http://h/m/7.avi" << vod << "avi"
                                   << "El formato .avi no es compatible con Google Cast."
                                   << "video/x-msvideo";
        // Live channels often have no extension in their URL. The same gap that refuses a film is
        // accepted here and maps to the transport stream type.
        QTest::newRow("live without extension") << "http://h/live/u/p/42" << live << ""
                                                << ""
                                                << "video/mp2t";
        QTest::newRow("hls") << "http://h/a/b.m3u8" << live << "m3u8"
                             << ""
                             << "application/vnd.apple.mpegurl";
        // Two traps in one URL: the dot in the folder "x.y" must be ignored, and of the two dots
        // in "film.tar.webm" the last one counts, giving "webm".
        QTest::newRow("last dot of the segment") << "http://h/x.y/film.tar.webm" << vod << "webm"
                                                 << ""
                                                 << "video/webm";
        QTest::newRow("dash") << "http://h/manifest.mpd" << vod << "mpd"
                              << ""
                              << "application/dash+xml";
    }

    void formatRules() {
        QFETCH(QString, url);
        QFETCH(catalog::ContentType, type);
        QFETCH(QString, extension);
        QFETCH(QString, refusal);
        QFETCH(QString, mime);
        QCOMPARE(castUrlExtension(url), extension);
        catalog::PlaybackSource source = movie(url);
        source.content_type = type;
        // value_or turns "no refusal" into an empty string, which lets a single text column
        // describe both outcomes.
        QCOMPARE(castFormatRefusal(source).value_or(QString()), refusal);
        QCOMPARE(castMimeType(url, type), mime);
    }

    // The format check has to come before the previous session is stopped. If the order were
    // swapped, picking an unsupported film would end the cast that is already on the screen.
    void formatRefusalLeavesTheCastRunning() {
        CastRig rig;
        const CastTarget target = rig.findScreen();
        runTask(rig.controller->sendToScreen(movie(QStringLiteral("http://h/m/1.mp4")), 100s, 0s,
                                             target));
        QVERIFY(rig.controller->state().active);
        // Read after the first send, because a send stops the previous session itself. The
        // comparison at the end then measures the refused send alone.
        const int stops = rig.preparer->stops;
        QVERIFY_THROWS_EXCEPTION(CastError,
                                 runTask(rig.controller->sendToScreen(
                                     movie(QStringLiteral("http://h/m/2.avi")), 100s, 0s, target)));
        QVERIFY(rig.controller->state().active);
        QCOMPARE(rig.preparer->stops, stops);
    }

    // Covers three cases: a fallback equal to the main URL is not tried twice, a different one
    // goes ahead of the main URL for live content, and a film ignores its fallback.
    void candidateUrls() {
        catalog::PlaybackSource live = movie(QStringLiteral("http://h/live/1.ts"));
        live.content_type = catalog::ContentType::live;
        live.fallback_url = live.url;
        QCOMPARE(castCandidateUrls(live), QStringList{live.url});
        live.fallback_url = QStringLiteral("http://h/live/1.m3u8");
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(castCandidateUrls(live), (QStringList{*live.fallback_url, live.url}));
        // The copy keeps the distinct fallback URL, so the content type alone explains why just
        // one candidate is left.
        catalog::PlaybackSource vod = live;
        vod.content_type = catalog::ContentType::vod;
        QCOMPARE(castCandidateUrls(vod), QStringList{vod.url});
    }

    void listsTheScreensFound() {
        CastRig rig;
        QSignalSpy lists(rig.controller.get(), &CastController::targetsChanged);
        runTask(rig.controller->refreshTargets());
        QCOMPARE(rig.kit->discoveryStarts, 1);
        // The second device has an empty name and no model. It must stay in the list as it is,
        // without being dropped or given an invented name.
        rig.kit->find({kLivingRoom, {QStringLiteral("dev-2"), QString(), std::nullopt}});
        const QList<CastTarget> targets = rig.controller->targets();
        QCOMPARE(targets.size(), 2);
        QCOMPARE(targets[0], (CastTarget{QStringLiteral("dev-1"), QStringLiteral("Salón"),
                                         CastProtocol::googleCast, QStringLiteral("Chromecast")}));
        QCOMPARE(targets[1].name, QString());
        QVERIFY(!targets[1].model);
        // The picker went away: later finds of that search are dropped.
        rig.controller->abandonDiscovery();
        // The count tells both wrong outcomes apart: a replaced list would hold one entry and an
        // extended list three.
        rig.kit->find({{QStringLiteral("dev-3"), QStringLiteral("Cocina"), std::nullopt}});
        QCOMPARE(rig.controller->targets().size(), 2);
    }

    // No search runs here, so the kit knows no device at all. The first send has no target; the
    // second names an id that cannot be resolved. Both must end with their own message and an idle
    // state.
    void missingTargetOrDevice() {
        CastRig rig;
        const auto source = movie(QStringLiteral("http://h/m/1.mp4"));
        try {
            runTask(rig.controller->sendToScreen(source, 0s, 0s, std::nullopt));
            QFAIL("sent without a target");
        } catch (const CastError& e) {
            QCOMPARE(e.message(), QStringLiteral("Selecciona primero un dispositivo Google Cast."));
        }
        try {
            runTask(rig.controller->sendToScreen(
                source, 0s, 0s,
                CastTarget{QStringLiteral("gone"), QString(), CastProtocol::googleCast, {}}));
            QFAIL("sent to a device that is gone");
        } catch (const CastError& e) {
            QCOMPARE(e.message(), QStringLiteral("El dispositivo ya no está disponible."));
        }
        QCOMPARE(rig.controller->state(), CastState{});
    }

    // An .mp4 goes to the receiver without the remuxer, so the original URL, the full duration and
    // the start position are handed over unchanged. A remuxed source differs in all three.
    void directSourceAnnouncesItsStart() {
        CastRig rig;
        const CastTarget target = rig.findScreen();
        runTask(rig.controller->sendToScreen(movie(QStringLiteral("http://h/m/1.mp4")), 5400s, 600s,
                                             target));
        QCOMPARE(rig.kit->loads.size(), 1);
        const LoadRequest load = rig.kit->loads.first();
        // 5400 s arrive as 5400000 ms. The receiver gets the whole length together with the start
        // at 600 s, since it seeks within the original file.
        QCOMPARE(load.media.duration, std::optional(5400000ms));
        QCOMPARE(load.startPosition, 600s);
        QCOMPARE(load.media.streamType, StreamType::buffered);
        QCOMPARE(load.media.mimeType, QStringLiteral("video/mp4"));
        QCOMPARE(load.media.contentUrl, QStringLiteral("http://h/m/1.mp4"));
        QVERIFY(load.media.contentId.startsWith(QStringLiteral("vindrel-")));
        QCOMPARE(rig.preparer->prepares, 0);
        const CastState state = rig.controller->state();
        QVERIFY(state.active && state.playing && !state.preparing && !state.statusText);
        QCOMPARE(state.position, Duration(600s));
        // Asked for once, after a send that succeeded; failuresEndIdle expects none when the send
        // fails.
        QCOMPARE(rig.preparer->notificationRequests, 1);
        // Positions pass through as the receiver reports them; each report is
        // published, one that did not move too.
        QSignalSpy states(rig.controller.get(), &CastController::stateChanged);
        emit rig.kit->positionChanged(601000ms);
        QCOMPARE(rig.controller->state().position, Duration(601s));
        emit rig.kit->positionChanged(601000ms);
        QCOMPARE(states.size(), 2);
        QCOMPARE(states.at(1).first().value<CastState>(), states.at(0).first().value<CastState>());
    }

    // The content id carries the wall clock in microseconds, not milliseconds
    // times 1000.
    void contentIdIsTheTimeInMicroseconds() {
        CastRig rig;
        const CastTarget target = rig.findScreen();
        using namespace std::chrono;
        // Reads the same wall clock in the same unit as the id, so the readings before and after
        // the send bracket the stamp. An id made of milliseconds times 1000 would lose its last
        // three digits, for example 123456 becoming 123000, and normally fall below the first
        // reading.
        const auto micros = [] {
            return qint64(
                duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
        };
        const qint64 before = micros();
        runTask(rig.controller->sendToScreen(movie(QStringLiteral("http://h/m/1.mp4")), 5400s, 0s,
                                             target));
        const qint64 after = micros();
        // value(0) yields a default request when nothing was loaded, so the test fails at the
        // prefix check with a message instead of reading past the list.
        const QString id = rig.kit->loads.value(0).media.contentId;
        QVERIFY2(id.startsWith(QStringLiteral("vindrel-")), qPrintable(id));
        bool ok = false;
        // The prefix "vindrel-" has eight characters; the digits start at index 8.
        const qint64 stamp = id.mid(8).toLongLong(&ok);
        QVERIFY(ok);
        QVERIFY2(before <= stamp && stamp <= after, qPrintable(id));

        // An injected source is used as it is.
        CastServices services;
        // This second controller shares the rig's kit, remuxer and clock. It is declared after the
        // rig and so destroyed before it, which keeps the clock pointer valid for its whole life.
        services.kit = rig.kit;
        services.remuxer = rig.preparer;
        services.os = HostOs::android;
        services.clock = &rig.clock;
        services.timings.connectPoll = 1ms;
        services.nowUs = [] { return qint64(1765000000123456); };
        CastController controller(services);
        runTask(controller.refreshTargets());
        // The new controller needs its own search and find, because targets are kept per
        // controller. Without this, targets().value(0) would be a default target with no known
        // device.
        rig.kit->find({kLivingRoom});
        runTask(controller.sendToScreen(movie(QStringLiteral("http://h/m/2.mp4")), 100s, 0s,
                                        controller.targets().value(0)));
        // last() is needed because the shared kit still holds the load of the first controller.
        QCOMPARE(rig.kit->loads.last().media.contentId, QStringLiteral("vindrel-1765000000123456"));
    }

    void remuxedSourceFollowsTheSession() {
        CastRig rig(HostOs::android, 20s);
        const CastTarget target = rig.findScreen();
        // The kit no longer confirms a load by itself, so the send stays pending after it. That
        // leaves time to look at the preparing states before the test sends the confirmation.
        rig.kit->confirmLoads = false;
        QSignalSpy states(rig.controller.get(), &CastController::stateChanged);
        auto send = startTask(rig.controller->sendToScreen(
            movie(QStringLiteral("http://h/movie/u/p/9.mkv")), 5400s, 600s, target));
        QTRY_COMPARE(rig.kit->loads.size(), 1);
        // The previous session stopped (idle), then preparing: first the fixed
        // text, then the remuxer's progress.
        QVERIFY(states.size() >= 2);
        QCOMPARE(states.first().first().value<CastState>(), CastState{});
        const auto preparing = states.at(1).first().value<CastState>();
        QVERIFY(preparing.active && preparing.preparing && !preparing.playing);
        QCOMPARE(preparing.statusText, std::optional(QStringLiteral("Preparando contenido...")));
        QCOMPARE(preparing.position, Duration(600s));
        QCOMPARE(rig.preparer->lastStart, Duration(600s));
        // The text shows whole seconds cut down, not rounded: 12.7 s reads as "12 s".
        rig.preparer->reportProgress(12700ms);
        QCOMPARE(rig.controller->state().statusText,
                 std::optional(QStringLiteral("Preparando 12 s...")));

        const LoadRequest load = rig.kit->loads.first();
        // The prepared file begins at the requested 600 s, so 5400 - 600 = 4800 s remain and
        // playback starts at 0. Passing 600 s again would skip ten more minutes.
        QCOMPARE(load.media.duration, std::optional(4800000ms));
        QCOMPARE(load.startPosition, 0s);
        QCOMPARE(load.media.contentUrl,
                 QStringLiteral("http://192.168.1.10:4000/token/vindrel.mp4"));
        // The confirmation carries the media of the pending load and a playing state, the two
        // things the receiver would report once this content runs.
        MediaStatus confirmed;
        confirmed.playerState = PlayerState::playing;
        confirmed.media = load.media;
        emit rig.kit->mediaStatusChanged(confirmed);
        QTRY_VERIFY(send->done);
        QVERIFY(!send->error);
        QVERIFY(rig.controller->state().playing);
        QVERIFY(!rig.controller->state().statusText);

        // Positions are in the source's time and never beyond its duration.
        emit rig.kit->positionChanged(30000ms);
        // The receiver counts from the start of the prepared file, so the 600 s offset is added
        // back: 30 + 600 = 630 s.
        QCOMPARE(rig.controller->state().position, Duration(630s));
        emit rig.kit->positionChanged(5000000ms);
        // 5000 + 600 = 5600 s would lie past the end, so the position is held at the 5400 s
        // duration.
        QCOMPARE(rig.controller->state().position, Duration(5400s));

        // Buffering in the middle of playback brings the preparing flag and a text back, and the
        // next playing report must clear both.
        rig.kit->report(PlayerState::buffering);
        QCOMPARE(rig.controller->state().statusText,
                 std::optional(QStringLiteral("Cargando en la pantalla...")));
        QVERIFY(rig.controller->state().preparing);
        rig.kit->report(PlayerState::playing);
        QVERIFY(!rig.controller->state().statusText);
        QVERIFY(!rig.controller->state().preparing);

        // Progress after the preparation changes nothing.
        rig.preparer->reportProgress(90s);
        QVERIFY(!rig.controller->state().statusText);

        // A finished receiver ends the session as a stop does. The wait is needed because the
        // clean-up runs on after the report returns.
        rig.kit->report(PlayerState::idle, IdleReason::finished);
        QTRY_COMPARE(rig.controller->state(), CastState{});
        QVERIFY(!rig.controller->currentSource());
    }

    void learnedDurationFillsAMissingOne() {
        CastRig rig;
        const CastTarget target = rig.findScreen();
        // The send passes a duration of 0 s, which counts as unknown. The length learned by the
        // remuxer fills both the published state and the load; with a start at 0 nothing is
        // subtracted, so 3600 s become 3600000 ms.
        rig.preparer->learned = 3600s;
        runTask(rig.controller->sendToScreen(movie(QStringLiteral("http://h/m/9.mkv")), 0s, 0s,
                                             target));
        QCOMPARE(rig.controller->state().duration, Duration(3600s));
        QCOMPARE(rig.kit->loads.first().media.duration, std::optional(3600000ms));
    }

    // A live load has no duration at all, as opposed to a duration of zero. The URL has no
    // extension, so the MIME type comes from the content type.
    void liveSourceHasNoPosition() {
        CastRig rig;
        const CastTarget target = rig.findScreen();
        catalog::PlaybackSource live = movie(QStringLiteral("http://h/live/u/p/5"));
        live.content_type = catalog::ContentType::live;
        runTask(rig.controller->sendToScreen(live, 0s, 0s, target));
        const LoadRequest load = rig.kit->loads.first();
        QCOMPARE(load.media.streamType, StreamType::live);
        QVERIFY(!load.media.duration);
        QCOMPARE(load.startPosition, 0s);
        QCOMPARE(load.media.mimeType, QStringLiteral("video/mp2t"));
    }

    // The three flags set up the fakes and the text names the stage that failed. In the first row
    // "confirms" has no effect, because the send never gets as far as a load. The last two rows
    // separate a failed preparation from a prepared file that the receiver does not confirm.
    void failuresEndIdle_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<bool>("confirms");
        QTest::addColumn<bool>("remuxFails");
        QTest::addColumn<QString>("text");
        QTest::newRow("not connected in time")
            << "http://h/m/1.mp4" << false << true << false
            << "No se pudo completar la conexión con la pantalla.";
        QTest::newRow("load not confirmed")
            << "http://h/m/1.mp4" << true << false << false
            << "La pantalla se conectó, pero no confirmó la reproducción del contenido.";
        QTest::newRow("remux failed") << "http://h/m/1.mkv" << true << true << true
                                      << "No se pudo preparar este MKV para Google Cast.";
        QTest::newRow("remuxed load not confirmed")
            << "http://h/m/1.mkv" << true << false << false
            << "La pantalla se conectó, pero no confirmó la reproducción del contenido.";
    }

    void failuresEndIdle() {
        QFETCH(QString, url);
        QFETCH(bool, connects);
        QFETCH(bool, confirms);
        QFETCH(bool, remuxFails);
        QFETCH(QString, text);
        CastRig rig;
        const CastTarget target = rig.findScreen();
        // The switches are set after findScreen and before the send, so the search works as usual
        // and just the stage under test fails.
        rig.kit->connectOnStart = connects;
        rig.kit->confirmLoads = confirms;
        rig.preparer->fail = remuxFails;
        auto send = startTask(rig.controller->sendToScreen(movie(url), 100s, 0s, target));
        if (!connects) {
            // The connection limit runs on the injected clock.
            QTRY_COMPARE(rig.kit->sessionStarts, 1);
            QVERIFY(!send->done);
            // The limit is exactly 15 s: after 14999 ms the send still waits, and the one further
            // millisecond ends it.
            rig.clock.advance(14999);
            QVERIFY(!send->done);
            rig.clock.advance(1);
        }
        QTRY_VERIFY(send->done);
        QCOMPARE(send->errorText(), text);
        // Whatever stage fails, nothing of the attempt may remain: the state is idle, the source
        // is forgotten and no notification was asked for.
        QCOMPARE(rig.controller->state(), CastState{});
        QVERIFY(!rig.controller->currentSource());
        QCOMPARE(rig.preparer->notificationRequests, 0);
    }

    void receiverDisconnectStopsTheSession() {
        CastRig rig;
        const CastTarget target = rig.findScreen();
        runTask(rig.controller->sendToScreen(movie(QStringLiteral("http://h/m/1.mp4")), 100s, 0s,
                                             target));
        QVERIFY(rig.controller->state().active);
        // A disconnect from the receiver's side has to lead to the same idle state as a local
        // stop. The stop runs asynchronously, hence the wait.
        emit rig.kit->sessionStateChanged(ConnectionState::disconnected);
        QTRY_COMPARE(rig.controller->state(), CastState{});
        // Later reports of the old session change nothing.
        emit rig.kit->positionChanged(5000ms);
        // A late report from the ended session must not make the controller look active again.
        rig.kit->report(PlayerState::playing);
        QCOMPARE(rig.controller->state(), CastState{});
    }

    // A stop can arrive between the load and its confirmation. The send must then end with an
    // error even though the confirmation comes afterwards, or a cast that the user stopped would
    // come back to life.
    void stopWhileLoadingEndsTheSend() {
        CastRig rig(HostOs::android, 20s);
        const CastTarget target = rig.findScreen();
        rig.kit->confirmLoads = false;
        auto send = startTask(rig.controller->sendToScreen(
            movie(QStringLiteral("http://h/m/1.mkv")), 100s, 0s, target));
        QTRY_COMPARE(rig.kit->loads.size(), 1);
        runTask(rig.controller->stopCasting());
        MediaStatus confirmed;
        confirmed.playerState = PlayerState::playing;
        confirmed.media = rig.kit->loads.first().media;
        emit rig.kit->mediaStatusChanged(confirmed);
        QTRY_VERIFY(send->done);
        // The general text is expected, not the one for an unconfirmed load: the receiver did
        // confirm, but the cast had been stopped by then.
        QCOMPARE(send->errorText(), QStringLiteral("No se pudo enviar a la pantalla."));
        // The stopped cast does not come back, and the receiver is not followed.
        QCOMPARE(rig.controller->state(), CastState{});
        emit rig.kit->positionChanged(5000ms);
        QCOMPARE(rig.controller->state(), CastState{});
    }

    void stopCastingPublishesTheDefaults() {
        CastRig rig;
        const CastTarget target = rig.findScreen();
        runTask(rig.controller->sendToScreen(movie(QStringLiteral("http://h/m/1.mkv")), 100s, 0s,
                                             target));
        QVERIFY(rig.controller->currentSource());
        // Taken after the send, which stops the remuxer itself, so the difference belongs to
        // stopCasting alone.
        const int stops = rig.preparer->stops;
        runTask(rig.controller->stopCasting());
        QCOMPARE(rig.controller->state(), CastState{});
        // One stopCasting stops the remuxer twice. The exact count guards that sequence, so a
        // change to the stop steps shows up here.
        QCOMPARE(rig.preparer->stops, stops + 2);
        QVERIFY(!rig.controller->currentSource());
    }
};

// The generated meta-object code included below needs the complete class, so that include stays at
// the end of the file.
QTEST_MAIN(TestCastController)
#include "tst_cast_controller.moc"
