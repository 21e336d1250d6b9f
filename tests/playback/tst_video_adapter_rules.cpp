// The adapter's decisions on a fake engine: when a stream is initialised and
// with which size, completion against failure, HTTP codes, subtitle slots and
// the live marker.
#include "common/detached_task.h"
#include "fake_engine.h"
#include "fake_player_catalog.h"
#include "playback/player_screen.h"
#include "playback_test_support.h"
#include "support/run_task.h"

#include <QtTest>

using namespace vindrel;
using namespace vindrel::playback;
using namespace vindrel::test;
using Kind = PlayerEvent::Kind;

namespace {

// An adapter with one player already open on a fake engine. A case sets the engine's values or
// emits its signals, then reads the events in log or the properties the adapter set.
struct Rig {
    // Filled in by the factory when the adapter makes its engine. The adapter owns the engine, so
    // this pointer is no longer valid once the player is disposed.
    FakeEngine* engine = nullptr;
    std::unique_ptr<VideoPlatformAdapter> adapter;
    EventLog log;
    int id = -1;

    explicit Rig(catalog::HeaderMap headers = {}) {
        PlayerTimings timings;
        // Short, so that cases which need the fallback wait little.
        // disposeCancelsTheReadyFallback() counts on it being well under its own 200 ms.
        timings.readyFallback = std::chrono::milliseconds(50);
        // The factory captures this and writes to engine, so a Rig has to stay where it was built.
        adapter = std::make_unique<VideoPlatformAdapter>(
            [this] {
                // Ownership goes to the adapter with the return. The plain pointer is kept first,
                // because the unique_ptr gives it up.
                auto e = std::make_unique<FakeEngine>();
                engine = e.get();
                return e;
            },
            timings);
        id = adapter->createPlayer(QStringLiteral("http://127.0.0.1:1/live/u/p/1.ts"),
                                   std::move(headers));
        // Set before the open, so that no event of the opening is missed.
        adapter->setEventListener(id, log.listener());
        // Runs the open to its end, so a case starts with the URL and the settings already handed
        // to the engine.
        runTask(adapter->open(id));
    }
    AdapterPlayer& player() { return *adapter->player(id); }
};

} // namespace

// Each case has an adapter and engine of its own. Where the adapter reacts within the engine's
// signal the check follows directly, and where a timer lies between them the check polls with
// QTRY.
class TestVideoAdapterRules : public QObject {
    Q_OBJECT
  private slots:
    // Every task a case started (a subtitle choice waiting on its timer) ends with it:
    // one still waiting when the program exits is reported as a leak.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(runningDetachedTasks(), 0, 30000); }

    void optionsAndMarkerReachTheEngine() {
        // Two keys that differ only in case. The exact spelling is the adapter's own marker and is
        // taken out, while the lower-case one is an ordinary header and must reach the engine.
        Rig rig({{QStringLiteral("X-Vindrel-Live"), QStringLiteral("1")},
                 {QStringLiteral("x-vindrel-live"), QStringLiteral("kept")},
                 {QStringLiteral("User-Agent"), QStringLiteral("UA")}});
        QCOMPARE(rig.engine->lastValueOf(QStringLiteral("network-timeout")), QStringLiteral("30"));
        QCOMPARE(rig.engine->lastValueOf(QStringLiteral("stream-lavf-o")),
                 QStringLiteral("reconnect=1,reconnect_streamed=1,reconnect_on_network_error=1,"
                                "reconnect_delay_max=10"));
        QVERIFY(!rig.engine->openedHeaders.contains(QStringLiteral("X-Vindrel-Live")));
        QCOMPARE(rig.engine->openedHeaders.value(QStringLiteral("x-vindrel-live")),
                 QStringLiteral("kept"));
        QCOMPARE(rig.engine->openedHeaders.value(QStringLiteral("User-Agent")),
                 QStringLiteral("UA"));
        // A live source's cache stays small.
        QVERIFY(!rig.engine->lastValueOf(QStringLiteral("demuxer-max-bytes")).isEmpty());
    }

