// The real remux: the fixture MKV (two audio tracks, subtitles) fetched by the
// ffmpeg program from the fixture HTTP server, served back by the local media
// server, and opened by the real engine.
#include "cast/cast_remuxer.h"
#include "platform/codec.h"
#include "platform/method_channel.h"
#include "playback/playback_test_support.h"
#include "support/fixture_server.h"
#include "support/media_fixtures.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace vindrel;
using namespace vindrel::cast;
using namespace vindrel::test;
using namespace std::chrono_literals;
using Kind = playback::PlayerEvent::Kind;

namespace {

struct Fetched {
    // Stays 0 when no HTTP response arrived, since a missing status attribute converts to 0. The
    // tests use that to tell a server that is gone from one that answers 404.
    int status = 0;
    QByteArray body;
    QByteArray contentRange;
};

// Blocks the test until the reply is complete by running a nested event loop, so events of this
// thread keep flowing meanwhile. An empty range sends no Range header and asks for the whole body.
Fetched fetch(const QString& url, const QByteArray& range = {}) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    // Declared after the manager so that it is destroyed first. The manager is the reply's parent
    // and would otherwise delete it before this pointer does.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // After 20 s the wait ends without an error, and whatever has arrived so far is returned. The
    // loop is the timer's context object, so a timer that outlives the loop does nothing.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
            reply->rawHeader("content-range")};
}

// A conversion that the test drives: it writes the output itself and reports
// statistics and the end when it chooses.
struct FakeConverter final : MediaConverter {
    // When false, start() returns before it records anything, so the arguments stay empty as they
    // do when start() is not called.
    bool starts = true;
    QStringList arguments;
    ConversionCallbacks callbacks;
    int cancels = 0;
    // Arguments and callbacks are stored in the same call, so a test that sees arguments filled
    // may use the callbacks. The job number is fixed, and cancel() does not look at it.
    std::optional<int> start(const QStringList& args, ConversionCallbacks c) override {
        if (!starts)
            return std::nullopt;
        arguments = args;
        callbacks = std::move(c);
        return 7;
    }
    // Counts and nothing more: no end is reported through the callbacks, so the remuxer has to
    // finish a cancelled prepare without hearing from the converter.
    void cancel(int) override { ++cancels; }
    // Takes the last argument as the output path, which ties this helper to the order of the
    // remuxer's argument list. Appending lets a test grow the file in steps. The bytes are filler,
    // not a playable MP4.
    void write(qsizetype bytes) {
        QFile out(arguments.last());
        QVERIFY(out.open(QIODevice::Append));
        out.write(QByteArray(bytes, 'm'));
    }
};

// The native side: it records the relay's calls and has no handler for them.
struct RecordingMessenger final : platform::BinaryMessenger {
    QStringList calls;
    // Stores channel and method as one string, such as "vindrel/cast_relay start". The empty
    // answer goes through the event loop, so it reaches the caller after send() has returned.
    void send(const QString& channel, const QByteArray& message, ReplyCallback reply) override {
        calls << channel + u' ' + platform::decodeMethodCall(message).method;
        QTimer::singleShot(0, [reply] { reply(std::nullopt); });
    }
};

} // namespace

class TestCastRemux : public QObject {
    Q_OBJECT
    FixtureServer server_;
    // Shared by all tests of the class, so a folder that one test leaves behind is still there for
    // the ones after it.
    QTemporaryDir tempRoot_;

    // Without a converter the pointer stays null and the remuxer runs the real ffmpeg program.
    // Tests that need control over timing pass a FakeConverter and keep their own reference to it.
    std::unique_ptr<CastRemuxer> remuxer(std::shared_ptr<MediaConverter> converter = {},
                                         std::chrono::milliseconds readyWait = 30s) {
        RemuxerServices services;
        services.converter = std::move(converter);
        // A fixed loopback address makes the host part of the URL predictable and lets the test
        // fetch it on any machine, with or without a network.
        services.lanAddress = [] { return QStringLiteral("127.0.0.1"); };
        services.tempRoot = tempRoot_.path();
        services.timings.readyWait = readyWait;
        return std::make_unique<CastRemuxer>(std::move(services));
    }

