// Imports are bounded by the bytes they hold and store, not only by their entries: a small
// gzip body that inflates to a huge name or a huge list peaks low in this process (its own
// peak resident size), and a catalog past the bytes of a whole import is refused with the
// previous one kept.
#include "catalog/core/catalog_limits.h"
#include "catalog/service/catalog_service.h"
#include "catalog/xtream/xtream_text.h"
#include "common/errors.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "support/fixture_server.h"
#include "support/hostile_input.h"
#include "support/temp_dir.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <SQLiteCpp/Statement.h>

#include <zlib.h>

using namespace vindrel;
using namespace vindrel::catalog;
using vindrel::test::failureText;
using vindrel::test::FixtureReply;
using vindrel::test::FixtureServer;
using vindrel::test::PeakMemory;
using vindrel::test::query;

namespace {

const QString kProfile = QStringLiteral("default");
constexpr qint64 kMiB = 1024 * 1024;

// gzip of head, of every block the generator gives, then of tail, at its strongest
// compression: a small body that inflates far.
QByteArray gzipGenerated(const QByteArray& head, const std::function<QByteArray(qint64)>& block,
                         const QByteArray& tail) {
    return test::gzipGenerated(head, block, tail, Z_BEST_COMPRESSION, 9);
}

FixtureReply encodedGzip(const QByteArray& gz) {
    return test::encodedGzip(FixtureReply::json(gz));
}

// A list of `records` minimal movies, {"stream_id":n}, generated in blocks of 1,000.
QByteArray gzipMovies(qint64 records) {
    return gzipGenerated(
        "[",
        [records](qint64 i) {
            if (i * 1000 >= records)
                return QByteArray();
            QByteArray block;
            for (qint64 n = i * 1000 + 1; n <= std::min(records, (i + 1) * 1000); ++n)
                block +=
                    (n > 1 ? ",{\"stream_id\":" : "{\"stream_id\":") + QByteArray::number(n) + "}";
            return block;
        },
        "]");
}

// One channel whose name is `bytes` long.
QByteArray gzipLongName(qint64 bytes) {
    const QByteArray block(1024 * 1024, 'a');
    return gzipGenerated(R"([{"stream_id":1,"name":")",
                         [&](qint64 i) { return i < bytes / block.size() ? block : QByteArray(); },
                         R"("}])");
}

QByteArray catalogDump(CatalogDatabase& db) {
    return test::rowsDump(
        db, {"SELECT content_type, id, name, sort_order FROM categories ORDER BY content_type, "
             "sort_order",
             "SELECT content_type, id, name, icon, direct_source, sort_order FROM streams ORDER "
             "BY content_type, sort_order"});
}

} // namespace

class ImportByteBoundsTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { appLanguageNotifier().setValue(AppLanguage::es); }

    // A download of a few hundred KB: a 128 MiB channel name, then 3,000,000 movies (past
    // the entries of one list). The name is cut as it arrives, the movies are refused at the
    // cap, and neither is ever held whole.
    void smallBodyOfHugeContent() {
        test::ProviderServiceFixture f;
        f.answers.set("get_live_streams", encodedGzip(gzipLongName(128 * kMiB)));
        f.answers.set("get_vod_streams", encodedGzip(gzipMovies(3'000'000)));
        f.activateXtream();
        PeakMemory peak;
        if (!peak.reset())
            QSKIP("this kernel does not reset the peak resident size");
        QCOMPARE(failureText(f.service.syncCatalog()), catalogTooLargeText());
        const qint64 growth = peak.growthBytes();
        qInfo() << "peak growth" << growth / kMiB << "MiB";
        QVERIFY2(growth < 256 * kMiB, qPrintable(QString::number(growth / kMiB) + " MiB"));
    }

    // A 400 MiB name is kept to its cap, and memory never holds it (even with the bound on
    // how far a body inflates out of the way).
    void hugeNameIsNeverHeld() {
        CatalogLimits limits;
        limits.inflationRatio = 1'000'000;
        setCatalogLimits(limits);
        const auto restore = qScopeGuard([] { setCatalogLimits(CatalogLimits()); });
        test::ProviderServiceFixture f;
        f.answers.set("get_live_streams", encodedGzip(gzipLongName(400 * kMiB)));
        f.activateXtream();
        PeakMemory peak;
        if (!peak.reset())
            QSKIP("this kernel does not reset the peak resident size");
        waitForTask(f.service.syncCatalog());
        const qint64 growth = peak.growthBytes();
        qInfo() << "peak growth" << growth / kMiB << "MiB";
        QVERIFY2(growth < 96 * kMiB, qPrintable(QString::number(growth / kMiB) + " MiB"));
        const qint64 length = query<qint64>(f.service.database(), [](SQLite::Database& d) {
            return d.execAndGet("SELECT LENGTH(name) FROM streams").getInt64();
        });
        QCOMPARE(length, qint64(kMaxXtreamTextChars));
    }

    void wholeImportPastItsBytes_data() {
        QTest::addColumn<bool>("xtream");
        QTest::newRow("playlist") << false;
        QTest::newRow("xtream lists") << true;
    }
    // Entries each well within their bound, together past the bytes of a whole import (here
    // made small): refused, the previous catalog as it was.
    void wholeImportPastItsBytes() {
        QFETCH(bool, xtream);
        test::ProviderServiceFixture f;
        auto playlist = std::make_shared<QByteArray>("#EXTM3U\n#EXTINF:-1,Uno\nhttp://h/1.ts\n");
        f.server.on("/list.m3u", [playlist](const test::RecordedRequest&) {
            return FixtureReply::text(*playlist);
        });
        f.answers.set("get_live_streams", FixtureReply::json(R"([{"stream_id":1,"name":"Uno"}])"));
        if (xtream)
            f.activateXtream();
        else
            f.activateM3u();
        waitForTask(f.service.syncCatalog());
        const QByteArray before = catalogDump(f.service.database());

        CatalogLimits limits;
        limits.catalogTextBytes = 4 * kMiB;
        setCatalogLimits(limits);
        const auto restore = qScopeGuard([] { setCatalogLimits(CatalogLimits()); });
        const QByteArray name(1000, 'n');
        QByteArray m3u = "#EXTM3U\n";
        QByteArray list = "[";
        for (int i = 1; i <= 3000; ++i) {
            m3u += "#EXTINF:-1," + name + "\nhttp://h/" + QByteArray::number(i) + ".ts\n";
            list += (i > 1 ? ",{" : "{") + QByteArray("\"stream_id\":") + QByteArray::number(i) +
                    ",\"name\":\"" + name + "\"}";
        }
        *playlist = m3u;
        f.answers.set("get_vod_streams", FixtureReply::json(list + "]"));
        QCOMPARE(failureText(f.service.syncCatalog()), catalogTooLargeText());
        QCOMPARE(catalogDump(f.service.database()), before);
    }
};

QTEST_GUILESS_MAIN(ImportByteBoundsTest)
#include "tst_import_byte_bounds.moc"