    void readiness() {
        Rig rig;
        // Duration known, no real track yet: nothing.
        rig.engine->setDuration(12.5);
        // An entry with the id "no" stands for no track, so it does not count as a stream even
        // with the duration known.
        rig.engine->setTracks({track(QStringLiteral("no"), QStringLiteral("video"))});
        QVERIFY(rig.log.events.isEmpty());
        auto video = track(QStringLiteral("1"), QStringLiteral("video"));
        video.width = 640;
        video.height = 360;
        rig.engine->setTracks({video});
        // Found without waiting: with a duration and a real track the adapter reports at once, not
        // through the fallback.
        const PlayerEvent* init = rig.log.find(Kind::initialized);
        QVERIFY(init);
        // The engine counts seconds and the event milliseconds, so 12.5 becomes 12500. The size
        // comes from the track, as the engine has not given one yet.
        QCOMPARE(init->durationMs, 12500);
        QCOMPARE(init->size, QSize(640, 360));
        // Once only; a size learnt later is passed on.
        rig.engine->setTracks({video});
        // The same tracks again add nothing: the one event is still the initialisation.
        QCOMPARE(rig.log.events.size(), 1);
        // The fake's fields change silently, so the signal is emitted by hand afterwards. The
        // adapter then reads the new size from the engine, and 1280x720 replaces the track's
        // 640x360.
        rig.engine->width = 1280;
        rig.engine->height = 720;
        emit rig.engine->videoSizeChanged();
        const PlayerEvent* resized = rig.log.find(Kind::videoSizeChanged);
        QVERIFY(resized);
        QCOMPARE(resized->size, QSize(1280, 720));
    }

    void liveStreamsInitialiseAfterTheFallback() {
        Rig rig;
        auto video = track(QStringLiteral("1"), QStringLiteral("video"));
        // Real tracks but no duration, as with a live stream. The adapter holds back at first in
        // case a duration still comes, and initialises with 0 when the 50 ms are over.
        rig.engine->setTracks({video, track(QStringLiteral("1"), QStringLiteral("audio"))});
        QVERIFY(rig.log.events.isEmpty());
        QTRY_VERIFY(rig.log.has(Kind::initialized));
        const PlayerEvent* init = rig.log.find(Kind::initialized);
        QCOMPARE(init->durationMs, 0);
        // No width anywhere: no size.
        QCOMPARE(init->size, QSize(0, 0));
    }

    // A film initialised by the fallback learns its duration afterwards; it is
    // passed on once per change, through the controller.
    void aDurationLearntLaterIsPassedOn() {
        Rig rig;
        rig.engine->setTracks({track(QStringLiteral("1"), QStringLiteral("video"))});
        QTRY_VERIFY(rig.log.has(Kind::initialized));
        QCOMPARE(rig.log.durationMs(), 0);
        // 95.5 seconds become 95500 ms, and the event comes within the call.
        rig.engine->setDuration(95.5);
        QCOMPARE(rig.log.durationMs(), 95500);
        // The same value a second time must not be told again. The count below stays at 1.
        rig.engine->setDuration(95.5);
        int changes = 0;
        // The comparison adds 1 for a duration event and 0 for another kind.
        for (const auto& e : rig.log.events)
            changes += e.kind == Kind::durationChanged;
        QCOMPARE(changes, 1);
    }

    // The engine tells the position with every frame: the adapter passes it on
    // at most once per report interval, and the last one told always arrives.
    void thePositionIsPassedOnAtMostOncePerInterval() {
        Rig rig;
        // Reads the log anew at each call, so QTRY_COMPARE sees events that arrive while it polls.
        const auto positions = [&rig] {
            QList<qint64> told;
            for (const auto& e : rig.log.events)
                if (e.kind == Kind::positionChanged)
                    told << e.positionMs;
            return told;
        };
        // Before the stream is initialised nobody shows a position.
        rig.engine->setPosition(1.0);
        rig.engine->setDuration(100);
        rig.engine->setTracks({track(QStringLiteral("1"), QStringLiteral("video"))});
        QTRY_VERIFY(rig.log.has(Kind::initialized));
        // The position of 1.0 set before the initialisation is dropped and not passed on late.
        QVERIFY(positions().isEmpty());
        // A hundred frames within one turn of the event loop: the first goes
        // at once, the last when the interval is over, none of those between.
        for (int frame = 1; frame <= 100; ++frame)
            rig.engine->setPosition(2.0 + frame * 0.04);
        // Frame 1 is at 2.0 + 0.04 = 2.04 seconds, which is told as 2040.
        QCOMPARE(positions(), QList<qint64>{2040});
        // Frame 100 is at 2.0 + 4.0 = 6 seconds, told as 6000 once the interval is over. A frame
        // passed on from between would make the list longer and fail the comparison.
        QTRY_COMPARE(positions(), (QList<qint64>{2040, 6000}));
    }

