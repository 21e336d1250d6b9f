// Guide download (plain and gzip), window, channel filter, storing and purge into a real
// catalog file, over 127.0.0.1.
#include "catalog/database/catalog_database.h"
#include "catalog/xmltv/guide_import.h"
#include "catalog/xmltv/guide_store.h"
#include "common/translation.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/generators.h"
#include "support/catalog_db_support.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <QTest>

using namespace vindrel;
using namespace vindrel::catalog;
using vindrel::test::FixtureReply;
using vindrel::test::result;
using vindrel::test::runTask;
using vindrel::test::scalar;
using vindrel::test::textScalar;

namespace {

constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 24 * kHour;

// tvgId is what ties an item to a guide channel; the id doubles as the name because no test here
// looks at names. Items are live unless type says otherwise, which catchupDays uses to add a vod
// item.
CatalogItem liveItem(const QString& id, const QString& tvgId, OptText catchupMode = std::nullopt,
                     std::optional<int> catchupDays = std::nullopt,
                     ContentType type = ContentType::live) {
    CatalogItem item;
    item.id = id;
    item.name = id;
    item.content_type = type;
    item.tvg_id = tvgId;
    item.catchup_mode = std::move(catchupMode);
    item.catchup_days = catchupDays;
    return item;
}

// Builds a programme to be stored ahead of an import. A missing start or end stays unset. The
// default title "old" is the mark by which the queries below tell these rows from imported ones,
// whose titles read "Programa" and a number.
EpgProgram program(const QString& channel, std::optional<qint64> startSeconds,
                   std::optional<qint64> endSeconds, const QString& title = QStringLiteral("old")) {
    EpgProgram p;
    p.stream_id = channel;
    p.title = title;
    if (startSeconds)
        p.start = QDateTime::fromSecsSinceEpoch(*startSeconds, Qt::UTC);
    if (endSeconds)
        p.end = QDateTime::fromSecsSinceEpoch(*endSeconds, Qt::UTC);
    return p;
}

} // namespace

// The directory, the clock and both servers live for the whole run, while the database object is
// opened anew for each test function and data row. Guides come from provider, which generates them
// from the query in the URL; server gives the fixed replies that the failure cases need.
class GuideImportTest : public QObject {
    Q_OBJECT

    test::TempDir dir;
    test::FakeClock clock; // 2026-12-01T12:00:00Z
    test::FixtureServer server;
    fixture::FixtureProvider provider;
    std::unique_ptr<CatalogDatabase> db;
    // Seconds since the epoch, read once from the fake clock. Guide URLs and expected rows are
    // both computed from it, so they agree to the second.
    qint64 now = 0;

    // Three channels ch0..ch2, hourly programmes from `daysBack` days before now.
    QString guideUrl(const QString& path, int daysBack = 3, int days = 7,
                     const QString& extra = {}) const {
        // One programme an hour makes days * 24 programmes per channel. The defaults give 168,
        // running from now - 3 days to now + 4 days, which is wider than the default import window
        // at both ends. The text in extra is appended as it stands, so it has to begin with &.
        return QStringLiteral("%1%2?channels=3&minutes=60&programmes=%3&start=%4%5")
            .arg(QString::fromStdString(provider.baseUrl()), path)
            .arg(days * 24)
            .arg(now - daysBack * kDay)
            .arg(extra);
    }
    void setCatalog(const QList<CatalogItem>& items) {
        for (const ContentType type : kContentTypes) {
            QList<CatalogItem> ofType;
            for (const CatalogItem& item : items)
                if (item.content_type == type)
                    ofType.append(item);
            // Staging is cleared and written for types without items too, so nothing left there
            // from before can be promoted.
            result(db->clearStaging(type));
            result(db->writeStaging(type, {}, ofType));
        }
        // Promotion waits until staging holds every type.
        result(db->promoteStaging());
    }
    qint64 rows(const QString& sql) { return scalar(*db, sql.toStdString()); }
    // The channel goes into the SQL text between single quotes, so it must not contain one.
    qint64 rowsOf(const char* channel) {
        return rows(QStringLiteral("SELECT COUNT(*) FROM epg_programs WHERE stream_id = '%1'")
                        .arg(QLatin1String(channel)));
    }

