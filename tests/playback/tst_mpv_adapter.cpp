// The media-engine adapter on real libmpv, against media served over 127.0.0.1.
#include "playback/mpv_core.h"
#include "playback/player_failures.h"
#include "playback_test_support.h"
#include "support/fixture_server.h"
#include "support/media_fixtures.h"
#include "support/raw_http_server.h"
#include "support/run_task.h"

#include <QDir>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QStringList>
#include <QtTest>

extern "C" {
#include <libavutil/log.h>
}

using namespace vindrel;
using namespace vindrel::playback;
using namespace vindrel::test;
using Kind = PlayerEvent::Kind;

namespace {

// The live fixture sent as a live server does: in chunks, paced.
FixtureReply pacedLiveReply() {
    // The body goes out in pieces of 64 KiB with 20 ms between them, which holds the stream to
    // about 3.3 MB a second however fast the engine reads.
    FixtureReply live;
    live.contentType = "video/mp2t";
    live.body = MediaFixtures::read(mediaFixtures().liveTs);
    live.chunked = true;
    live.chunkSize = 64 * 1024;
    live.chunkDelay = std::chrono::milliseconds(20);
    return live;
}

// The film fixture as a file server sends it.
FixtureReply movieReply() {
    FixtureReply movie;
    movie.contentType = "video/mp4";
    movie.body = MediaFixtures::read(mediaFixtures().movieMp4);
    return movie;
}

} // namespace

// Each test has a server and an adapter of its own, so requests and connections can be counted per
// test. A listener keeps a pointer to its EventLog, so a test disposes of its player before the
// log goes out of scope.
class TestMpvAdapter : public QObject {
    Q_OBJECT

    PlayerTimings timings() const {
        // With so short a fallback a player may report itself initialised before the duration and
        // the size are known, so tests that need those wait for them separately.
        PlayerTimings t;
        t.readyFallback = std::chrono::milliseconds(200);
        return t;
    }