    // The whole way: engine, adapter, controller and the player screen's own value.
    void aDurationLearntLaterReachesTheScreen() {
        // Null until the adapter asks the factory for an engine, so the wait below tests the
        // pointer before it reads the URL.
        FakeEngine* engine = nullptr;
        PlayerTimings timings;
        timings.readyFallback = std::chrono::milliseconds(20);
        VideoPlatformAdapter adapter(
            [&engine] {
                auto e = std::make_unique<FakeEngine>();
                engine = e.get();
                return e;
            },
            timings);
        PlayerServices services;
        services.catalog = std::make_shared<FakePlayerCatalog>();
        // A plain pointer, so the adapter is declared before the screen and outlives it.
        services.platform = &adapter;
        services.timings = timings;
        catalog::PlaybackSource source;
        source.url = QStringLiteral("http://127.0.0.1:1/movie/u/p/5.mkv");
        source.content_type = catalog::ContentType::vod;
        catalog::CatalogItem item;
        item.id = QStringLiteral("5");
        item.content_type = catalog::ContentType::vod;
        PlayerScreen screen(std::move(services), PlayerInputs{item, std::nullopt, source, 0});
        // No window shows this page, so the case tells the screen itself.
        screen.pageShown();
        QTRY_VERIFY(engine && !engine->openedUrl.isEmpty());
        engine->setTracks({track(QStringLiteral("1"), QStringLiteral("video"))});
        // The track came without a duration, so it is the 20 ms fallback that ends the loading.
        // The duration is therefore still 0 on the next line.
        QTRY_VERIFY(!screen.isLoading() && !screen.isOpening());
        QCOMPARE(screen.durationMs(), 0);
        // Created after the opening, so it records just what the new duration causes. The screen
        // announces a changed duration through positionChanged.
        QSignalSpy told(&screen, &PlayerScreen::positionChanged);
        engine->setDuration(5400);
        // 5400 seconds are 5400000 ms. They arrive through adapter and controller within the call,
        // so no wait is needed.
        QCOMPARE(screen.durationMs(), 5400000);
        QVERIFY(!told.isEmpty());
        screen.dispose();
    }

    // The facade takes the format hint and the view kind; this adapter opens
    // every URL as it is, with the one view it has.
    void formatHintAndViewKind_data() {
        // hls is true where the path ends in .m3u8 in whatever case. A query after the path does
        // not disturb the match, and the same ending inside the query does not count.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("hls");
        QTest::newRow("m3u8") << "http://127.0.0.1:1/live/u/p/1.m3u8" << true;
        QTest::newRow("M3U8") << "http://127.0.0.1:1/live/u/p/1.M3U8" << true;
        QTest::newRow("mixed case") << "http://127.0.0.1:1/hls/Index.M3u8?token=1" << true;
        QTest::newRow("only in the query") << "http://127.0.0.1:1/live/u/p/1.ts?f=.m3u8" << false;
        QTest::newRow("ts") << "http://127.0.0.1:1/live/u/p/1.ts" << false;
    }

