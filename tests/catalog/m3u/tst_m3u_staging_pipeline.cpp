// The background playlist import parses slices side by side; whatever the slice size,
// the rows, categories, counts, guide URL and failures must be exactly those of one
// parser reading the whole body. Bodies are served over 127.0.0.1.
#include "catalog/m3u/m3u_client.h"
#include "catalog/m3u/m3u_parser.h"
#include "common/translation.h"
#include "fixture_provider/generators.h"
#include "support/fixture_server.h"

#include <QFile>
#include <QTest>

using namespace vindrel;
using namespace vindrel::catalog;
using vindrel::test::FixtureReply;

namespace {

// What reaches the staging tables, as comparable text.
struct Outcome {
    QStringList categories;
    QStringList items;
    qsizetype entries = 0;
    int progressReports = 0;
    QList<qsizetype> reportedCounts; // entries so far at each progress report
    std::optional<QString> guideUrl;
    QString failure;
};

QString field(const StagingRows& rows, const StagingRows::Span& span) {
    if (span.length < 0)
        return QStringLiteral("<null>");
    const std::string_view text = rows.text(span);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString number(std::int64_t value) {
    return value == StagingRows::kNullNumber ? QStringLiteral("<null>") : QString::number(value);
}

void describe(const StagingRows& rows, Outcome& out) {
    for (const auto& category : rows.categories())
        out.categories << contentTypeText(category.type) + u'|' + field(rows, category.id) + u'|' +
                              field(rows, category.name);
    for (const auto& item : rows.items()) {
        QStringList parts{contentTypeText(item.type)};
        for (const auto& span : item.texts)
            parts << field(rows, span);
        parts << QString::number(item.numbers[StagingRows::ArchiveEnabled])
              << number(item.numbers[StagingRows::ArchiveDurationDays])
              << number(item.numbers[StagingRows::CatchupDays]);
        out.items << parts.join(u'|');
    }
}

QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const UserFacingError& e) {
        return QStringLiteral("user: ") + e.message();
    } catch (const FormatError& e) {
        return QStringLiteral("format: ") + QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
}

// One parser over the whole body, rows made the way the import makes them.
Outcome sequential(const QByteArray& body) {
    Outcome out;
    StagingRows rows;
    std::array<QSet<QString>, 3> met;
    std::array<int, 3> sinceReport{};
    M3uPlaylistParser parser(
        [&](M3uEntry&& entry) {
            const QString id = m3uCategoryId(entry.group);
            if (!met[std::size_t(entry.type)].contains(id)) {
                met[std::size_t(entry.type)].insert(id);
                rows.addCategory(entry.type, CatalogCategory{id, entry.group});
            }
            rows.addItem(entry.type, catalogItemFromM3u(entry));
            ++out.entries;
            if (++sinceReport[std::size_t(entry.type)] == kPlaylistBatchEntries) {
                sinceReport[std::size_t(entry.type)] = 0;
                ++out.progressReports;
                out.reportedCounts << out.entries;
            }
        },
        [&](const std::optional<QString>& url) {
            if (url && !out.guideUrl)
                out.guideUrl = url;
        });
    try {
        parser.feed(body);
        parser.finish();
    } catch (...) {
        out.failure = failureText(std::current_exception());
        return out;
    }
    describe(rows, out);
    return out;
}

Outcome drained(M3uStagingChannel& channel) {
    Outcome out;
    try {
        while (std::optional<M3uStagingBatch> batch = channel.next().result()) {
            describe(batch->rows, out);
            out.entries = batch->entriesSoFar;
            out.progressReports += int(batch->reports.size());
            for (const qsizetype count : batch->reports)
                out.reportedCounts << count;
            if (batch->guideUrl && !out.guideUrl)
                out.guideUrl = batch->guideUrl;
        }
    } catch (...) {
        Outcome failed;
        failed.failure = failureText(std::current_exception());
        return failed;
    }
    return out;
}

Outcome pipelined(const QString& url, qsizetype sliceBytes) {
    auto channel =
        streamStagingBatchesInBackground(M3uConfig{QStringLiteral("Fixture"), url, std::nullopt},
                                         WorkerPool::shared(), 8, sliceBytes);
    return drained(*channel);
}

QByteArray generated(std::uint64_t entries, bool crlf,
                     fixture::PlaylistShape shape = fixture::PlaylistShape::simple) {
    fixture::PlaylistOptions options;
    options.shape = shape;
    options.categories = 60;
    options.entries = entries;
    options.groups = 9;
    options.channels = 40;
    options.guideUrl = "http://127.0.0.1/guide.xml";
    options.crlf = crlf;
    options.bom = crlf;
    return QByteArray::fromStdString(fixture::generateAll(*fixture::playlistGenerator(options)));
}

// Everything that carries from one line to the next, spread so that small slices cut
// through it: a header in the middle, directives before "#EXTINF", entries whose URL is
// refused (so their title, attributes and headers wait for the next URL), untitled
// entries numbered by accepted URLs, duplicates.
QByteArray tricky() {
    QByteArray body = "#EXTM3U x-tvg-url=\"http://127.0.0.1/a.xml, http://127.0.0.1/b.xml\"\n";
    for (int round = 0; round < 30; ++round) {
        const QByteArray n = QByteArray::number(round);
        body += "#EXTINF:-1 group-title=\"Noticias\" tvg-id=\"n" + n + "\",Noticias " + n +
                "\nhttp://127.0.0.1/live/" + n + ".ts\n";
        body += "#EXTVLCOPT:http-user-agent=Agent" + n + "\n";
        body += "#EXTINF:-1 group-title=\"Cine\",Película " + n + "\n";
        body += "http://[::1/refused" + n + ".mkv|Referer=http://127.0.0.1/r" + n + "\n";
        body += "http://127.0.0.1/movie/" + n + ".mkv\n";
        body += "http://127.0.0.1/untitled/" + n + ".ts\n";
        if (round == 12)
            body += "#EXTM3U catchup=\"default\" catchup-days=\"2\"\n";
        body += "#EXTINF:-1 tvg-name=\"Serie " + n + "\" group-title=\"Series\",\n";
        body += "   \n#EXTGRP:ignored\nhttp://127.0.0.1/series/" + n + "/s01e01.mp4\n";
        body += "#EXTINF:-1 group-title=\"Noticias\",Repetido\nhttp://127.0.0.1/live/dup.ts\n";
    }
    return body;
}

} // namespace