  private slots:
    void initTestCase() {
        appLanguageNotifier().setValue(AppLanguage::es);
        now = clock.now().toSecsSinceEpoch();
        provider.addRoutes(fixture::addAllRoutes);
        provider.start();
    }
    void init() {
        db = std::make_unique<CatalogDatabase>(dir.path(), clock);
        // The tag of the data row is part of the provider URL, so the rows of one table open under
        // different URLs.
        result(
            db->open(M3uConfig{QStringLiteral("F"),
                               QStringLiteral("http://127.0.0.1/%1").arg(QTest::currentDataTag()),
                               {}},
                     QStringLiteral("profile")));
        // The directory is shared by all tests, so rows and the sync time that an earlier one
        // stored are removed. The row counts below, and the check that epg_synced_at is absent,
        // depend on this.
        result(db->run([](SQLite::Database& d) {
            d.exec("DELETE FROM epg_programs; DELETE FROM metadata WHERE key = 'epg_synced_at'");
        }));
        // The default catalog knows ch0 and ch1 but not ch2, so the guide's third channel has to
        // be filtered out. Neither item has catch-up, which keeps the window at one day back.
        setCatalog({liveItem(QStringLiteral("i1"), QStringLiteral("ch0")),
                    liveItem(QStringLiteral("i2"), QStringLiteral("ch1"))});
    }
    void cleanup() { db.reset(); }

    void importsTheWindowOfTheCatalogsChannels() {
        // Each seeded programme meets the window, which runs from now - 1 day to now + 2 days, in
        // a different way. Only the second survives: it begins 30 minutes before the window and
        // ends 30 minutes inside it.
        result(storeEpgPrograms(
            *db,
            {program("ch0", now - 5 * kDay, now - 5 * kDay + kHour), // before the window
             program("ch0", now - kDay - 1800, now - kDay + 1800),   // runs across its start
             program("ch0", std::nullopt, std::nullopt),             // no start
             program("ch1", now - kDay, now - kDay + 60),            // replaced by the guide's
             program("ch9", now + 3 * kDay, std::nullopt)},          // after the window
            clock));
        QList<CatalogProgress> messages;
        const GuideImportOutcome outcome = runTask(importGuide(
            *db, guideUrl("/guide.xml.gz"), [&](const CatalogProgress& p) { messages.append(p); },
            {}, clock));

        QVERIFY(outcome.imported);
        // One day back and 48 hours ahead, hourly: 72 programmes per catalog channel.
        QCOMPARE(outcome.programmes, 144);
        // The seeded ch1 programme has the same channel and start as one from the guide, so it is
        // replaced and the count is 72, not 73.
        QCOMPARE(rowsOf("ch1"), 72);
        QCOMPARE(rowsOf("ch2"), 0); // not in the catalog
        QCOMPARE(
            rows("SELECT COUNT(*) FROM epg_programs WHERE stream_id = 'ch0' AND title = 'old'"), 1);
        // start_at is stored in milliseconds, hence the factor 1000 on values kept in seconds.
        QCOMPARE(
            rows(QStringLiteral(
                "SELECT start_at FROM epg_programs WHERE stream_id = 'ch0' AND title = 'old'")),
            (now - kDay - 1800) * 1000);
        // The purge takes rows without a start as well as rows past the end: ch9 begins at now + 3
        // days, a day after the window closes.
        QCOMPARE(
            rows("SELECT COUNT(*) FROM epg_programs WHERE stream_id = 'ch9' OR start_at IS NULL"),
            0);
        QCOMPARE(
            rows(QStringLiteral("SELECT MIN(start_at) FROM epg_programs WHERE stream_id = 'ch1'")),
            (now - kDay) * 1000);
        // The window's end is exclusive. A programme starting exactly at now + 48 hours is left
        // out, so the last one starts an hour earlier.
        QCOMPARE(
            rows(QStringLiteral("SELECT MAX(start_at) FROM epg_programs WHERE stream_id = 'ch1'")),
            (now + 2 * kDay - kHour) * 1000);
        // First language's title, description kept, saved now.
        QCOMPARE(
            textScalar(
                *db, QStringLiteral(
                         "SELECT title FROM epg_programs WHERE stream_id = 'ch1' AND start_at = %1")
                         .arg((now - kDay) * 1000)
                         .toStdString()),
            QStringLiteral("Programa 48"));
        // Counts the offending rows, so 0 is a pass. The old row is excluded by its title because
        // it was seeded without a description.
        QCOMPARE(rows("SELECT COUNT(*) FROM epg_programs WHERE title <> 'old' AND (description IS "
                      "NULL OR saved_at <> " +
                      QString::number(clock.nowMs()) + ")"),
                 0);
        QCOMPARE(textScalar(*db, "SELECT value FROM metadata WHERE key = 'epg_synced_at'"),
                 settingTimeText(clock.now()));
        // A successful import reports once; a failed one sends a second message.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].message, QStringLiteral("Descargando guía de programas"));
        QCOMPARE(messages[0].fraction, std::optional<double>(0.85));
    }