    void formatHintAndViewKind() {
        QFETCH(QString, url);
        QFETCH(bool, hls);
        // The rule is checked on its own first, then below on the controller that the screen
        // creates, so a failure shows which of the two is wrong.
        QCOMPARE(formatHintFor(url), hls ? VideoFormatHint::hls : VideoFormatHint::none);
        FakeEngine* engine = nullptr;
        PlayerTimings timings;
        VideoPlatformAdapter adapter(
            [&engine] {
                auto e = std::make_unique<FakeEngine>();
                engine = e.get();
                return e;
            },
            timings);
        PlayerServices services;
        services.catalog = std::make_shared<FakePlayerCatalog>();
        services.platform = &adapter;
        catalog::PlaybackSource source;
        source.url = url;
        source.content_type = catalog::ContentType::live;
        catalog::CatalogItem item;
        item.id = QStringLiteral("1");
        item.content_type = catalog::ContentType::live;
        PlayerScreen screen(std::move(services), PlayerInputs{item, std::nullopt, source, 0});
        screen.pageShown();
        // The controller and the engine come into being during the opening, so both are tested
        // before either is read.
        QTRY_VERIFY(screen.controller() && engine && !engine->openedUrl.isEmpty());
        QCOMPARE(screen.controller()->formatHint(),
                 hls ? VideoFormatHint::hls : VideoFormatHint::none);
        QCOMPARE(screen.controller()->viewKind(), VideoViewKind::texture);
        // The hint changes nothing in the address: the engine gets it exactly as given, with its
        // case and query.
        QCOMPARE(engine->openedUrl, url);
        screen.dispose();
    }

    // The fallback of a player being disposed never runs: it would set engine
    // properties on a closed engine.
    void disposeCancelsTheReadyFallback() {
        Rig rig;
        Gate slowShutdown;
        // Holds the engine's shutdown, so dispose stays suspended and the engine object still
        // exists. Its properties can then be read after the fallback would have run.
        rig.engine->shutdownGate = &slowShutdown;
        // A track without a duration starts the 50 ms fallback.
        rig.engine->setTracks({track(QStringLiteral("1"), QStringLiteral("video"))});
        bool disposed = false;
        auto dispose = [&]() -> QCoro::Task<void> {
            co_await rig.adapter->dispose(rig.id);
            disposed = true;
        };
        // Runs up to the held shutdown and returns. The task is kept while the coroutine is
        // suspended, and disposed turns true only after the release.
        auto disposing = dispose();
        QVERIFY(rig.engine->shutDown);
        // Timers fire in the order they fall due: once this later one has, the
        // 50 ms fallback would have too.
        QTimer later;
        later.setSingleShot(true);
        QSignalSpy fired(&later, &QTimer::timeout);
        later.start(std::chrono::milliseconds(200));
        QVERIFY(fired.wait(10000));
        // The fallback would have initialised the player and led to a subtitle choice that sets
        // sid. An empty value means it was never set.
        QCOMPARE(rig.engine->lastValueOf(QStringLiteral("sid")), QString());
        // Has to come before the case ends, since the suspended dispose uses the gate and the
        // locals here.
        slowShutdown.release();
        QTRY_VERIFY(disposed);
    }

    void completionOrFailure_data() {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("position");
        QTest::addColumn<bool>("completed");
        // With a duration of 0 the remaining time is unknown, so the end of the stream counts as
        // completion.
        QTest::newRow("live") << 0.0 << 500.0 << true;
        // The limit is included: 100 - 70 leaves exactly 30 seconds and still counts as completed.
        QTest::newRow("30 s left") << 100.0 << 70.0 << true;
        // Just over the limit, 30.000001 seconds left, the same end becomes an error.
        QTest::newRow("30.000001 s left") << 100.0 << 69.999999 << false;
        QTest::newRow("stopped at 30 %") << 100.0 << 30.0 << false;
    }

    void completionOrFailure() {
        QFETCH(double, duration);
        QFETCH(double, position);
        QFETCH(bool, completed);
        Rig rig;
        // The fields are set directly, without the fake's signals, so the log is still empty when
        // the end is told.
        rig.engine->durationSeconds = duration;
        rig.engine->positionSeconds = position;
        emit rig.engine->completedChanged(true);
        QTRY_VERIFY(!rig.log.events.isEmpty());
        QCOMPARE(rig.log.events.last().kind, completed ? Kind::completed : Kind::error);
    }

