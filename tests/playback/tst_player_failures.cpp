// The player screen's failure ladder, retries and error texts on the fake
// platform, with every timing shortened.
#include "playback/player_failures.h"
#include "player_rig.h"

#include <QtTest>

using namespace vindrel;
using namespace vindrel::playback;
using namespace vindrel::test;
using catalog::ContentType;

namespace {
const QString kMain = QStringLiteral("http://127.0.0.1:9/live/u/p/1.ts");
const QString kFallback = QStringLiteral("http://127.0.0.1:9/live/u/p/1.m3u8");
// The ladder tests compare logged lines whole, so these constants must match the player's text
// character for character, including where an accent is present or absent.
const QString kRejected = QStringLiteral("[PLAYER] Rechazado; probando otra identificación.");
const QString kPlatformView =
    QStringLiteral("[PLAYER] La fuente no inicio; probando SurfaceView nativo.");
const QString kHls = QStringLiteral("[PLAYER] Fallo de decodificacion; probando alternativa HLS.");
// Builds the line logged for retry n of limit. The default reason belongs to an open that failed;
// a failure after the open succeeded logs a different reason, so those tests pass their own.
QString retryLine(int n, int limit,
                  const QString& reason = QStringLiteral("fallo al abrir la fuente")) {
    return QStringLiteral("[PLAYER] Reintento %1/%2: %3").arg(n).arg(limit).arg(reason);
}
// Gives n copies of s, used both for scripts of identical failures and for the URLs they should
// open. An n of zero gives an empty list.
QStringList repeat(const QString& s, int n) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << s;
    return out;
}
} // namespace

// Each screen test builds its own PlayerRig, so no state passes between tests. The usual order is
// to set the fake platform's script or held steps, build the screen with make(), call pageShown()
// to start the open, then let the event loop run until settled() holds. Results are read from the
// logged lines and from the list of players, which gains one entry per open. Qt Test pairs a slot
// ending in _data with the slot of the same name, so the two must be renamed together.
class TestPlayerFailures : public QObject {
    Q_OBJECT
  private slots:
    // The status is found only after "Response code:" in exactly that case. The space before the
    // number is optional and text after it is ignored, so "Response code:503 later" gives 503,
    // while a lower-case "response" gives no value at all.
    void parsing() {
        QCOMPARE(parseHttpStatus(QStringLiteral("Playback failed. Response code: 404")), 404);
        QCOMPARE(parseHttpStatus(QStringLiteral("Response code:503 later")), 503);
        QCOMPARE(parseHttpStatus(QStringLiteral("response code: 404")), std::nullopt);
        QCOMPARE(parseHttpStatus(QStringLiteral("Playback failed")), std::nullopt);
        QVERIFY(isDecoderFailure(QStringLiteral("x MediaCodecVideoRenderer y")));
        QVERIFY(!isDecoderFailure(QStringLiteral("Playback failed")));
    }

    // Each row scripts one outcome per open and lists the log lines, the opened URLs and the final
    // error text that must follow. Values are streamed in column order and must have the column's
    // type. An empty fallback means the source has none, and an empty errorText means playback is
    // expected to succeed.
    void ladder_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("alternate");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("errorText");