    // A file upgraded from an older schema holds the guide's columns in another order (the
    // added ones last): the import keeps every value in its own column, for the rows it
    // writes and for the older rows it keeps.
    void upgradedColumnOrder() {
        result(db->run([](SQLite::Database& d) {
            d.exec("DROP TABLE epg_programs");
            d.exec("CREATE TABLE epg_programs (stream_id TEXT NOT NULL, title TEXT NOT NULL, "
                   "start_at INTEGER, end_at INTEGER, saved_at INTEGER NOT NULL, PRIMARY "
                   "KEY(stream_id, start_at))");
            // SQLite puts added columns last, so description and has_archive end up behind
            // saved_at. Copying rows by position instead of by column name would mix up the
            // values.
            d.exec("ALTER TABLE epg_programs ADD COLUMN description TEXT");
            d.exec("ALTER TABLE epg_programs ADD COLUMN has_archive INTEGER NOT NULL DEFAULT 0");
            d.exec("CREATE INDEX idx_epg_stream_time ON epg_programs(stream_id, start_at, end_at)");
        }));
        // Running across the window's start keeps this row from being purged, and its description
        // then shows whether a surviving row still has its values in the right columns.
        EpgProgram kept = program("ch0", now - kDay - 1800, now - kDay + 1800);
        kept.description = QStringLiteral("kept");
        result(storeEpgPrograms(*db, {kept}, clock));
        const GuideImportOutcome outcome =
            runTask(importGuide(*db, guideUrl("/guide.xml.gz"), {}, {}, clock));
        QVERIFY(outcome.imported);
        // 72 programmes from the guide plus the one that was kept.
        QCOMPARE(rowsOf("ch0"), 73);
        QCOMPARE(textScalar(*db, "SELECT description FROM epg_programs WHERE title = 'old'"),
                 QStringLiteral("kept"));
        // All three conditions must hold in the same row, so values landing in each other's
        // columns would lower the count. The kept row has the same saved_at, but its description
        // does not match the pattern.
        QCOMPARE(rows("SELECT COUNT(*) FROM epg_programs WHERE saved_at = " +
                      QString::number(clock.nowMs()) +
                      " AND has_archive = 0 AND description LIKE 'Episodio %'"),
                 144);
    }

