// The tile's texts (rating, programme line, transition tag) and the set of
// image addresses that failed for good, fed by the poster cache over 127.0.0.1.
#include "platform/image_cache.h"
#include "screens/failed_image_urls.h"
#include "screens/tile_text.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace vindrel;
using namespace vindrel::screens;

namespace {
// Port 0 lets the system pick a free port. The number is read before close() because a server that
// no longer listens reports 0, and after close() nothing listens there, so a connection to it is
// refused.
int closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}
// A plain picture encoded in memory, so the test needs no image file. The buffer writes straight
// into bytes and has to be open before save() can use it.
QByteArray pngBytes() {
    QImage image(960, 1420, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data runs first and supplies the
// rows for the slot of the same name.
class CatalogTileTest : public QObject {
    Q_OBJECT
  private slots:
    // An invalid QVariant means "no value" in both columns, so a row can tell a missing text from
    // an empty one.
    void ratingText_data() {
        QTest::addColumn<QVariant>("rating");
        QTest::addColumn<QVariant>("text");
        const QVariant none;
        QTest::newRow("point") << QVariant("7.5") << QVariant("7,5");
        QTest::newRow("comma") << QVariant(" 7,5 ") << QVariant("7,5");
        QTest::newRow("whole") << QVariant("8") << QVariant("8,0");
        QTest::newRow("tie up") << QVariant("9,25") << QVariant("9,3");
        // 8.45 has no exact double: the nearest one lies just below it, and rounding that gives
        // 8,4. The row asks for rounding of the decimal digits as written. 9.25 above is exact in
        // binary and cannot show the difference.
        QTest::newRow("tie below in binary") << QVariant("8.45") << QVariant("8,5");
        QTest::newRow("round down") << QVariant("6.04") << QVariant("6,0");
        QTest::newRow("carry") << QVariant("9.96") << QVariant("10,0");
        // A rating above zero keeps its text even when it rounds to 0,0, while a rating of 0 has
        // none. The check for zero therefore belongs before the rounding.
        QTest::newRow("tiny") << QVariant("0.01") << QVariant("0,0");
        // Rounding in two steps would go from 0.049 to 0.05 and then to 0,1. One step gives 0,0.
        QTest::newRow("just below a tenth's half") << QVariant("0,049") << QVariant("0,0");
        QTest::newRow("a tenth's half") << QVariant("0.05") << QVariant("0,1");
        // QString::trimmed() removes U+00A0 but leaves U+FEFF, so it is not enough for this row.
        QTest::newRow("no-break space around") << QVariant("\u00a07,5\ufeff") << QVariant("7,5");
        QTest::newRow("zero") << QVariant("0") << none;
        QTest::newRow("negative") << QVariant("-3") << none;
        QTest::newRow("empty") << QVariant("") << none;
        QTest::newRow("not a number") << QVariant("bueno") << none;
        QTest::newRow("NaN") << QVariant("NaN") << none;
        QTest::newRow("Infinity") << QVariant("Infinity") << none;
        // Qt's number parser accepts "inf", so a successful parse does not yet prove a usable
        // rating.
        QTest::newRow("inf") << QVariant("inf") << none;
        QTest::newRow("absent") << none << none;
    }
    void ratingText() {
        QFETCH(QVariant, rating);
        QFETCH(QVariant, text);
        // Only an invalid variant becomes nullopt. The "empty" row still reaches formatRating as
        // an empty string, so both kinds of missing input are tried.
        const std::optional<QString> in =
            rating.isValid() ? std::optional(rating.toString()) : std::nullopt;
        const std::optional<QString> want =
            text.isValid() ? std::optional(text.toString()) : std::nullopt;
        QCOMPARE(formatRating(in), want);
    }

    void programmeLine_data() {
        QTest::addColumn<bool>("hasStart");
        QTest::addColumn<bool>("hasEnd");
        QTest::addColumn<QString>("line");
        QTest::newRow("both") << true << true << "20:00 - 21:30  |  Noticias";
        QTest::newRow("start only") << true << false << "20:00  |  Noticias";
        QTest::newRow("end only") << false << true << "21:30  |  Noticias";
        QTest::newRow("neither") << false << false << "Noticias";
    }
    void programmeLine() {
        QFETCH(bool, hasStart);
        QFETCH(bool, hasEnd);
        QFETCH(QString, line);
        catalog::EpgProgram p;
        p.title = QStringLiteral("Noticias");
        // The times are built in local time and stored as UTC, so in a zone away from UTC the line
        // reads 20:00 only if programLine converts back to local time.
        const QDate day(2026, 12, 1);
        if (hasStart)
            p.start = QDateTime(day, QTime(20, 0)).toUTC();
        if (hasEnd)
            p.end = QDateTime(day, QTime(21, 30)).toUTC();
        QCOMPARE(programLine(p), line);
    }

    void transitionTag() {
        catalog::CatalogItem item;
        item.id = QStringLiteral("42");
        item.content_type = catalog::ContentType::series;
        // The type stands in the tag beside the id, so an equal id under another type need not
        // give the same tag.
        QCOMPARE(posterTransitionTag(item), QStringLiteral("poster:series:42"));
    }

    void failedSetKeepsTheNewest256() {
        FailedImageUrls set;
        QSignalSpy changed(&set, &FailedImageUrls::changed);
        // Addresses 0 to 256 are 257 entries for 256 places, so the last add pushes out number 0
        // and leaves 1 as the oldest.
        for (int i = 0; i < 257; ++i)
            set.add(QStringLiteral("http://127.0.0.1/p/%1.jpg").arg(i));
        set.add(QStringLiteral("http://127.0.0.1/p/3.jpg")); // already there: no change
        QCOMPARE(set.size(), 256);
        // One signal for each new address: the add that also drops the oldest still signals once,
        // and the repeated one not at all.
        QCOMPARE(changed.size(), 257);
        QVERIFY(!set.contains(QStringLiteral("http://127.0.0.1/p/0.jpg")));
        QVERIFY(set.contains(QStringLiteral("http://127.0.0.1/p/1.jpg")));
        QVERIFY(set.contains(QStringLiteral("http://127.0.0.1/p/256.jpg")));
    }

    // Only a refusal by the server or bytes that are no image count as failed
    // for good; a connection that fails may work on a later try.
    void onlyLastingFailuresAreRemembered() {
        test::FixtureServer server;
        server.on("/ok.png", test::FixtureReply::text(pngBytes()));
        server.on("/gone.png", test::FixtureReply::text("no", 404));
        server.on("/busy.png", test::FixtureReply::text("busy", 503));
        server.on("/text.png", test::FixtureReply::text("not an image"));
        test::TempDir dir;
        platform::ImageCache cache(dir.path());
        FailedImageUrls set;
        // The set hears of failures through the cache, so it is attached before the first load.
        set.watch(cache);

        // Decoded at display width, as QML asks for it (by width alone).
        const QImage image = test::runTask(cache.load(server.url("/ok.png"), QSize(480, 0)));
        // 480 is half of the picture's 960, so the height follows as 1420 / 2 = 710.
        QCOMPARE(image.size(), QSize(480, 710));
        const QString refused = server.url("/gone.png").toString();
        const QString busy = server.url("/busy.png").toString();
        const QString text = server.url("/text.png").toString();
        const QString closed = QStringLiteral("http://127.0.0.1:%1/p.png").arg(closedPort());
        for (const QString& address : {refused, busy, text, closed})
            QVERIFY_THROWS_EXCEPTION(std::exception, test::runTask(cache.load(QUrl(address))));
        QVERIFY(set.contains(refused));
        QVERIFY(set.contains(text));
        // A 503 is an answer from the server just as the 404 is, yet it is not kept, so having
        // received an answer does not decide it.
        QVERIFY(!set.contains(busy));
        QVERIFY(!set.contains(closed));
        QVERIFY(!set.contains(server.url("/ok.png").toString()));
    }
};

// The class has Q_OBJECT inside a .cpp file, so its generated .moc has to be included here, after
// the class, or linking fails.
QTEST_MAIN(CatalogTileTest)
#include "tst_catalog_tile.moc"