    catalog::PlaybackSource mkvSource(const QString& path = QStringLiteral("/movie/u/p/9.mkv")) {
        catalog::PlaybackSource source;
        source.url = server_.url(path).toString();
        source.title = QStringLiteral("Pistas");
        source.content_type = catalog::ContentType::vod;
        // The line break inside the value is deliberate. Passed on as it is, it would end the
        // header early and start a new line in the request.
        source.headers.insert(QStringLiteral("User-Agent"), QStringLiteral("VindrelBox\r\n/2"));
        return source;
    }

  private slots:
    // Qt Test runs this once before the other slots. The second path answers 404 and serves
    // failedConversionCleansUp().
    void initTestCase() {
        useQuietEngine();
        FixtureReply mkv;
        mkv.contentType = "video/x-matroska";
        mkv.body = MediaFixtures::read(mediaFixtures().tracksMkv);
        server_.on(QStringLiteral("/movie/u/p/9.mkv"), mkv);
        server_.on(QStringLiteral("/movie/u/p/missing.mkv"), FixtureReply::text("no", 404));
    }

    void remuxesServesAndPlays() {
        auto cast = remuxer();
        QSignalSpy progress(cast.get(), &CastMediaPreparer::progress);
        // The 40 s limit is above the 30 s ready wait set by remuxer(), so a slow conversion shows
        // up as the remuxer's own error and not as a timeout of the test.
        const QString url = runTask(cast->prepare(mkvSource(), 0s), 40000);
        // The port is left open because it is not known beforehand. The middle part is 24
        // characters of the URL-safe alphabet, so it needs no escaping.
        const QRegularExpression shape(
            QStringLiteral(R"(^http://127\.0\.0\.1:(\d+)/([A-Za-z0-9_-]{24})/vindrel\.mp4$)"));
        QVERIFY2(shape.match(url).hasMatch(), qPrintable(url));
        QVERIFY(!progress.isEmpty());
        // The header reached the source as one line, without its line break.
        const auto requests = server_.requestsTo(QStringLiteral("/movie/u/p/9.mkv"));
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.first().header("user-agent"), QByteArray("VindrelBox/2"));
        // The source's duration was read from the program's log (its
        // subtitles run on past the 6 s of picture and sound).
        QVERIFY2(cast->learnedDuration() >= 6000ms && cast->learnedDuration() < 60000ms,
                 qPrintable(QString::number(cast->learnedDuration().count())));

        // Checked first because the next line dereferences the optional, which is empty while
        // nothing is prepared.
        QVERIFY(cast->tempDir());
        const QString folder = *cast->tempDir();
        QVERIFY(QFileInfo(folder).fileName().startsWith(QStringLiteral("vindrel_cast_")));
        QCOMPARE(QFileInfo(folder).dir().path(), QDir(tempRoot_.path()).path());

        // The whole body ends with the complete file once the conversion ended.
        const Fetched whole = fetch(url);
        QCOMPARE(whole.status, 200);
        // The file on disk is media.mp4 while the URL ends in vindrel.mp4, so the name in the URL
        // is not the name of the file.
        QCOMPARE(whole.body, MediaFixtures::read(folder + QStringLiteral("/media.mp4")));
        QVERIFY(whole.body.size() > 1000);
        // An MP4 file starts with a four-byte box size followed by the box type, so the type is
        // found at offsets 4 to 7.
        QCOMPARE(whole.body.mid(4, 4), QByteArray("ftyp"));
        const qsizetype size = whole.body.size();

        // Both ends of a byte range are inclusive, so 0-99 means 100 bytes.
        const Fetched head = fetch(url, "bytes=0-99");
        QCOMPARE(head.status, 206);
        QCOMPARE(head.body, whole.body.left(100));
        QCOMPARE(head.contentRange, "bytes 0-99/" + QByteArray::number(size));
        // With N bytes the last valid offset is N-1, so a range starting at N is the first one
        // that cannot be satisfied. The answer then carries the size with a star in place of the
        // range.
        const Fetched beyond = fetch(url, "bytes=" + QByteArray::number(size) + "-");
        QCOMPARE(beyond.status, 416);
        QCOMPARE(beyond.contentRange, "bytes */" + QByteArray::number(size));
        QCOMPARE(fetch(url.section(u'/', 0, 2) + QStringLiteral("/wrong/vindrel.mp4")).status, 404);