    // An empty mode and -1 days stand for absent values; the test turns them into unset optionals.
    void catchupDays_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("expected");
        QTest::newRow("no catch-up") << "" << -1 << 0;
        // A mode that is on but names no number of days counts as 7.
        QTest::newRow("mode without days") << "default" << -1 << 7;
        QTest::newRow("mode with days") << "append" << 30 << 30;
        QTest::newRow("mode off") << "OFF" << -1 << 0;
        // A given number of days counts even with the mode off; without one, as in the row above,
        // off means 0.
        QTest::newRow("mode off with days") << "off" << 3 << 3;
    }
    void catchupDays() {
        QFETCH(QString, mode);
        QFETCH(int, days);
        QFETCH(int, expected);
        // The vod item's 40 days must not count. If maxCatchupDays looked beyond live items, every
        // row would give 40.
        setCatalog({liveItem(QStringLiteral("i1"), QStringLiteral("ch0"),
                             mode.isEmpty() ? OptText() : OptText(mode),
                             days < 0 ? std::nullopt : std::optional<int>(days)),
                    liveItem(QStringLiteral("m1"), QStringLiteral("ch1"), QStringLiteral("default"),
                             40, ContentType::vod)});
        QCOMPARE(result(maxCatchupDays(*db)), expected);
    }

    void windowFollowsCatchup() {
        setCatalog(
            {liveItem(QStringLiteral("i1"), QStringLiteral("ch0"), QStringLiteral("default"))});
        // The default mode reaches 7 days back, so this guide starts 10 days back and lasts 14,
        // which covers the window at both ends.
        runTask(importGuide(*db, guideUrl("/guide.xml.gz", 10, 14), {}, {}, clock));
        // 168 hours back plus 48 ahead make 216 programmes.
        QCOMPARE(rowsOf("ch0"), 7 * 24 + 48);
        QCOMPARE(result(maxCatchupDays(*db)), 7);
    }

    // Name, type header and actual compression are combined in ways that contradict each other.
    // Every row must import the same 72 programmes, so neither the name nor the header may decide
    // how the body is read.
    void bodies_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/guide.xml"
                               << "&type=text/plain"
                               << "Programa 48";
        QTest::newRow("plain, compressible type") << "/guide.xml"
                                                  << ""
                                                  << "Programa 48";
        QTest::newRow("gzip by name") << "/guide.xml.gz"
                                      << ""
                                      << "Programa 48";
        QTest::newRow("gzip under an xml name") << "/guide.xml"
                                                << "&gzip=1&type=text/plain"
                                                << "Programa 48";
        QTest::newRow("gzip type header") << "/guide.xml"
                                          << "&gzip=1&type=application/x-gzip"
                                          << "Programa 48";
        QTest::newRow("plain under a gz name") << "/guide.xml.gz"
                                               << "&gzip=0"
                                               << "Programa 48";
        // -300 minutes is five hours. The offset changes how the times are written but not the
        // instants, so the same programme is still found at now - 1 day.
        QTest::newRow("offset minus five hours") << "/guide.xml.gz"
                                                 << "&offset=-300"
                                                 << "Programa 48";
        QTest::newRow("HTML entity") << "/guide.xml.gz"
                                     << "&entities=1" << QString::fromUtf8("Programa\u00a048");
    }
    void bodies() {
        QFETCH(QString, path);
        QFETCH(QString, extra);
        QFETCH(QString, title);
        const GuideImportOutcome outcome =
            runTask(importGuide(*db, guideUrl(path, 3, 7, extra), {}, {}, clock));
        QVERIFY(outcome.imported);
        QCOMPARE(rowsOf("ch0"), 72);
        // Programmes are numbered from 0 and start 3 days back, while the window starts 1 day
        // back. The 48 hourly ones in between are skipped, so the first one stored has number 48.
        QCOMPARE(
            textScalar(
                *db, QStringLiteral(
                         "SELECT title FROM epg_programs WHERE stream_id = 'ch0' AND start_at = %1")
                         .arg((now - kDay) * 1000)
                         .toStdString()),
            title);
    }

    void failuresKeepOlderRows_data() {
        // The prefix names the server a path belongs to: "fixture:" for the fixed replies,
        // "provider:" for generated guides, with | between the path and the extra query text. An
        // address without either prefix is used as written.
        QTest::addColumn<QString>("url");
        QTest::newRow("not found") << "fixture:/missing.xml";
        QTest::newRow("not a guide") << "fixture:/page.html";
        QTest::newRow("gzip guide cut short") << "provider:/guide.xml.gz|&truncate=5000";
        QTest::newRow("plain guide cut short")
            << "provider:/guide.xml|&type=text/plain&truncate=30000";
        QTest::newRow("connection dropped") << "fixture:/dropped.xml";
        QTest::newRow("invalid address") << "ftp://127.0.0.1/guide.xml";
    }
    // A guide is stored whole or not at all: one that fails part-way, after programmes of
    // it were read, leaves the stored rows as they were.
    void failuresKeepOlderRows() {
        QFETCH(QString, url);
        server.on(QStringLiteral("/missing.xml"), FixtureReply::text("no", 404));
        // The p element is never closed, so this page is not well-formed XML.
        server.on(QStringLiteral("/page.html"),
                  FixtureReply::text("<html><body>&nbsp;<p></body></html>"));
        // The same layout as guideUrl's defaults: 3 channels with 168 hourly programmes each,
        // starting 3 days back.
        fixture::GuideOptions options;
        options.channels = 3;
        options.programmeMinutes = 60;
        options.programmesPerChannel = 7 * 24;
        options.startEpochSeconds = now - 3 * kDay;
        FixtureReply dropped = FixtureReply::text(
            QByteArray::fromStdString(fixture::generateAll(*fixture::guideGenerator(options))));
        // Goes out in 16 KiB pieces with short pauses, and the connection closes after half the
        // body, so the failure comes in the middle of the guide.
        dropped.chunkSize = 16 * 1024;
        dropped.chunkDelay = std::chrono::milliseconds(2);
        dropped.closeAfter = dropped.body.size() / 2;
        server.on(QStringLiteral("/dropped.xml"), dropped);
        // The prefixes are 8 and 9 characters long, and mid cuts them off. The section calls then
        // split the provider form: "/guide.xml.gz|&truncate=5000" becomes the path "/guide.xml.gz"
        // and the extra text "&truncate=5000".
        if (url.startsWith(u"fixture:"))
            url = server.baseUrl() + url.mid(8);
        else if (url.startsWith(u"provider:"))
            url = guideUrl(url.mid(9).section(u'|', 0, 0), 3, 7, url.section(u'|', 1));
        // An old row far outside the window: only a successful import purges it.
        result(
            storeEpgPrograms(*db, {program("ch0", now - 9 * kDay, now - 9 * kDay + kHour)}, clock));

        QList<CatalogProgress> messages;
        const GuideImportOutcome outcome = runTask(importGuide(
            *db, url, [&](const CatalogProgress& p) { messages.append(p); }, {}, clock));
        // A guide that cannot be fetched or read is reported in the outcome and not thrown, so the
        // caller can go on without it.
        QVERIFY(!outcome.imported);
        QCOMPARE(rows("SELECT COUNT(*) FROM epg_programs WHERE title = 'old'"), 1);
        const qint64 stored = rows("SELECT COUNT(*) FROM epg_programs WHERE title <> 'old'");
        QCOMPARE(stored, qint64(0));
        QCOMPARE(outcome.programmes, qint64(0));
        QVERIFY(!outcome.failure.isEmpty());
        // The time is written after a failure too, so it records the last attempt and not the last
        // success.
        QCOMPARE(textScalar(*db, "SELECT value FROM metadata WHERE key = 'epg_synced_at'"),
                 settingTimeText(clock.now()));
        // The first message is the download text that each import starts with; the second
        // announces the failure and moves the progress on to 0.9.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[1].message, QStringLiteral("Guía no disponible; continuando sin EPG"));
        QCOMPARE(messages[1].fraction, std::optional<double>(0.9));
    }

    void providerChangeEndsTheImport() {
        int checks = 0;
        // The first call passes and the second throws, so the import is already under way when the
        // provider changes.
        auto check = [&checks] {
            if (++checks > 1)
                throw UserFacingError(translate(QStringLiteral("Se ha cambiado de proveedor.")));
        };
        try {
            // Unlike a failed download, an exception from the check leaves importGuide, and there
            // is no outcome to look at.
            runTask(importGuide(*db, guideUrl("/guide.xml.gz"), {}, check, clock));
            QFAIL("no failure");
        } catch (const UserFacingError& e) {
            QCOMPARE(e.message(), QStringLiteral("Se ha cambiado de proveedor."));
        }
        // A broken-off import leaves no sync time behind, whereas a failed download does.
        QCOMPARE(rows("SELECT COUNT(*) FROM metadata WHERE key = 'epg_synced_at'"), 0);
        // The table need not be empty: up to one slice of programmes may have been stored before
        // the check threw.
        QVERIFY(rows("SELECT COUNT(*) FROM epg_programs") <= kGuideSliceProgrammes);
    }

    void backgroundFetchReturnsTheWindow() {
        const GuideWindow window = GuideWindow::around(clock.now(), 1);
        const QList<EpgProgram> programs =
            result(fetchGuideInBackground(guideUrl("/guide.xml.gz"), window.start(), window.end()));
        // No catalog is consulted here, so ch2 is returned as well: 3 channels times 72 hours make
        // 216.
        QCOMPARE(programs.size(), 3 * 72);
        QCOMPARE(programs.first().stream_id, QStringLiteral("ch0"));
        QCOMPARE(programs.last().stream_id, QStringLiteral("ch2"));
        for (const EpgProgram& p : programs)
            QVERIFY(inGuideWindow(p, window));
        // The list begins with ch0's block of 72, and only that block is checked for rising start
        // times.
        QVERIFY(std::is_sorted(
            programs.begin(), programs.begin() + 72,
            [](const EpgProgram& a, const EpgProgram& b) { return *a.start < *b.start; }));
    }
};

QTEST_GUILESS_MAIN(GuideImportTest)
#include "tst_guide_import.moc"