    void httpCodeFromTheLog() {
        Rig rig;
        // The adapter keeps the code from this line until an error is told. The unrelated line
        // after it must not clear it.
        emit rig.engine->logLine(QStringLiteral("[ffmpeg] http: HTTP error 403 Forbidden"));
        emit rig.engine->logLine(QStringLiteral("[ffmpeg] something else"));
        emit rig.engine->errorMessage();
        QCOMPARE(rig.log.events.last().errorMessage,
                 QStringLiteral("Playback failed. Response code: 403"));
        // Errors keep the code; the next initialisation forgets it.
        emit rig.engine->errorMessage();
        QCOMPARE(rig.log.events.last().errorMessage,
                 QStringLiteral("Playback failed. Response code: 403"));
        rig.engine->setDuration(10);
        // A duration and an audio track alone are enough to initialise at once, and that drops the
        // 403, so the next error has no code to name.
        rig.engine->setTracks({track(QStringLiteral("1"), QStringLiteral("audio"))});
        QVERIFY(rig.log.has(Kind::initialized));
        emit rig.engine->errorMessage();
        QCOMPARE(rig.log.events.last().errorMessage, QStringLiteral("Playback failed"));
    }

    void subtitleSlots_data() {
        // sid and secondary are the track ids expected in the engine's two subtitle slots, with
        // "no" for an empty slot.
        QTest::addColumn<QList<EngineTrack>>("subs");
        QTest::addColumn<QString>("sid");
        QTest::addColumn<QString>("secondary");
        // Both es-ES and spa count as Spanish. Tracks 2 and 3 take the slots in engine order, and
        // the English track is left out although it comes first.
        QTest::newRow("spanish first")
            << QList<EngineTrack>{track("1", "sub", QStringLiteral("eng")),
                                  track("2", "sub", QStringLiteral("es-ES")),
                                  track("3", "sub", QStringLiteral("spa"))}
            << "2"
            << "3";
        // SPA is recognised in upper case, so track 3 goes first. The second slot takes the
        // earliest of the rest, track 1, and track 2 without a language is left over.
        QTest::newRow("other languages keep engine order")
            << QList<EngineTrack>{track("1", "sub", QStringLiteral("eng")), track("2", "sub"),
                                  track("3", "sub", QStringLiteral("SPA"))}
            << "3"
            << "1";
        // PGS subtitles are pictures and have no text to hand over, so a bitmap track is not put
        // in a slot even when it is Spanish.
        QTest::newRow("bitmap only")
            << QList<EngineTrack>{track("1", "sub", QStringLiteral("spa"),
                                        QStringLiteral("hdmv_pgs_subtitle"))}
            << "no"
            << "no";
    }

    void subtitleSlots() {
        QFETCH(QList<EngineTrack>, subs);
        QFETCH(QString, sid);
        QFETCH(QString, secondary);
        Rig rig;
        // Known before the tracks arrive, so setTracks() initialises the player at once and not
        // through the fallback.
        rig.engine->durationSeconds = 60;
        rig.engine->setTracks(QList<EngineTrack>{track("1", "video")} + subs);
        QVERIFY(rig.log.has(Kind::initialized));
        // Polled because the slots are filled by a task that waits on a timer after the
        // initialisation.
        QTRY_COMPARE(rig.engine->lastValueOf(QStringLiteral("sid")), sid);
        QTRY_COMPARE(rig.engine->lastValueOf(QStringLiteral("secondary-sid")), secondary);
        const auto listed = rig.adapter->subtitleTracks(rig.id);
        // A bitmap track is kept out of the slots but still listed, and marked so that it can be
        // told apart.
        QCOMPARE(listed.size(), subs.size());
        QCOMPARE(listed.last().bitmap, subs.last().codec == QStringLiteral("hdmv_pgs_subtitle"));
    }