        const QString e401 = QStringLiteral("error:Playback failed. Response code: 401");
        const QString e500 = QStringLiteral("error:Playback failed. Response code: 500");
        const QString fail = QStringLiteral("error:Playback failed");
        // Changing identity is not a retry: the same URL is opened again at once, no retry line is
        // logged and no delay is recorded.
        QTest::newRow("401, then the alternate identity plays")
            << false << true << QString() << QStringList{e401, "ok"} << QStringList{kRejected}
            << QStringList{kMain, kMain} << QString();
        // The alternate identity is tried once only. A second 401 ends the ladder after two opens,
        // without using either of the movie's two retries.
        QTest::newRow("401 twice is a rejection")
            << false << true << QString() << QStringList{e401, e401} << QStringList{kRejected}
            << QStringList{kMain, kMain}
            << "El proveedor ha rechazado la reproducción de este contenido.";
        // With no alternate headers to try, a 403 ends after one open, even on a live channel that
        // would otherwise have five retries.
        QTest::newRow("403 without alternate headers")
            << true << false << QString()
            << QStringList{"error:Playback failed. Response code: 403"} << QStringList{}
            << QStringList{kMain} << "El proveedor ha rechazado la reproducción de este contenido.";
        // The source offers both an alternate identity and a fallback URL, yet neither is used: a
        // 404 ends the ladder before those steps, after a single open.
        QTest::newRow("404 is final")
            << true << true << kFallback << QStringList{"error:Playback failed. Response code: 404"}
            << QStringList{} << QStringList{kMain} << "Este contenido ya no está disponible.";
        // Six failures are needed to run out: the first open plus five retries. With five, the
        // last retry would have no scripted failure and the error text would not be reached this
        // way.
        QTest::newRow("a live channel is retried five times")
            << true << false << QString() << repeat(fail, 6)
            << QStringList{retryLine(1, 5), retryLine(2, 5), retryLine(3, 5), retryLine(4, 5),
                           retryLine(5, 5)}
            << repeat(kMain, 6) << "Este canal no responde después de varios intentos.";
        // The same arithmetic with a limit of two: one first open and two retries make three opens
        // of the main URL.
        QTest::newRow("a movie is retried twice")
            << false << false << QString() << repeat(fail, 3)
            << QStringList{retryLine(1, 2), retryLine(2, 2)} << repeat(kMain, 3)
            << "No se pudo reproducir este contenido.";
        // A 500 is retried like a failure without a status, with the same count and lines. The
        // status changes only the text shown once the retries are used up.
        QTest::newRow("a server failure names the provider")
            << true << false << QString() << repeat(e500, 6)
            << QStringList{retryLine(1, 5), retryLine(2, 5), retryLine(3, 5), retryLine(4, 5),
                           retryLine(5, 5)}
            << repeat(kMain, 6)
            << "Tu proveedor no está sirviendo este contenido ahora mismo. Inténtalo de nuevo en "
               "unos minutos.";
        // Each time-out moves one step down. The first reopens the main URL in a platform view,
        // the second switches to the fallback URL, and the third starts the counted retries, which
        // stay on the fallback. That gives two opens of each URL, and the retry is still numbered
        // 1 because the earlier steps cost nothing.
        QTest::newRow("time-outs: platform view, fallback URL, then retries")
            << true << false << kFallback << QStringList{"timeout", "timeout", "timeout", "ok"}
            << QStringList{kPlatformView, kHls, retryLine(1, 5)}
            << QStringList{kMain, kMain, kFallback, kFallback} << QString();
        // A decoder failure takes the platform view step just as a time-out does, where a plain
        // "Playback failed" would go straight to a counted retry.
        QTest::newRow("a decoder failure in any letter case")
            << false << false << QString() << QStringList{"error:Boom MediaCodec failed", "ok"}
            << QStringList{kPlatformView} << QStringList{kMain, kMain} << QString();
        // Reopening the URL that has just failed would gain nothing, so the second time-out skips
        // the HLS step and goes directly to retry 1, leaving all three opens on the main URL.
        QTest::newRow("a fallback equal to the failing URL is never tried")
            << true << false << kMain << QStringList{"timeout", "timeout", "ok"}
            << QStringList{kPlatformView, retryLine(1, 5)} << QStringList{kMain, kMain, kMain}
            << QString();
    }

    void ladder() {
        QFETCH(bool, live);
        QFETCH(bool, alternate);
        QFETCH(QString, fallback);
        QFETCH(QStringList, script);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, urls);
        QFETCH(QString, errorText);
        PlayerRig rig;
        rig.platform.script = script;
        rig.make(testSource(live ? ContentType::live : ContentType::vod, alternate,
                            fallback.isEmpty() ? std::nullopt : std::optional(fallback)));
        rig.screen->pageShown();
        // The wait ends both when the source plays and when the ladder gives up; the checks below
        // tell the two apart.
        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.lines, lines);
        QCOMPARE(rig.platform.urls(), urls);
        QCOMPARE(rig.screen->errorTextOrEmpty(), errorText);
        // Every replaced player must have been released: one remains when the source plays, none
        // after a final error, however many opens it took.
        QCOMPARE(rig.platform.liveCount(), errorText.isEmpty() ? 1 : 0);
        if (!errorText.isEmpty())
            QCOMPARE(rig.keepAwake.last(), false);
        // Retries back off by the number already used.
        QList<qint64> expectedDelays;
        // Five retries must have recorded the delays 1, 2, 3, 4, 5, and a ladder that never
        // reached a retry must have recorded none.
        for (int i = 0; i < rig.delays.size(); ++i)
            expectedDelays << i + 1;
        QCOMPARE(rig.delays, expectedDelays);
    }

    // The headers that worked are stored in the catalog exactly once, so they are saved after the
    // second open succeeds and not for the rejected one.
    void theAlternateIdentityIsRememberedAfterItPlays() {
        PlayerRig rig;
        rig.platform.script = {QStringLiteral("error:Playback failed. Response code: 401"),
                               QStringLiteral("ok")};
        rig.make(testSource(ContentType::vod, true), 95000);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.platform.players[1].headers.value(QStringLiteral("User-Agent")),
                 QStringLiteral("IPTVSmartersPlayer"));
        // The reopen keeps the start it was given.
        QCOMPARE(rig.platform.players[1].seeks, QList<qint64>{95000});
        QCOMPARE(rig.catalog->remembered.size(), 1);
        QCOMPARE(rig.catalog->remembered[0].value(QStringLiteral("User-Agent")),
                 QStringLiteral("IPTVSmartersPlayer"));
    }

    void retryAfterExhaustionStartsAfresh() {
        PlayerRig rig;
        // Five time-outs use up a movie with a fallback: main URL, platform view, fallback URL,
        // then two retries.
        rig.platform.script = repeat(QStringLiteral("timeout"), 5);
        rig.make(testSource(ContentType::vod, false, kFallback));
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.screen->errorTextOrEmpty(),
                 QStringLiteral("No se pudo reproducir este contenido."));
        // Lines pile up over the rig's life, so they are cleared to show only what the manual
        // retry logs.
        rig.lines.clear();
        rig.platform.script = {QStringLiteral("timeout"), QStringLiteral("ok")};
        // A manual retry resets the whole ladder, not just the count. The first time-out leads to
        // the platform view step again, and the last player is on the main URL although the failed
        // run had ended on the fallback.
        rig.screen->retry();
        QTRY_VERIFY(rig.settled());
        QVERIFY(!rig.screen->hasError());
        QCOMPARE(rig.lines, QStringList{kPlatformView});
        QCOMPARE(rig.platform.players.last().url, kMain);
    }

    void aLiveEndIsRetriedAndErrorsWhilePausedAreIgnored() {
        PlayerRig rig;
        rig.make(testSource(ContentType::live));
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        // A live stream has no natural end, so completion counts as a failure and uses retry 1 of
        // 5.
        rig.platform.send(rig.platform.last(), PlayerEvent::of(PlayerEvent::Kind::completed));
        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.lines,
                 QStringList{retryLine(1, 5, QStringLiteral("fin inesperado del directo"))});
        QCOMPARE(rig.platform.players.size(), 2);

        rig.screen->togglePlay();
        QVERIFY(rig.screen->isUserPaused());
        auto error = PlayerEvent::of(PlayerEvent::Kind::error);
        error.errorMessage = QStringLiteral("Playback failed");
        rig.platform.send(rig.platform.last(), error);
        // Lets any queued work run, so that the checks below would see a retry started late by the
        // ignored error.
        QCoreApplication::processEvents();
        QVERIFY(!rig.screen->isRetryPending());
        QCOMPARE(rig.platform.players.size(), 2);
        QCOMPARE(rig.screen->lastStatusCode(), std::nullopt);
    }

    void anErrorWhilePlayingResumesWhereItWas() {
        PlayerRig rig;
        rig.make(testSource(ContentType::vod), 0);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        rig.platform.setPosition(0, 40000);
        // The error must wait until the controller has taken in the new position, because the
        // reopen is expected to start from it.
        QTRY_COMPARE(rig.screen->controller()->value().positionMs, 40000);
        auto error = PlayerEvent::of(PlayerEvent::Kind::error);
        error.errorMessage = QStringLiteral("Playback failed");
        rig.platform.send(0, error);
        // The second player has to exist before its seeks are read, as the retry opens it only
        // after a delay.
        QTRY_COMPARE(rig.platform.players.size(), 2);
        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.lines, QStringList{retryLine(1, 2, QStringLiteral("error del reproductor"))});
        QCOMPARE(rig.platform.players[1].seeks, QList<qint64>{40000});
    }

    // An error or a live end that arrives during the last steps of an open is
    // acted on once the open has finished, as the listener would have.
    void anOutcomeDuringAnOpenStepIsActedOnAfterIt_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<QString>("line");
        const QString error = QStringLiteral("error del reproductor");
        const QString ended = QStringLiteral("fin inesperado del directo");
        // The movie gives four rows and the live channel six, an error and an end for each of
        // three steps. Every expected reason is the one for a running player, not the one for a
        // failed open, since the open itself goes through.
        for (const char* step : {"seek", "audioTracks", "selectSubtitle", "play"})
            QTest::addRow("movie, error during %s", step)
                << false << QString::fromLatin1(step) << false << retryLine(1, 2, error);
        for (const char* step : {"audioTracks", "selectSubtitle", "play"}) {
            QTest::addRow("live, error during %s", step)
                << true << QString::fromLatin1(step) << false << retryLine(1, 5, error);
            QTest::addRow("live, end during %s", step)
                << true << QString::fromLatin1(step) << true << retryLine(1, 5, ended);
        }
    }

    void anOutcomeDuringAnOpenStepIsActedOnAfterIt() {
        QFETCH(bool, live);
        QFETCH(QString, step);
        QFETCH(bool, ended);
        QFETCH(QString, line);
        PlayerRig rig;
        // The fake stops at the named step until releaseAll(), which makes the moment of the
        // outcome exact instead of a matter of timing.
        rig.platform.held = {step};
        rig.make(testSource(live ? ContentType::live : ContentType::vod), 5000);
        rig.screen->pageShown();
        QTRY_COMPARE(rig.platform.waitingAt, step);
        QVERIFY(rig.screen->isOpening());
        rig.platform.send(0,
                          ended ? FakeVideoPlatform::completedEvent()
                                : FakeVideoPlatform::errorEvent(QStringLiteral("Playback failed")));
        // Nothing may be logged while the open is still held; the outcome is kept and acted on
        // only after the release.
        QVERIFY(rig.lines.isEmpty());
        rig.platform.releaseAll();
        QTRY_COMPARE(rig.lines, QStringList{line});
        // The retry opens the source again and plays it.
        QTRY_COMPARE(rig.platform.players.size(), 2);
        QTRY_VERIFY(rig.settled());
        QVERIFY(!rig.screen->hasError());
        QVERIFY(rig.platform.players[1].playing);
        QCOMPARE(rig.platform.liveCount(), 1);
    }

    // What fails or ends while the user has paused waits for the resume; the
    // resume then acts on it instead of playing a dead stream.
    void anOutcomeWhilePausedIsActedOnAtTheResume_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<QString>("line");
        QTest::newRow("movie, error")
            << false << false << retryLine(1, 2, QStringLiteral("error del reproductor"));
        QTest::newRow("live, error")
            << true << false << retryLine(1, 5, QStringLiteral("error del reproductor"));
        QTest::newRow("live, end")
            << true << true << retryLine(1, 5, QStringLiteral("fin inesperado del directo"));
    }

    void anOutcomeWhilePausedIsActedOnAtTheResume() {
        QFETCH(bool, live);
        QFETCH(bool, ended);
        QFETCH(QString, line);
        PlayerRig rig;
        rig.make(testSource(live ? ContentType::live : ContentType::vod), 0);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        rig.screen->togglePlay();
        QTRY_VERIFY(!rig.platform.players[0].playing);
        QVERIFY(rig.screen->isUserPaused());
        rig.platform.send(0,
                          ended ? FakeVideoPlatform::completedEvent()
                                : FakeVideoPlatform::errorEvent(QStringLiteral("Playback failed")));
        // Delivered at once; nothing is done while paused.
        QVERIFY(rig.lines.isEmpty());
        QVERIFY(!rig.screen->isRetryPending());
        QCOMPARE(rig.platform.players.size(), 1);
        rig.screen->togglePlay();
        // Compared without waiting: the owed retry is logged within the togglePlay() call itself,
        // and the old player must not have been started meanwhile.
        QCOMPARE(rig.lines, QStringList{line});
        QVERIFY(!rig.platform.players[0].playing);
        QTRY_COMPARE(rig.platform.players.size(), 2);
        QTRY_VERIFY(rig.settled());
        QVERIFY(rig.platform.players[1].playing);
        QVERIFY(!rig.screen->isUserPaused());
    }

    // A pause cancels a pending retry; the resume owes it.
    void aRetryCancelledByAPauseIsOwedAtTheResume() {
        PlayerRig rig;
        rig.make(testSource(ContentType::vod), 0);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        // From here to the second check of the pending retry the event loop must not run. The
        // delays are short, so a waiting check could let the retry fire before the pause cancels
        // it.
        rig.platform.send(0, FakeVideoPlatform::errorEvent(QStringLiteral("Playback failed")));
        QVERIFY(rig.screen->isRetryPending());
        rig.screen->togglePlay();
        QVERIFY(!rig.screen->isRetryPending());
        // A retry counts only once it is carried out. The cancelled one leaves the count at 0, and
        // the one made after the resume brings it to 1.
        QCOMPARE(rig.screen->retryCount(), 0);
        QTRY_VERIFY(!rig.platform.players[0].playing);
        rig.screen->togglePlay();
        QVERIFY(rig.screen->isRetryPending());
        QTRY_COMPARE(rig.platform.players.size(), 2);
        QTRY_VERIFY(rig.settled());
        QVERIFY(rig.platform.players[1].playing);
        QCOMPARE(rig.screen->retryCount(), 1);
    }

    // While a retry waits, the controls stay as they are: no hide timer runs.
    void aRetryCancelsTheHideTimer() {
        PlayerRig rig;
        PlayerTimings t = rig.timings();
        // Both timers are far longer than the test, so neither can fire by itself: if the hide
        // timer stops, the error stopped it, and the retry remains pending for the checks.
        t.hideControls = std::chrono::milliseconds(60000);
        t.retryDelays = {std::chrono::milliseconds(60000)};
        rig.make(testSource(ContentType::vod), 0, std::nullopt, t);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        QTRY_VERIFY(rig.screen->hideTimerActive());
        rig.platform.send(0, FakeVideoPlatform::errorEvent(QStringLiteral("Playback failed")));
        QVERIFY(rig.screen->isRetryPending());
        QVERIFY(!rig.screen->hideTimerActive());
        QVERIFY(rig.screen->controlsVisible());
    }

    // The count the successful open starts its stable period with is the
    // retry it used; the period over, it is back at zero.
    void theStablePeriodClearsTheRetryCount() {
        PlayerRig rig;
        PlayerTimings t = rig.timings();
        t.stablePeriod = std::chrono::milliseconds(20);
        rig.platform.script = {QStringLiteral("error:Playback failed"), QStringLiteral("ok")};
        rig.make(testSource(ContentType::live), std::nullopt, std::nullopt, t);
        QList<int> countAtOpen;
        // The count is captured inside the signal because it holds 1 only for the short stable
        // period, which a polling check could miss. The failed first open emits nothing, so the
        // list has a single entry.
        QObject::connect(rig.screen.get(), &PlayerScreen::opened, rig.screen.get(),
                         [&] { countAtOpen << rig.screen->retryCount(); });
        rig.screen->pageShown();
        QTRY_COMPARE(countAtOpen, QList<int>{1});
        QTRY_COMPARE(rig.screen->retryCount(), 0);
        QVERIFY(rig.settled());
    }

    void backgroundCancelsARetryAndResumeReopensLive() {
        PlayerRig rig;
        PlayerTimings t = rig.timings();
        // A minute's delay keeps the retry pending until the app is hidden. It also shows that the
        // second player comes from the resume, since the retry could not have fired yet.
        t.retryDelays = {std::chrono::milliseconds(60000)};
        rig.platform.script = {QStringLiteral("error:Playback failed")};
        rig.make(testSource(ContentType::live), std::nullopt, std::nullopt, t);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.screen->isRetryPending());
        rig.screen->onLifecycleChange(AppLifecycle::hidden);
        QVERIFY(!rig.screen->isRetryPending());
        // Keep-awake must be released as soon as the app is hidden, even though no error has been
        // shown.
        QCOMPARE(rig.keepAwake.last(), false);
        rig.screen->onLifecycleChange(AppLifecycle::resumed);
        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.platform.players.size(), 2);
        QVERIFY(!rig.screen->hasError());
    }
};

// Runs the tests with a QCoreApplication, which supplies the event loop the waits need without
// requiring a display. The moc include that follows is needed because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPlayerFailures)
#include "tst_player_failures.moc"