    // Opens url on a fresh player and waits until it is initialised or failed.
    int openAndWait(VideoPlatformAdapter& adapter, EventLog& log, const QString& url,
                    catalog::HeaderMap headers = {}) {
        // The listener is set between creating and opening, so no event of the open can be missed.
        const int id = adapter.createPlayer(url, std::move(headers));
        adapter.setEventListener(id, log.listener());
        runTask(adapter.open(id));
        // The QTRY macros leave the enclosing function with a plain return, which a function
        // returning int cannot have; the lambda takes it. After a time-out the id is still
        // returned, so callers check the log themselves.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(log.has(Kind::initialized) || log.has(Kind::error), 15000);
        }();
        return id;
    }

  private slots:
    // The default engine options are shared by the whole process, so they are changed before a
    // test builds an engine from them.
    void initTestCase() {
        useQuietEngine();
        mediaFixtures();
    }

    // Each header tries one rule: the ordinary ones arrive unchanged, line breaks are taken out of
    // a value so it cannot start a header of its own, a comma inside a value survives, and the
    // live marker stays inside the program.
    void playsMovieWithTheSourceHeaders() {
        FixtureServer server;
        const FixtureReply movie = movieReply();
        server.on(QStringLiteral("/movie/demo/demo/1.mp4"), movie);
        VideoPlatformAdapter adapter(&createMpvEnginePlayerDefault, timings());
        EventLog log;
        const catalog::HeaderMap headers{
            {QStringLiteral("User-Agent"), QStringLiteral("VLC/3.0.21 LibVLC/3.0.21")},
            {QStringLiteral("Referer"), QStringLiteral("http://portal.example/page")},
            {QStringLiteral("Accept"), QStringLiteral("*/*")},
            {QStringLiteral("X-Token"), QStringLiteral("a, b\r\nInjected: 1")},
            {QStringLiteral("X-Vindrel-Live"), QStringLiteral("1")},
        };
        const int id =
            openAndWait(adapter, log, server.url("/movie/demo/demo/1.mp4").toString(), headers);
        QVERIFY(log.has(Kind::initialized));
        // Under load the duration can come after the (short) ready fallback.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(log.durationMs() - 8000) < 300, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), QSize(320, 240), 15000);
        runTask(adapter.play(id));
        QTRY_VERIFY_WITH_TIMEOUT(runTask(adapter.position(id)) > 300, 10000);

        const auto requests = server.requestsTo(QStringLiteral("/movie/demo/demo/1.mp4"));
        QVERIFY(!requests.isEmpty());
        // The engine may ask for the same film more than once, for example for another byte range,
        // and every request has to carry the headers.
        for (const auto& r : requests) {
            QCOMPARE(r.header("user-agent"), QByteArray("VLC/3.0.21 LibVLC/3.0.21"));
            QCOMPARE(r.header("referer"), QByteArray("http://portal.example/page"));
            QCOMPARE(r.header("accept"), QByteArray("*/*"));
            // The value "a, b\r\nInjected: 1" loses only its CR and LF, and the rest runs together
            // in the one header.
            QCOMPARE(r.header("x-token"), QByteArray("a, bInjected: 1"));
            QVERIFY(!r.headers.contains("injected"));
            QVERIFY(!r.headers.contains("x-vindrel-live"));
        }
        runTask(adapter.dispose(id));
    }

    void httpFailuresCarryTheirCode_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("challenge");
        QTest::addColumn<QString>("message");
        QTest::newRow("403") << 403 << false << "Playback failed. Response code: 403";
        QTest::newRow("404") << 404 << false << "Playback failed. Response code: 404";
        QTest::newRow("500") << 500 << false << "Playback failed. Response code: 500";
        QTest::newRow("401 with a challenge")
            << 401 << true << "Playback failed. Response code: 401";
        // The engine cannot tell a bare 401 from any failure; the player asks the server.
        QTest::newRow("bare 401") << 401 << false << "Playback failed";
    }

    // The error code is the same for each status, so the message is what tells them apart.
    void httpFailuresCarryTheirCode() {
        QFETCH(int, status);
        QFETCH(bool, challenge);
        QFETCH(QString, message);
        FixtureServer server;
        FixtureReply reply = FixtureReply::text("no", status);
        if (challenge)
            reply.header("WWW-Authenticate", "Basic realm=\"tv\"");
        server.on(QStringLiteral("/live/demo/demo/7.ts"), reply);
        VideoPlatformAdapter adapter(&createMpvEnginePlayerDefault, timings());
        EventLog log;
        const int id = openAndWait(adapter, log, server.url("/live/demo/demo/7.ts").toString());
        // The pointer leads into the log's own list, where a later event may move the entries; it
        // is read before the event loop runs again.
        const PlayerEvent* error = log.find(Kind::error);
        QVERIFY(error);
        QCOMPARE(error->errorCode, QStringLiteral("VideoError"));
        QCOMPARE(error->errorMessage, message);
        runTask(adapter.dispose(id));
    }

    // FFmpeg logs a refusal to the engine's first core, which is read from the
    // event loop: a line still unread when the next file is created is not
    // that file's failure.
    void aLineLoggedBeforeTheOpenIsNotItsFailure() {
        // The anchor must exist before the line is logged below, or there would be no core to hold
        // it as unread.
        ensureMpvLogAnchor();
        FixtureServer server;
        // The answer is a 200 whose body is no film: the open fails without an HTTP error of its
        // own, so a 403 in the message could only come from the line logged before.
        server.on(QStringLiteral("/movie/demo/demo/8.mp4"), FixtureReply::text("no film", 200));
        VideoPlatformAdapter adapter(&createMpvEnginePlayerDefault, timings());
        EventLog log;
        // No event loop runs between this call and createPlayer() inside openAndWait(), so the
        // line is still unread when the new file is created.
        av_log(nullptr, AV_LOG_ERROR, "HTTP error 403 Forbidden\n");
        const int id = openAndWait(adapter, log, server.url("/movie/demo/demo/8.mp4").toString());
        const PlayerEvent* error = log.find(Kind::error);
        QVERIFY(error);
        QCOMPARE(error->errorMessage, playbackFailedText());
        runTask(adapter.dispose(id));
    }

    // A film resumed past its beginning opens there: its first frame is the
    // one at the resume point, also when the position arrives after the open
    // has begun.
    void aResumedFilmOpensAtItsStart_data() {
        QTest::addColumn<bool>("known");
        QTest::newRow("known at the open") << true;
        QTest::newRow("read beside the open") << false;
    }
    // The start position is handed over as a future, which allows both orders: answered before
    // open() is called, or while the open is under way.
    void aResumedFilmOpensAtItsStart() {
        QFETCH(bool, known);
        FixtureServer server;
        server.on(QStringLiteral("/movie/demo/demo/9.mp4"), movieReply());
        VideoPlatformAdapter adapter(&createMpvEnginePlayerDefault, timings());
        EventLog log;
        const int id = adapter.createPlayer(server.url("/movie/demo/demo/9.mp4").toString(), {});
        adapter.setEventListener(id, log.listener());
        QPromise<qint64> stored;
        stored.start();
        // The position is attached before open(), even when its value is still to come.
        QVERIFY(adapter.setStartPosition(id, stored.future()));
        const auto answer = [&stored] {
            stored.addResult(4000);
            stored.finish();
        };
        // A zero timer fires no earlier than the next turn of the event loop, and none happens
        // before open() has been called, so the second case answers beside the open.
        if (known)
            answer();
        else
            QTimer::singleShot(0, this, answer);
        runTask(adapter.open(id));
        QTRY_VERIFY_WITH_TIMEOUT(log.has(Kind::initialized) || log.has(Kind::error), 15000);
        QVERIFY(log.has(Kind::initialized));
        // Nothing has called play(), so this is where the film opened and not where it has played
        // to. Half a second either way of the 4000 ms is accepted.
        const qint64 at = runTask(adapter.position(id));
        QVERIFY2(at >= 3500 && at <= 4500, qPrintable(QString::number(at)));
        runTask(adapter.dispose(id));
    }

    // When a live stream's data ends in good order, the player must report a completion and no
    // error; the live marker goes with the headers as it does for a channel.
    void endOfAPacedLiveStreamCompletes() {
        FixtureServer server;
        const FixtureReply live = pacedLiveReply();
        server.on(QStringLiteral("/live/demo/demo/9.ts"), live);
        VideoPlatformAdapter adapter(&createMpvEnginePlayerDefault, timings());
        EventLog log;
        const int id = openAndWait(adapter, log, server.url("/live/demo/demo/9.ts").toString(),
                                   {{QStringLiteral("X-Vindrel-Live"), QStringLiteral("1")}});
        QVERIFY(log.has(Kind::initialized));
        // Without an audio track, no sound has to keep up with the 16-fold speed set next.
        runTask(
            adapter.player(id)->engine().setProperty(QStringLiteral("aid"), QStringLiteral("no")));
        runTask(adapter.setPlaybackSpeed(id, 16));
        runTask(adapter.play(id));
        QTRY_VERIFY_WITH_TIMEOUT(log.has(Kind::completed) || log.has(Kind::error), 20000);
        QVERIFY(log.has(Kind::completed));
        QVERIFY(!log.has(Kind::error));
        runTask(adapter.dispose(id));
    }

    // A film cut off before its end must come out as an error: taken for a completion, it would
    // look as if it had been watched to the end.
    void aMovieThatDropsMidwayFails() {
        PlayerTimings quick = timings();
        quick.engineReconnectDelayMax = std::chrono::seconds(0);
        FixtureServer server;
        FixtureReply movie;
        movie.contentType = "video/mp4";
        movie.body = MediaFixtures::read(mediaFixtures().longMp4);
        // Multiplied before dividing, for in whole numbers 3 / 10 alone is 0. A body of 1000000
        // bytes is cut after 300000.
        const qsizetype dropAt = movie.body.size() * 3 / 10;
        movie.closeAfter = dropAt;
        // The connection drops at 30 %; asking again past that point finds nothing.
        server.on(QStringLiteral("/movie/demo/demo/2.mp4"),
                  [movie, dropAt](const RecordedRequest& r) {
                      // "bytes=300000-" loses its first 6 characters, and the part before the dash
                      // gives 300000. From the drop point on the answer is 404; a request that
                      // starts earlier gets the film again, cut at the same place.
                      const QByteArray range = r.header("range");
                      if (range.startsWith("bytes=") &&
                          range.mid(6).split('-').first().toLongLong() >= dropAt)
                          return FixtureReply::text("gone", 404);
                      return movie;
                  });
        VideoPlatformAdapter adapter(&createMpvEnginePlayerDefault, quick);
        EventLog log;
        const int id = openAndWait(adapter, log, server.url("/movie/demo/demo/2.mp4").toString());
        QVERIFY(log.has(Kind::initialized));
        // Played fast without decoding audio, so the drop point comes in a moment.
        runTask(
            adapter.player(id)->engine().setProperty(QStringLiteral("aid"), QStringLiteral("no")));
        runTask(adapter.setPlaybackSpeed(id, 40));
        runTask(adapter.play(id));
        // Both endings stop the wait, so a wrong completion shows at once instead of after 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(log.has(Kind::completed) || log.has(Kind::error), 30000);
        QVERIFY(log.has(Kind::error));
        QVERIFY(!log.has(Kind::completed));
        runTask(adapter.dispose(id));
    }

    // The file has three subtitle tracks and two audio tracks. Track ids count from 1 and the
    // lists from 0, so audio id 2 is audio[1].
    void tracksOfAnMkv() {
        FixtureServer server;
        FixtureReply file;
        file.contentType = "video/x-matroska";
        file.body = MediaFixtures::read(mediaFixtures().tracksMkv);
        server.on(QStringLiteral("/movie/demo/demo/3.mkv"), file);
        VideoPlatformAdapter adapter(&createMpvEnginePlayerDefault, timings());
        EventLog log;
        const int id = openAndWait(adapter, log, server.url("/movie/demo/demo/3.mkv").toString());
        QVERIFY(log.has(Kind::initialized));
        // The adapter owns this player; the pointer is used only until dispose() below.
        AdapterPlayer* player = adapter.player(id);
        // Spanish first, in engine order: the titled track, then the forced one.
        QCOMPARE(player->primarySubtitleId(), std::optional<QString>(QStringLiteral("2")));
        QCOMPARE(player->secondarySubtitleId(), std::optional<QString>(QStringLiteral("3")));
        const auto subs = adapter.subtitleTracks(id);
        QCOMPARE(subs.size(), 3);
        QCOMPARE(subs[1].title, std::optional<QString>(QStringLiteral("Completo")));
        QVERIFY(!subs[2].forced);

        auto audio = runTask(adapter.audioTracks(id));
        QCOMPARE(audio.size(), 2);
        QCOMPARE(audio[0].language, std::optional<QString>(QStringLiteral("spa")));
        QCOMPARE(audio[1].language, std::optional<QString>(QStringLiteral("eng")));
        // The engine may list the tracks before it has chosen one (a busy machine).
        QTRY_VERIFY_WITH_TIMEOUT(runTask(adapter.audioTracks(id))[0].selected, 10000);
        runTask(adapter.selectAudioTrack(id, QStringLiteral("2")));
        QTRY_VERIFY(runTask(adapter.audioTracks(id))[1].selected);
        // The file has no audio track 9: choosing it must fail the call, not pass in silence.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 runTask(adapter.selectAudioTrack(id, QStringLiteral("9"))));

        // The subtitle text of the selected slot, read while playing.
        runTask(adapter.selectSubtitle(id, QStringLiteral("2")));
        runTask(adapter.play(id));
        QTRY_COMPARE_WITH_TIMEOUT(adapter.currentSubtitleText(id), QStringLiteral("Hola"), 10000);
        // Track 1 is in neither slot, so it takes the secondary one, where track 3 was. The text
        // then changes from Hola to Hello, which shows the engine really switched.
        runTask(adapter.selectSubtitle(id, QStringLiteral("1")));
        QCOMPARE(player->secondarySubtitleId(), std::optional<QString>(QStringLiteral("1")));
        QTRY_COMPARE_WITH_TIMEOUT(adapter.currentSubtitleText(id), QStringLiteral("Hello"), 10000);
        runTask(adapter.dispose(id));
    }

    // A position the engine cannot give (here: its film replaced by one that
    // fails, then the player closed) leaves the last one it gave.
    void positionStaysWhenTheEngineHasNone() {
        FixtureServer server;
        const FixtureReply movie = movieReply();
        server.on(QStringLiteral("/movie/demo/demo/1.mp4"), movie);
        server.on(QStringLiteral("/movie/demo/demo/2.mp4"), FixtureReply::text("gone", 404));
        VideoPlatformAdapter adapter(&createMpvEnginePlayerDefault, timings());
        EventLog log;
        const int id = openAndWait(adapter, log, server.url("/movie/demo/demo/1.mp4").toString());
        QVERIFY(log.has(Kind::initialized));
        runTask(adapter.play(id));
        QTRY_VERIFY_WITH_TIMEOUT(runTask(adapter.position(id)) > 500, 10000);
        // Paused before the position is read, as it would otherwise move on between this reading
        // and the comparisons below.
        runTask(adapter.pause(id));
        const qint64 known = runTask(adapter.position(id));
        MediaEnginePlayer& engine = adapter.player(id)->engine();
        // Opened on the engine itself, past the adapter, so the player stays the same and still
        // remembers the position of the first film.
        runTask(engine.open(server.url("/movie/demo/demo/2.mp4").toString(), {}));
        QTRY_VERIFY_WITH_TIMEOUT(log.has(Kind::error), 15000);
        QCOMPARE(runTask(adapter.position(id)), known);
        runTask(engine.shutdown());
        // The engine counts in seconds and the adapter in milliseconds. The product is rounded, as
        // a value a hair under a whole number would lose a millisecond if it were cut off.
        QCOMPARE(qint64(std::llround(runTask(engine.position()) * 1000.0)), known);
        runTask(adapter.dispose(id));
    }

    // Nothing of the engine's own the player does not use: its built-in
    // scripts, profiles, configuration, terminal, key bindings and saved positions.
    void enginesStartWithNothingUnused_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        // One row for each option, so a failure names the option that is on.
        for (const char* name :
             {"load-stats-overlay", "load-osd-console", "load-auto-profiles", "load-scripts",
              "config", "terminal", "input-default-bindings", "input-builtin-bindings",
              "input-vo-keyboard", "osc", "ytdl", "resume-playback"})
            QTest::newRow(name) << QString::fromLatin1(name) << QStringLiteral("no");
    }

    void enginesStartWithNothingUnused() {
        QFETCH(QString, option);
        QFETCH(QString, value);
        // Built without an adapter and without a file: the options can be read as soon as the
        // engine exists.
        MpvEnginePlayer player(defaultMpvEngineOptions());
        QCOMPARE(player.optionValue(option), std::optional(value));
        // Every option the cores are given is one this engine knows, with the value given.
        for (const auto& [name, given] : mpvSafeOptions())
            QCOMPARE(player.optionValue(name), std::optional(given));
        // The software decoder's threads are bounded, not one per core.
        QCOMPARE(player.optionValue(QStringLiteral("vd-lavc-threads")),
                 std::optional(QString::number(defaultMpvEngineOptions().decoderThreads)));
    }

    // The picture is scaled with a low-cost filter by either renderer.
    void enginesScaleWithALowCostFilter_data() {
        // The first three filters belong to mpv's GPU renderer, for enlarging, reducing and colour
        // planes; the last three are for scaling in software.
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        QTest::newRow("scale") << "scale"
                               << "bilinear";
        QTest::newRow("dscale") << "dscale"
                                << "bilinear";
        QTest::newRow("cscale") << "cscale"
                                << "bilinear";
        QTest::newRow("zimg-scaler") << "zimg-scaler"
                                     << "bilinear";
        QTest::newRow("zimg-scaler-chroma") << "zimg-scaler-chroma"
                                            << "bilinear";
        QTest::newRow("sws-scaler") << "sws-scaler"
                                    << "fast-bilinear";
    }

    void enginesScaleWithALowCostFilter() {
        QFETCH(QString, option);
        QFETCH(QString, value);
        MpvEnginePlayer player(defaultMpvEngineOptions());
        QCOMPARE(player.optionValue(option), std::optional(value));
    }

    // Settings sent together are applied in order, and the first one the engine
    // refuses fails the call.
    void settingsSentTogether() {
        // The same setting is sent twice, 7 and then 9, and reading back 9 proves the order. The
        // engine answers in its own form: a number with six decimals, and 3MiB as 3 * 1024 * 1024
        // = 3145728 bytes.
        MpvEnginePlayer player(defaultMpvEngineOptions());
        runTask(player.setProperties({{QStringLiteral("network-timeout"), QStringLiteral("7")},
                                      {QStringLiteral("demuxer-max-bytes"), QStringLiteral("3MiB")},
                                      {QStringLiteral("network-timeout"), QStringLiteral("9")}}));
        QCOMPARE(player.propertyValue(QStringLiteral("network-timeout")),
                 std::optional<QString>("9.000000"));
        QCOMPARE(player.propertyValue(QStringLiteral("demuxer-max-bytes")),
                 std::optional<QString>("3145728"));
        // The second batch sets 5 and then a word that is no number. The call fails, yet 5 stays
        // in force: what was applied before the refusal is not undone.
        bool refused = false;
        try {
            runTask(player.setProperties(
                {{QStringLiteral("network-timeout"), QStringLiteral("5")},
                 {QStringLiteral("network-timeout"), QStringLiteral("soon")}}));
        } catch (const std::runtime_error& error) {
            refused = QByteArray(error.what()).contains("set property");
        }
        QVERIFY(refused);
        QCOMPARE(player.propertyValue(QStringLiteral("network-timeout")),
                 std::optional<QString>("5.000000"));
    }

    // What the engine runs, read from the engine itself while it plays: no
    // script of its own (each one is a thread), no key binding, and every
    // option we switch off is one it lists.
    void enginesRunNothingUnused() {
        // Linux lists each thread of the process under /proc/self/task, with its name in comm. A
        // thread may end between the listing and the reading, so a file that does not open is
        // skipped.
        const auto threadNames = [] {
            QStringList names;
            for (const QString& task : QDir(QStringLiteral("/proc/self/task"))
                                           .entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
                if (comm.open(QIODevice::ReadOnly))
                    names << QString::fromUtf8(comm.readAll().trimmed());
            }
            return names;
        };
        HeldStreamServer server(MediaFixtures::read(mediaFixtures().liveTs));
        VideoPlatformAdapter adapter(&createMpvEnginePlayerDefault, timings());
        EventLog log;
        const int id = openAndWait(adapter, log, server.url(QStringLiteral("/live/u/p/1.ts")));
        QVERIFY(log.has(Kind::initialized));
        // The cast holds because this adapter's factory makes mpv engines and no other kind; the
        // property readers are not used through the general interface.
        auto& engine = static_cast<MpvEnginePlayer&>(adapter.player(id)->engine());
        const QStringList threads = threadNames();
        QVERIFY2(threads.filter(QStringLiteral("script"), Qt::CaseInsensitive).isEmpty() &&
                     threads.filter(QStringLiteral("lua"), Qt::CaseInsensitive).isEmpty(),
                 qPrintable(threads.join(QLatin1Char(','))));
        // mpv gives its key bindings as a JSON array, and an empty one means no key is bound.
        const auto bindings = engine.propertyValue(QStringLiteral("input-bindings"));
        QVERIFY(bindings);
        QCOMPARE(QJsonDocument::fromJson(bindings->toUtf8()).array().size(), 0);
        // The engine's own list of option names, separated by commas. A name we set that is
        // missing from it would be an option this engine does not have.
        const auto listed = engine.propertyValue(QStringLiteral("options"));
        QVERIFY(listed);
        const QStringList names = listed->split(QLatin1Char(','));
        QVERIFY(!names.isEmpty());
        for (const auto& [name, given] : mpvSafeOptions())
            QVERIFY2(names.contains(name), qPrintable(name));
        runTask(adapter.dispose(id));
    }

    // Closing a player closes its stream before the close completes, while
    // the rest of the engine's teardown may still run: a channel change never
    // holds two connections of an account that allows one.
    void disposeClosesTheStreamFirst() {
        HeldStreamServer server(MediaFixtures::read(mediaFixtures().liveTs));
        VideoPlatformAdapter adapter(&createMpvEnginePlayerDefault, timings());
        // Even rounds close a player that is playing, odd ones a player that has only been opened.
        for (int round = 0; round < 5; ++round) {
            EventLog log;
            const catalog::HeaderMap live{{kLiveMarkerHeader, QStringLiteral("1")}};
            const int id = openAndWait(
                adapter, log, server.url(QStringLiteral("/live/u/p/%1.ts").arg(round)), live);
            QVERIFY(log.has(Kind::initialized));
            if (round % 2 == 0)
                runTask(adapter.play(id));
            QCOMPARE(server.openNow(), 1);
            runTask(adapter.dispose(id));
            // Compared at once and not waited for: the connection must already be gone when
            // dispose() completes.
            QCOMPARE(server.openNow(), 0);
        }
        // Five rounds made five connections, so no round reconnected, and no two were ever open
        // together.
        QCOMPARE(server.connectionCount(), 5);
        QCOMPARE(server.mostOpenAtOnce(), 1);
    }

    // Closed while its stream is still being opened (or before the engine has
    // started on it), a player ends with nothing left open.
    void disposeWhileOpening() {
        HeldStreamServer server(MediaFixtures::read(mediaFixtures().liveTs));
        VideoPlatformAdapter adapter(&createMpvEnginePlayerDefault, timings());
        // The count is compared with what was there before, not with zero, since other cores may
        // be alive in the process.
        const int cores = MpvCore::liveCount();
        for (int round = 0; round < 5; ++round) {
            const int id = adapter.createPlayer(server.url(QStringLiteral("/live/u/p/1.ts")), {});
            EventLog log;
            adapter.setEventListener(id, log.listener());
            // Odd rounds wait until the server sees a new connection and close in the middle of
            // the open; even rounds close as soon as open() returns, perhaps before the engine has
            // connected.
            const int seen = server.connectionCount();
            runTask(adapter.open(id));
            if (round % 2 == 1)
                QTRY_VERIFY_WITH_TIMEOUT(server.connectionCount() > seen, 15000);
            runTask(adapter.dispose(id));
            QCOMPARE(server.openNow(), 0);
        }
        // A core may take longer to go than dispose() takes to complete, so this count is waited
        // for while the connections are not.
        QTRY_COMPARE_WITH_TIMEOUT(MpvCore::liveCount(), cores, 20000);
    }

    // What the engine freed goes back to the system once the last player has
    // gone and the player stayed idle, and with it what a closed page left to
    // script alone (an object nothing else holds is gone by then).
    void memoryGoesBackOnceIdle() {
        QJSEngine script;
        // The object has no parent, so newQObject() leaves its ownership to the script engine, and
        // the QPointer becomes null when it is deleted.
        QPointer<QObject> leftToScript = new QObject;
        {
            // The wrapper lives only in this block. Once it is gone no reference is left, and the
            // object waits for a garbage collection.
            const QJSValue wrapped = script.newQObject(leftToScript);
            QVERIFY(wrapped.isQObject());
        }
        collectScriptGarbageOnRelease(&script);
        FixtureServer server;
        server.on("/movie/u/p/1.mp4", movieReply());
        VideoPlatformAdapter adapter(&createMpvEnginePlayerDefault, timings());
        // The delay belongs to the whole process. It is cut to 50 ms for this test, and the guard
        // below puts it back even when a check leaves the test early.
        MpvCore::setIdleReleaseDelay(std::chrono::milliseconds(50));
        const auto restore =
            qScopeGuard([] { MpvCore::setIdleReleaseDelay(MpvCore::kIdleReleaseDelay); });
        const int cores = MpvCore::liveCount();
        // Counted before the player exists, so only a release that comes after this point ends the
        // wait below.
        const int released = MpvCore::memoryReleaseCount();
        EventLog log;
        const int id = openAndWait(adapter, log, server.url("/movie/u/p/1.mp4").toString());
        QVERIFY(log.has(Kind::initialized));
        runTask(adapter.play(id));
        runTask(adapter.dispose(id));
        QTRY_COMPARE_WITH_TIMEOUT(MpvCore::liveCount(), cores, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(MpvCore::memoryReleaseCount() > released, 10000);
        QVERIFY(leftToScript.isNull());
    }

    // A player created as the last one closes (a channel change) gets that
    // player's engine, with nothing of the last file's left: its stream closed
    // first, its headers, user agent and live cache limits gone, paused, and
    // no end or failure of the old file read as the new one's.
    void aKeptEngineTakesTheNextSourceAfresh() {
        // The first source is given all that could linger: an agent, a header of its own, the live
        // marker and a playing state. The second has none of these, so whatever turns up there was
        // left behind.
        FixtureServer server;
        const FixtureReply live = pacedLiveReply();
        server.on(QStringLiteral("/live/demo/demo/5.ts"), live);
        const FixtureReply movie = movieReply();
        server.on(QStringLiteral("/movie/demo/demo/6.mp4"), movie);
        VideoPlatformAdapter adapter(&createMpvEnginePlayerDefault, timings());
        EventLog first;
        const catalog::HeaderMap headers{{QStringLiteral("User-Agent"), QStringLiteral("Agent/1")},
                                         {QStringLiteral("X-Token"), QStringLiteral("t1")},
                                         {kLiveMarkerHeader, QStringLiteral("1")}};
        const int a =
            openAndWait(adapter, first, server.url("/live/demo/demo/5.ts").toString(), headers);
        QVERIFY(first.has(Kind::initialized));
        runTask(adapter.play(a));
        const int cores = MpvCore::liveCount();
        auto* kept = &adapter.player(a)->engine();

        const QString next = server.url("/movie/demo/demo/6.mp4").toString();
        int b = -1;
        // The next player is created straight after the dispose, in the same coroutine, so no
        // other step comes between them. The lambda captures by reference and is a temporary; it
        // lives until runTask() has returned, which covers the whole coroutine.
        runTask([&]() -> QCoro::Task<void> {
            co_await adapter.dispose(a);
            b = adapter.createPlayer(next, {});
        }());
        // The same address shows the engine was handed on, and the unchanged count that no second
        // core was made.
        QCOMPARE(&adapter.player(b)->engine(), kept);
        QCOMPARE(MpvCore::liveCount(), cores);
        EventLog second;
        adapter.setEventListener(b, second.listener());
        runTask(adapter.open(b));
        QTRY_VERIFY_WITH_TIMEOUT(second.has(Kind::initialized) || second.has(Kind::error), 15000);
        QVERIFY(second.has(Kind::initialized));
        QVERIFY(!second.has(Kind::error));
        QVERIFY(!second.has(Kind::completed));
        // The engine was playing its first source, but nobody has called play() on the new player,
        // so no event may say that it plays.
        for (const auto& e : second.events)
            QVERIFY(e.kind != Kind::playingChanged || !e.playing);
        // About 8000 ms is the film's own length, so the duration is not one left from the live
        // stream.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(second.durationMs() - 8000) < 300, 15000);

        const auto requests = server.requestsTo(QStringLiteral("/movie/demo/demo/6.mp4"));
        QVERIFY(!requests.isEmpty());
        for (const auto& r : requests) {
            QVERIFY(r.header("user-agent") != QByteArray("Agent/1"));
            QVERIFY(!r.headers.contains("x-token"));
        }
        auto& engine = static_cast<MpvEnginePlayer&>(*kept);
        // These options must read as mpv's own defaults again, which also covers the cache limits
        // that the requests seen by the server cannot show.
        for (const char* option : {"demuxer-max-bytes", "demuxer-max-back-bytes", "user-agent"})
            QCOMPARE(engine.optionValue(QString::fromLatin1(option))->toUtf8(),
                     *mpvOptionDefault(option));
        runTask(adapter.dispose(b));
        // The count was taken while the first player was alive. With no other player to take it,
        // the kept core goes too, one fewer than then.
        QTRY_COMPARE_WITH_TIMEOUT(MpvCore::liveCount(), cores - 1, 20000);
    }

    // The file exists and other tests play it over HTTP, so the refusal is due to the file URL
    // alone. It comes as an exception from open(), and a player that never opened can still be
    // disposed of.
    void refusesLocalFiles() {
        VideoPlatformAdapter adapter(&createMpvEnginePlayerDefault, timings());
        const int id =
            adapter.createPlayer(QUrl::fromLocalFile(mediaFixtures().movieMp4).toString(), {});
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(adapter.open(id)));
        runTask(adapter.dispose(id));
    }

  public:
    // The tests give the adapter this function's address as its factory; the engine it returns
    // belongs to the caller.
    static std::unique_ptr<MediaEnginePlayer> createMpvEnginePlayerDefault() {
        return createMpvEnginePlayer();
    }
};

QTEST_MAIN(TestMpvAdapter)
#include "tst_mpv_adapter.moc"