    void subtitleSelectionAndText() {
        Rig rig;
        rig.engine->durationSeconds = 60;
        rig.engine->primaryText = QStringLiteral("primary");
        rig.engine->secondaryText = QStringLiteral("secondary");
        // The video track and the first subtitle share the id 1. Ids are separate for each type,
        // so a selection must look among the subtitles only.
        rig.engine->setTracks({track("1", "video"), track("1", "sub", QStringLiteral("spa")),
                               track("2", "sub", QStringLiteral("eng")),
                               track("3", "sub", QStringLiteral("fre"))});
        // The engine has text in both slots, but nothing is selected, so none is given out.
        QCOMPARE(rig.adapter->currentSubtitleText(rig.id), QString());
        runTask(rig.adapter->selectSubtitle(rig.id, QStringLiteral("1")));
        QCOMPARE(rig.adapter->currentSubtitleText(rig.id), QStringLiteral("primary"));
        // Track 2 is already loaded in the secondary slot, so choosing it only changes which text
        // is read. The number of property sets must not grow.
        const auto setsBefore = rig.engine->properties.size();
        runTask(rig.adapter->selectSubtitle(rig.id, QStringLiteral("2")));
        QCOMPARE(rig.engine->properties.size(), setsBefore);
        QCOMPARE(rig.adapter->currentSubtitleText(rig.id), QStringLiteral("secondary"));
        // A third track moves into the secondary slot.
        runTask(rig.adapter->selectSubtitle(rig.id, QStringLiteral("3")));
        QCOMPARE(rig.engine->lastValueOf(QStringLiteral("secondary-sid")), QStringLiteral("3"));
        QCOMPARE(rig.adapter->currentSubtitleText(rig.id), QStringLiteral("secondary"));
        QVERIFY(rig.adapter->subtitleTracks(rig.id)[2].selected);
        // Deselecting hides the text although the engine still holds some in both slots.
        runTask(rig.adapter->selectSubtitle(rig.id, std::nullopt));
        QCOMPARE(rig.adapter->currentSubtitleText(rig.id), QString());
    }

    void disposeStopsEventsAndReleasesTheEngine() {
        Rig rig;
        FakeEngine* engine = rig.engine;
        // Turns null when the engine is destroyed, which shows its release without touching freed
        // memory.
        QPointer<FakeEngine> alive(engine);
        runTask(rig.adapter->dispose(rig.id));
        QVERIFY(!alive);
        QVERIFY(!rig.adapter->player(rig.id));
        runTask(rig.adapter->dispose(rig.id)); // unknown ids are ignored
        // Disposing an unknown id does nothing, but playing one throws, and runTask() passes the
        // exception on to the case.
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(rig.adapter->play(rig.id)));
    }

    // The page leaves while the open is still handing its settings to the engine:
    // the open ends at the setting it was waiting for, and nothing more reaches
    // the engine, which went with the player.
    void disposeWhileTheOpenSetsTheEngineUp_data() {
        // How many settings the engine answers before the page leaves. The open is then waiting at
        // the next one, so 0 stops it at the first.
        QTest::addColumn<int>("answered");
        QTest::newRow("at the first setting") << 0;
        QTest::newRow("at the second setting") << 1;
        QTest::newRow("at a live cache limit") << 2;
    }
    void disposeWhileTheOpenSetsTheEngineUp() {
        QFETCH(int, answered);
        Gate gate;
        // Shared with the engine, so it can still be read when the engine is gone.
        auto journal = std::make_shared<QStringList>();
        QPointer<FakeEngine> engine;
        VideoPlatformAdapter adapter(
            [&] {
                auto e = std::make_unique<FakeEngine>();
                e->propertyGate = &gate;
                e->journal = journal;
                engine = e.get();
                return e;
            },
            PlayerTimings{});
        // The live marker is needed for the last row, as the cache limits are settings for a live
        // source.
        const int id =
            adapter.createPlayer(QStringLiteral("http://127.0.0.1:1/live/u/p/1.ts"),
                                 {{QStringLiteral("X-Vindrel-Live"), QStringLiteral("1")}});
        // Not awaited: the open runs to its first setting and stays there until the gate is
        // released.
        QCoro::Task<void> opening = adapter.open(id);
        // Each release answers one setting and lets the open ask for the next. With 2 answered the
        // journal holds 3 entries.
        for (int i = 0; i < answered; ++i)
            gate.release();
        const qsizetype asked = journal->size();
        QCOMPARE(asked, answered + 1);
        runTask(adapter.dispose(id));
        QVERIFY(!engine);
        gate.release();
        // The open must still finish. An exception thrown in it would come out here and fail the
        // case.
        runTask(std::move(opening));
        // The late answer leads to no further setting, and the journal shows that the URL was
        // never opened.
        QCOMPARE(journal->size(), asked);
        QVERIFY(!journal->contains(QStringLiteral("open")));
    }
};

// The fake engine draws nothing, so no window system is needed, but the timers still need the
// event loop of a core application.
QTEST_GUILESS_MAIN(TestVideoAdapterRules)
#include "tst_video_adapter_rules.moc"