        // The engine opens the served file: a duration and a video track.
        playback::VideoPlatformAdapter adapter([] { return playback::createMpvEnginePlayer(); });
        EventLog log;
        const int id = adapter.createPlayer(url, {});
        // The listener is set before open(), so that no event of the opening is missed.
        adapter.setEventListener(id, log.listener());
        runTask(adapter.open(id));
        // Waiting for either event lets an engine error end the wait at once. The lookup below
        // then finds no initialized event and the test fails there.
        QTRY_VERIFY_WITH_TIMEOUT(log.has(Kind::initialized) || log.has(Kind::error), 15000);
        const playback::PlayerEvent* init = log.find(Kind::initialized);
        QVERIFY(init);
        // Size and duration may come after the initialised event on a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), QSize(160, 120), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(log.durationMs() > 5000,
                                  qPrintable(QString::number(log.durationMs())), 15000);
        runTask(adapter.dispose(id));

        runTask(cast->stop());
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!cast->tempDir());
        // Status 0 means that no HTTP answer came at all, so stop() has ended the server and not
        // just dropped the path.
        QCOMPARE(fetch(url).status, 0);
    }

    // Calls prepare() again without a stop() in between: the second call has to end the first
    // server and remove its folder before the new URL is used.
    void secondPrepareEndsTheFirst() {
        auto cast = remuxer();
        const QString first = runTask(cast->prepare(mkvSource(), 0s), 40000);
        // Copied now, because tempDir() speaks of the current preparation and will name another
        // folder after the next call.
        const QString firstFolder = *cast->tempDir();
        const QString second = runTask(cast->prepare(mkvSource(), 2s), 40000);
        QVERIFY(first != second);
        QVERIFY(!QFileInfo::exists(firstFolder));
        QCOMPARE(fetch(first).status, 0);
        QCOMPARE(fetch(second, "bytes=0-9").status, 206);
        runTask(cast->stop());
    }

    // Drives the ready decision step by step. With 300 KiB written, a report of exactly 15000 ms
    // is not enough and 15001 ms is, so the limit on converted time is strict.
    void readyOnceEnoughIsWritten() {
        auto converter = std::make_shared<FakeConverter>();
        auto cast = remuxer(converter);
        bool done = false;
        QString url;
        // The closure outlives the task it starts: the task reads its captures
        // through it after the first suspension.
        auto prepare = [&]() -> QCoro::Task<void> {
            url = co_await cast->prepare(mkvSource(), 0s);
            done = true;
        };
        auto preparing = prepare();
        QTRY_VERIFY(!converter->arguments.isEmpty());
        // The data is on disk before the first report, so the reported time is the one thing that
        // differs between the two statistics calls.
        converter->write(300 * 1024);
        converter->callbacks.statistics(15000ms);
        QVERIFY(!done);
        converter->callbacks.statistics(15001ms);
        QTRY_VERIFY(done);
        // Served while still written: a body without a length.
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(url)};
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        // The bytes written so far arrive while the conversion is still running, and the response
        // stays open to wait for more.
        QTRY_VERIFY(reply->bytesAvailable() >= 300 * 1024);
        QVERIFY(!reply->isFinished());
        QVERIFY(!reply->hasRawHeader("content-length"));
        // The tail is written before the end is reported, so the server can still send it: 307200
        // + 10 = 307210 bytes in all.
        converter->write(10);
        converter->callbacks.completed(0);
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->readAll().size(), 300 * 1024 + 10);
        runTask(cast->stop());
        // The conversion had already ended by itself, so stop() has nothing to cancel.
        QCOMPARE(converter->cancels, 0);
    }

    void stopEndsAPrepareAtOnce() {
        auto converter = std::make_shared<FakeConverter>();
        auto cast = remuxer(converter, 60s);
        bool failed = false;
        // The exception is caught inside the coroutine and turned into a flag, which the test can
        // poll while the event loop runs.
        auto prepare = [&]() -> QCoro::Task<void> {
            try {
                co_await cast->prepare(mkvSource(), 0s);
            } catch (const std::runtime_error&) {
                failed = true;
            }
        };
        auto preparing = prepare();
        // Makes sure that stop() meets a prepare() whose conversion is under way and whose folder
        // exists.
        QTRY_VERIFY(!converter->arguments.isEmpty());
        const QString folder = *cast->tempDir();
        runTask(cast->stop());
        // Well before the ready limit of a minute.
        QTRY_VERIFY_WITH_TIMEOUT(failed, 5000);
        QCOMPARE(converter->cancels, 1);
        QVERIFY(!QFileInfo::exists(folder));
    }

    void tellsTheNativeRelay() {
        auto converter = std::make_shared<FakeConverter>();
        RecordingMessenger relay;
        RemuxerServices services;
        // The services are filled in here because remuxer() offers no way to pass a relay. The
        // relay is handed over as a plain pointer and is declared before the remuxer, so it
        // outlives it.
        services.converter = converter;
        services.lanAddress = [] { return QStringLiteral("127.0.0.1"); };
        services.tempRoot = tempRoot_.path();
        services.relay = &relay;
        CastRemuxer cast(std::move(services));
        bool done = false;
        auto prepare = [&]() -> QCoro::Task<void> {
            co_await cast.prepare(mkvSource(), 0s);
            done = true;
        };
        auto preparing = prepare();
        QTRY_VERIFY(!converter->arguments.isEmpty());
        converter->write(10);
        // An ended conversion counts as ready without any statistics report, however little was
        // written; 10 bytes are enough here.
        converter->callbacks.completed(0);
        QTRY_VERIFY(done);
        runTask(cast.requestNotificationPermission());
        runTask(cast.requestNotificationPermission());
        runTask(cast.stop());
        runTask(cast.stop());
        // A missing handler is ignored; each call goes once.
        QCOMPARE(relay.calls, (QStringList{"vindrel/cast_relay start",
                                           "vindrel/cast_relay requestNotificationPermission",
                                           "vindrel/cast_relay stop"}));
    }

    void notReady_data() {
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("text");
        QTest::newRow("the converter does not start")
            << false << "El contenido no se pudo preparar a tiempo.";
        QTest::newRow("too slow") << true << "El contenido no se pudo preparar a tiempo.";
    }

    void notReady() {
        QFETCH(bool, starts);
        QFETCH(QString, text);
        auto converter = std::make_shared<FakeConverter>();
        converter->starts = starts;
        // The 30 ms limit keeps the row "too slow" short: that converter starts but reports
        // nothing, so the wait runs out.
        auto cast = remuxer(converter, 30ms);
        try {
            runTask(cast->prepare(mkvSource(), 0s));
            QFAIL("prepared without media");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), text);
        }
        // A conversion that never started must not be cancelled, while one that was given up must
        // be, exactly once.
        QCOMPARE(converter->cancels, starts ? 1 : 0);
        QVERIFY(!cast->tempDir());
    }

    void onlyNetworkSourcesAreConverted_data() {
        QTest::addColumn<QString>("url");
        // ffmpeg itself could open each of these inputs, the last through its concat protocol, so
        // the remuxer has to refuse them before the program runs.
        QTest::newRow("local file") << "file:///etc/passwd.mkv";
        QTest::newRow("bare path") << "/home/user/film.mkv";
        QTest::newRow("concatenation") << "concat:/a.mkv|/b.mkv";
    }

    void onlyNetworkSourcesAreConverted() {
        QFETCH(QString, url);
        auto converter = std::make_shared<FakeConverter>();
        auto cast = remuxer(converter);
        catalog::PlaybackSource source = mkvSource();
        source.url = url;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(cast->prepare(source, 0s)));
        // Empty arguments show that the refusal came before the converter was started, and the
        // check below that no folder remains.
        QVERIFY(converter->arguments.isEmpty());
        QVERIFY(!cast->tempDir());
    }

    void failedConversionCleansUp() {
        auto cast = remuxer();
        try {
            // Uses the real converter: the 404 makes the program fail, which gives a different
            // message from the one for running out of time.
            runTask(cast->prepare(mkvSource(QStringLiteral("/movie/u/p/missing.mkv")), 0s), 40000);
            QFAIL("a missing source was prepared");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("No se pudo convertir el contenido."));
        }
        QVERIFY(!cast->tempDir());
        // Looks at the shared root and not at one folder, so this also fails if an earlier test
        // left its folder behind.
        QCOMPARE(QDir(tempRoot_.path())
                     .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                     .filter(QStringLiteral("vindrel_cast_"))
                     .size(),
                 0);
    }
};

QTEST_GUILESS_MAIN(TestCastRemux)
#include "tst_cast_remux.moc"