class M3uStagingPipelineTest : public QObject {
    Q_OBJECT

    test::FixtureServer server;

    QString serve(const QString& path, const QByteArray& body) {
        server.on(path, FixtureReply::text(body));
        return server.baseUrl() + path;
    }

  private slots:
    void initTestCase() { appLanguageNotifier().setValue(AppLanguage::es); }

    void slicesGiveWhatOneParserGives_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qsizetype>("sliceBytes");
        const QByteArray big = generated(2600, false);
        const QByteArray windows = generated(700, true);
        QTest::newRow("generated, one slice") << big << kPlaylistSliceBytes;
        QTest::newRow("generated, 4 KiB slices") << big << qsizetype(4096);
        QTest::newRow("generated, a line per slice") << big << qsizetype(1);
        QTest::newRow("crlf and bom, small slices") << windows << qsizetype(700);
        QTest::newRow("crlf and bom, one slice") << windows << kPlaylistSliceBytes;
        QTest::newRow("crlf, realistic shape, 16 KiB slices")
            << generated(3000, true, fixture::PlaylistShape::realistic) << qsizetype(16384);
        // "\r\n" beside lone "\r" and "\n" breaks, "\r\r\n", blank lines of each kind and a
        // header line ended by "\r\n" (its attributes apply to the entries after it).
        const QByteArray mixed =
            "#EXTM3U url-tvg=\"http://127.0.0.1/a.xml\"\r\n"
            "#EXTINF:-1 group-title=\"A\",Uno\r\nhttp://127.0.0.1/1.ts\r\n\r\n"
            "#EXTINF:-1,Dos\r\r\nhttp://127.0.0.1/2.ts\r#EXTINF:-1,Tres\nhttp://127.0.0.1/3.ts\r\n"
            "#EXTM3U tvg-shift=\"1\" group-title=\"Cabecera\"\r\n"
            "#EXTINF:-1,Cuatro\r\nhttp://127.0.0.1/4.ts\r\n \r\n\r\n"
            "#EXTINF:-1 tvg-id=\"x\",Cinco\r\n \thttp://127.0.0.1/5.ts\r\n"
            "#EXTINF:-1,Seis\r\nhttp://127.0.0.1/6.ts\r\n";
        for (const qsizetype size : {qsizetype(1), qsizetype(40), kPlaylistSliceBytes})
            QTest::newRow(qPrintable(QStringLiteral("mixed line breaks, %1-byte slices").arg(size)))
                << mixed << size;
        // A playlist of another make, every line ended by "\r\n" (bench/data).
        QFile second(QFINDTESTDATA("../../../bench/data/second_playlist_sample.m3u"));
        QVERIFY(second.open(QIODevice::ReadOnly));
        const QByteArray secondBody = second.readAll();
        QVERIFY(secondBody.count("\r\n") > 2000);
        QTest::newRow("second shape, one slice") << secondBody << kPlaylistSliceBytes;
        QTest::newRow("second shape, 16 KiB slices") << secondBody << qsizetype(16384);
        // Slices of a large provider's playlist go over to the batches in one piece.
        const QByteArray realistic = generated(3000, false, fixture::PlaylistShape::realistic);
        QTest::newRow("realistic shape, one slice") << realistic << kPlaylistSliceBytes;
        QTest::newRow("realistic shape, 16 KiB slices") << realistic << qsizetype(16384);
        QTest::newRow("realistic shape, more than one write")
            << generated(kStagingRowsPerWrite + 2000, false, fixture::PlaylistShape::realistic)
            << kPlaylistSliceBytes;
        for (const qsizetype size : {qsizetype(1), qsizetype(90), qsizetype(333), qsizetype(5000)})
            QTest::newRow(qPrintable(QStringLiteral("pending state, %1-byte slices").arg(size)))
                << tricky() << size;
        const QByteArray badOption =
            tricky() + "#EXTINF:-1,Roto\nhttp://127.0.0.1/x.ts|User-Agent=%FF%FE\n" + tricky();
        QTest::newRow("format error in a later slice") << badOption << qsizetype(200);
        QTest::newRow("no line break at the end")
            << QByteArray(
                   "#EXTINF:-1,Uno\nhttp://127.0.0.1/1.ts\n#EXTINF:-1,Dos\nhttp://127.0.0.1/2.ts")
            << qsizetype(10);
        QTest::newRow("empty body") << QByteArray() << qsizetype(10);
        QTest::newRow("nothing playable")
            << QByteArray("#EXTM3U\n#EXTINF:-1,A\nnot a url\nhttp://[::1/x\n") << qsizetype(8);
    }
    void slicesGiveWhatOneParserGives() {
        QFETCH(QByteArray, body);
        QFETCH(qsizetype, sliceBytes);
        const Outcome expected = sequential(body);
        const Outcome actual = pipelined(serve(QStringLiteral("/list.m3u"), body), sliceBytes);
        QCOMPARE(actual.failure, expected.failure);
        QCOMPARE(actual.categories, expected.categories);
        QCOMPARE(actual.items, expected.items);
        QCOMPARE(actual.entries, expected.entries);
        QCOMPARE(actual.progressReports, expected.progressReports);
        QCOMPARE(actual.reportedCounts, expected.reportedCounts);
        QCOMPARE(actual.guideUrl, expected.guideUrl);
    }

    // The reader (the UI thread, between two frames) may fall far behind: progress
    // reports wait for it in the batch already queued instead of holding the parse, and
    // none is lost. The reader here takes nothing until the whole playlist is parsed,
    // with room for two batches: one of reports and the last one with every row (so the
    // playlist has fewer entries than one write takes).
    void aReaderFallingBehindHoldsNoParse() {
        const QByteArray body = generated(kStagingRowsPerWrite - 500, false);
        const Outcome expected = sequential(body);
        QVERIFY(expected.progressReports > 10);
        auto channel = streamStagingBatchesInBackground(
            M3uConfig{QStringLiteral("Fixture"), serve(QStringLiteral("/behind.m3u"), body),
                      std::nullopt},
            WorkerPool::shared(), 2, 4096);
        QVERIFY(QTest::qWaitFor([&] { return channel->isClosed(); }, 60000));
        const Outcome actual = drained(*channel);
        QCOMPARE(actual.failure, expected.failure);
        QCOMPARE(actual.items, expected.items);
        QCOMPARE(actual.categories, expected.categories);
        QCOMPARE(actual.reportedCounts, expected.reportedCounts);
        QCOMPARE(actual.entries, expected.entries);
    }

    void tableCasesReachTheInterestingPaths() {
        // The tricky body must really refuse URLs, number untitled entries and change
        // the header mid-way, or the comparison above proves little.
        const Outcome out = sequential(tricky());
        QVERIFY(out.failure.isEmpty());
        QVERIFY(out.items.filter(QStringLiteral("|Elemento ")).size() >= 30);
        QVERIFY(out.items.filter(QStringLiteral("|http://127.0.0.1/r")).size() >= 30);
        QVERIFY(out.items.filter(QStringLiteral("|default|")).size() > 0);
        QCOMPARE(out.guideUrl, QStringLiteral("http://127.0.0.1/a.xml"));
    }

    void downloadFailureEndsTheImport() {
        const QByteArray body = generated(3000, false);
        FixtureReply cut = FixtureReply::text(body);
        cut.closeAfter = body.size() / 2;
        server.on(QStringLiteral("/cut.m3u"), cut);
        const Outcome out = pipelined(server.baseUrl() + QStringLiteral("/cut.m3u"), 2048);
        QCOMPARE(
            out.failure,
            QStringLiteral("user: ") +
                translate(QStringLiteral(
                    "No se pudo conectar con la lista M3U. Revisa la dirección y tu conexión.")));
    }

    void readerGivingUpStopsTheWork() {
        auto channel = streamStagingBatchesInBackground(
            M3uConfig{QStringLiteral("Fixture"),
                      serve(QStringLiteral("/long.m3u"), generated(20000, false)), std::nullopt},
            WorkerPool::shared(), 1, 1024);
        QVERIFY(channel->next().result().has_value());
        channel->cancel();
        // Every thread of the job ends: the pool becomes idle.
        QVERIFY(QTest::qWaitFor([] { return WorkerPool::shared().activeJobs() == 0; }, 10000));
    }
};

QTEST_GUILESS_MAIN(M3uStagingPipelineTest)
#include "tst_m3u_staging_pipeline.moc"
