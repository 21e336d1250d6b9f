/*
 * Checks how an import reaches the visible catalog: batches of categories and entries go into
 * staging tables, and a single promotion then swaps them in for what was there. The tests write
 * batches, promote, and compare the resulting tables by plain SQL, including after failures forced
 * with SQLite triggers. Database calls give back asynchronous results, so they are passed through
 * result() to get the value before the next step, or waited on directly where an exception is
 * expected. Name folding, stored settings and the age limit of a catalog are covered as well.
 */
#include "catalog/core/profile_id.h"
#include "catalog/database/catalog_database.h"
#include "support/catalog_db_support.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

using namespace vindrel;
using namespace vindrel::catalog;
using vindrel::test::result;

namespace {

const M3uConfig kList{QStringLiteral("Lista"), QStringLiteral("http://list.example/a.m3u"), {}};

// Fields not set here keep the defaults of CatalogItem, so a test that needs more of them fills
// them in on the returned copy.
CatalogItem entry(const QString& id, const QString& name, const OptText& category = {}) {
    CatalogItem item;
    item.id = id;
    item.name = name;
    item.category_id = category;
    return item;
}

// "id:name" of each row of a two-column query, in order.
QStringList pairs(CatalogDatabase& database, const std::string& sql) {
    // The query is captured by value, so the lambda owns its text wherever and whenever run()
    // executes it.
    return result(database.run([sql](SQLite::Database& db) {
        QStringList out;
        SQLite::Statement st(db, sql);
        while (st.executeStep())
            out << QString::fromStdString(st.getColumn(0).getString()) + ':' +
                       QString::fromStdString(st.getColumn(1).getString());
        return out;
    }));
}

// Rows come back by sort_order, so comparing the list checks positions as well as content. The
// type is pasted into the SQL unescaped, so pass only plain literals without quotes.
QStringList streamsOf(CatalogDatabase& database, const char* type) {
    return pairs(database, std::string("SELECT id, name FROM streams WHERE content_type = '") +
                               type + "' ORDER BY sort_order");
}

} // namespace

// Each test starts from an empty database of its own, so tests can run in any order and may leave
// triggers or odd rows behind.
class CatalogDatabaseStagingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDir> dir_;
    // Declared before db_ because the database goes on reading this clock after construction:
    // catalogFreshness moves it and expects the answers to change. Members are destroyed in
    // reverse order, so the database goes first.
    std::unique_ptr<test::FakeClock> clock_;
    std::unique_ptr<CatalogDatabase> db_;

    // A catalog of two channels, one movie and one series with episodes.
    void importFirstCatalog() {
        // Mirrors a full import: clear the staging of each type, write the batches, then promote
        // once for all types together.
        for (auto type : kContentTypes)
            result(db_->clearStaging(type));
        result(db_->writeStaging(ContentType::live, {{"n", "Noticias"}},
                                 {entry("1", "Uno", "n"), entry("2", "Dos")}));
        result(db_->writeStaging(ContentType::vod, {}, {entry("10", "Película")}));
        result(
            db_->writeStaging(ContentType::series, {{"d", "Drama"}}, {entry("s1", "Serie", "d")}));
        result(db_->promoteStaging());
        // Episodes, favorites and progress are not part of a staged batch, so they are inserted
        // directly. The two inserts without a column list must match the table layout exactly;
        // adding a column to either table breaks them.
        result(db_->run([](SQLite::Database& db) {
            db.exec("INSERT INTO episodes(series_id, id, title, title_norm) VALUES('s1', 'e1', "
                    "'Piloto', 'piloto')");
            db.exec("INSERT INTO favorites VALUES('series', 's1', 'Serie', NULL, 'd')");
            db.exec("INSERT INTO playback_progress VALUES('series', 's1', 'e1', 40000, 90000, 1)");
        }));
    }

  private slots:
    // Qt Test calls this before each test function, and again for each data row of nameFolding.
    void init() {
        dir_ = std::make_unique<test::TempDir>();
        clock_ = std::make_unique<test::FakeClock>();
        db_ = std::make_unique<CatalogDatabase>(dir_->path(), *clock_);
        result(db_->open(kList, kDefaultProfileId));
    }
    // The reverse of init(): the database is released while its clock and its folder still exist.
    void cleanup() {
        db_.reset();
        clock_.reset();
        dir_.reset();
    }

    void nameFolding_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folded");
        QTest::newRow("blanks and capitals") << QString::fromUtf8("  ÑANDÚ Çà ") << "nandu ca";
        QTest::newRow("every vowel")
            << QString::fromUtf8("áàäâãå éèëê íìïî óòöôõ úùüû") << "aaaaaa eeee iiii ooooo uuuu";
        QTest::newRow("other letters stay")
            << QString::fromUtf8("ý ø ß") << QString::fromUtf8("ý ø ß");
        // A capital E followed by the combining accent U+0301: the letter is lowered but the
        // accent remains, so folding covers precomposed letters only.
        QTest::newRow("decomposed accent stays")
            << QString::fromUtf8("E\xCC\x81") << QString::fromUtf8("e\xCC\x81");
        // A no-break space in front and an ideographic space behind are both trimmed. The literal
        // is split because a hex escape takes in all hex digits that follow, and the C of "Cine"
        // would be read as one.
        QTest::newRow("unicode blanks") << QString::fromUtf8("\xC2\xA0"
                                                             "Cine\xE3\x80\x80")
                                        << "cine";
    }
    void nameFolding() {
        QFETCH(QString, name);
        QFETCH(QString, folded);
        QCOMPARE(normalizeName(name), folded);
    }

    void stagingStaysHiddenUntilPromotion() {
        QVERIFY(!result(db_->hasCatalog()));
        CatalogItem full = entry("7", QString::fromUtf8(" Ópera "), "c");
        full.icon = "http://i/7.png";
        full.tvg_id = "opera.tv";
        full.referrer = "http://ref/";
        full.archive_enabled = true;
        full.archive_duration_days = 3;
        full.catchup_days = 2;
        result(db_->writeStaging(ContentType::live, {{"c", "Cultura"}}, {full}));
        // Staged rows alone do not count as a catalog; only the promotion makes them visible.
        QVERIFY(!result(db_->hasCatalog()));
        result(db_->promoteStaging());
        QVERIFY(result(db_->hasCatalog()));
        QCOMPARE(test::textScalar(*db_, "SELECT name_norm FROM streams WHERE id = '7'"), "opera");
        // 1 for the archive flag, 3 archive days and 2 catch-up days add up to 6.
        QCOMPARE(
            test::scalar(
                *db_, "SELECT archive_enabled + archive_duration_days + catchup_days FROM streams"),
            6);
        QCOMPARE(test::textScalar(*db_, "SELECT referrer || tvg_id || icon FROM streams"),
                 "http://ref/opera.tvhttp://i/7.png");
        // Optional texts that were never set are stored as NULL, not as empty strings.
        QCOMPARE(
            test::scalar(
                *db_,
                "SELECT COUNT(*) FROM streams WHERE description IS NULL AND user_agent IS NULL"),
            1);
        // A successful promotion leaves both staging tables empty, ready for the next import.
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM streams_staging") +
                     test::scalar(*db_, "SELECT COUNT(*) FROM categories_staging"),
                 0);
    }

    // Positions continue across batches, and writing an id again replaces the row and moves it to
    // the end. Entry 1 starts first, but its second write comes after 2 and 3, which gives 2, 3,
    // 1; category a moves behind b in the same way.
    void lastWriteWinsWithItsPosition() {
        result(db_->writeStaging(ContentType::live, {{"a", "A1"}, {"b", "B"}},
                                 {entry("1", "Uno"), entry("2", "Dos")}));
        result(db_->writeStaging(ContentType::live, {{"a", "A2"}},
                                 {entry("3", "Tres"), entry("1", "Uno bis")}));
        result(db_->promoteStaging());
        QCOMPARE(pairs(*db_, "SELECT id, name FROM categories ORDER BY sort_order"),
                 (QStringList{"b:B", "a:A2"}));
        QCOMPARE(streamsOf(*db_, "live"), (QStringList{"2:Dos", "3:Tres", "1:Uno bis"}));
    }

    void staleStagingIsClearedPerType() {
        result(db_->writeStaging(ContentType::live, {}, {entry("old", "Viejo")}));
        result(db_->writeStaging(ContentType::vod, {}, {entry("m", "Movie")}));
        // Batches add to what is already staged, so without this call "old" would be promoted next
        // to "new". The staged movie must survive, as only the live type is cleared.
        result(db_->clearStaging(ContentType::live));
        result(db_->writeStaging(ContentType::live, {}, {entry("new", "Nuevo")}));
        result(db_->promoteStaging());
        QCOMPARE(streamsOf(*db_, "live"), QStringList{"new:Nuevo"});
        QCOMPARE(streamsOf(*db_, "vod"), QStringList{"m:Movie"});
    }

    void importWithoutSeriesEmptiesThem() {
        importFirstCatalog();
        // Only live entries are staged, without categories. Promotion replaces the whole catalog,
        // so types with nothing staged end up empty, and the episode goes with its series.
        result(db_->writeStaging(ContentType::live, {}, {entry("1", "Uno")}));
        result(db_->promoteStaging());
        QCOMPARE(streamsOf(*db_, "live"), QStringList{"1:Uno"});
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM streams WHERE content_type <> 'live'"),
                 0);
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM categories"), 0);
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM episodes"), 0);
        // Favorites and progress outlive their entries.
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM favorites"), 1);
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM playback_progress"), 1);
    }

    void episodesOfRemainingSeriesStay() {
        importFirstCatalog();
        // The series is staged again under the same id, which is enough to keep its episode even
        // though its category is gone.
        result(db_->writeStaging(ContentType::series, {}, {entry("s1", "Serie")}));
        result(db_->promoteStaging());
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM episodes"), 1);
    }

    void failedPromotionKeepsPreviousCatalog() {
        importFirstCatalog();
        result(db_->writeStaging(ContentType::live, {}, {entry("9", "Nueve")}));
        result(db_->writeStaging(ContentType::vod, {}, {entry("11", "Otra")}));
        result(db_->writeStaging(ContentType::series, {}, {entry("s2", "Otra serie")}));
        // The last step (dropping the episodes of vanished series) fails: everything
        // before it must be undone.
        result(db_->run([](SQLite::Database& db) {
            // The trigger fires per deleted row, so it needs an episode that has to go: staging s2
            // without s1 makes e1 that row.
            db.exec("CREATE TRIGGER fail_cleanup BEFORE DELETE ON episodes "
                    "BEGIN SELECT RAISE(ABORT, 'disk gone'); END");
        }));
        auto promotion = db_->promoteStaging();
        // The exception thrown inside the database work is carried by the future and rethrown here
        // by the wait.
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, promotion.waitForFinished());
        QCOMPARE(streamsOf(*db_, "live"), (QStringList{"1:Uno", "2:Dos"}));
        QCOMPARE(streamsOf(*db_, "vod"), QStringList{QString::fromUtf8("10:Película")});
        QCOMPARE(streamsOf(*db_, "series"), QStringList{"s1:Serie"});
        QCOMPARE(pairs(*db_, "SELECT content_type, id FROM categories ORDER BY sort_order"),
                 (QStringList{"live:n", "series:d"}));
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM episodes"), 1);
        // The three staged rows survive the rollback, so the promotion can be tried again without
        // a new import.
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM streams_staging"), 3);

        // Search and the indexes on streams must be back in place too, not just the rows.
        QCOMPARE(result(db_->loadCatalogPage({}, 0, "dos", ContentType::live)).total, 1);
        QCOMPARE(
            test::scalar(
                *db_,
                "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'streams'"),
            4);
        // With the trigger gone, the same staged rows are promoted; now s1 vanishes and takes its
        // episode along.
        result(db_->run([](SQLite::Database& db) { db.exec("DROP TRIGGER fail_cleanup"); }));
        result(db_->promoteStaging());
        QCOMPARE(streamsOf(*db_, "series"), QStringList{"s2:Otra serie"});
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM episodes"), 0);
    }

    // Rows of a kind this release does not know are left where they are.
    void rowsOfOtherKindsStay() {
        importFirstCatalog();
        result(db_->run([](SQLite::Database& db) {
            db.exec("INSERT INTO streams(content_type, id, name, name_norm, sort_order) "
                    "VALUES('radio', 'r', 'Radio', 'radio', 1)");
        }));
        // Entry 1 exists in the old catalog but takes its new place behind 9. The total of 3 below
        // is these two plus the radio row, since the movie and the series were not staged again.
        result(db_->writeStaging(ContentType::live, {}, {entry("9", "Nueve"), entry("1", "Uno")}));
        result(db_->promoteStaging());
        QCOMPARE(streamsOf(*db_, "live"), (QStringList{"9:Nueve", "1:Uno"}));
        QCOMPARE(streamsOf(*db_, "radio"), QStringList{"r:Radio"});
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM streams"), 3);
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM streams_staging"), 0);
        QCOMPARE(result(db_->loadCatalogPage({}, 0, "", ContentType::live)).total, 2);
    }

    void failedBatchWritesNothing() {
        result(db_->run([](SQLite::Database& db) {
            db.exec("CREATE TRIGGER fail_bad BEFORE INSERT ON streams_staging WHEN NEW.id = 'bad' "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        }));
        // The category and entry 1 are valid, yet they must not remain once "bad" is refused: a
        // batch is written whole or not at all.
        auto batch =
            db_->writeStaging(ContentType::vod, {{"c", "C"}}, {entry("1", "A"), entry("bad", "B")});
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, batch.waitForFinished());
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM streams_staging") +
                     test::scalar(*db_, "SELECT COUNT(*) FROM categories_staging"),
                 0);
        // The reused statements still work after the failure.
        result(db_->writeStaging(ContentType::vod, {{"c", "C"}}, {entry("1", "A")}));
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM streams_staging"), 1);
    }

    void settings() {
        // A missing key reads as nullopt, which differs from a stored empty text: writing no EPG
        // address below leaves the key present with "".
        QCOMPARE(result(db_->readSetting("missing")), std::nullopt);
        result(db_->writeSetting("k", "v1"));
        result(db_->writeSetting("k", "v2"));
        QCOMPARE(result(db_->readSetting("k")), std::optional<QString>("v2"));
        result(db_->writeEpgUrl(std::nullopt));
        QCOMPARE(result(db_->readSetting(kEpgUrlKey)), std::optional<QString>(""));
        result(db_->writeEpgUrl(QString("http://g/x.xml")));
        QCOMPARE(result(db_->readSetting(kEpgUrlKey)), std::optional<QString>("http://g/x.xml"));
        QCOMPARE(result(db_->readPlaybackUserAgent()), std::nullopt);
        result(db_->writeSetting(kPlaybackUserAgentKey, "VLC"));
        QCOMPARE(result(db_->readPlaybackUserAgent()), std::optional<QString>("VLC"));
    }

    void catalogFreshness() {
        QVERIFY(!result(db_->isCatalogFresh()));
        clock_->setNow(QDateTime::fromString("2026-12-01T12:00:00.250Z", Qt::ISODateWithMs));
        result(db_->markCatalogComplete());
        const auto stored = result(db_->readSetting(kCatalogCompleteAtKey));
        // The time is stored as local time with milliseconds and without a zone suffix.
        QCOMPARE(*stored, clock_->now().toLocalTime().toString("yyyy-MM-ddTHH:mm:ss.zzz"));
        QVERIFY(result(db_->isCatalogFresh()));
        // The limit is 72 hours, or 259,200,000 ms. One millisecond less is still fresh; reaching
        // it exactly is not.
        clock_->advance(72LL * 3600 * 1000 - 1);
        QVERIFY(result(db_->isCatalogFresh()));
        clock_->advance(1);
        QVERIFY(!result(db_->isCatalogFresh()));
        // Clock moved back: the stored time lies in the future.
        clock_->advance(-100LL * 3600 * 1000);
        // The clock now stands 28 hours before the stored time (72 forward, 100 back), and that
        // counts as fresh.
        QVERIFY(result(db_->isCatalogFresh()));
        result(db_->clearCatalogComplete());
        QVERIFY(!result(db_->isCatalogFresh()));
        // Text that cannot be read as a time counts as not fresh rather than raising an error.
        result(db_->writeSetting(kCatalogCompleteAtKey, "yesterday"));
        QVERIFY(!result(db_->isCatalogFresh()));
        // Qt::ISODate leaves out the milliseconds, so the shorter form must be readable as well.
        result(db_->writeSetting(kCatalogCompleteAtKey, clock_->now().toString(Qt::ISODate)));
        QVERIFY(result(db_->isCatalogFresh()));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(CatalogDatabaseStagingTest)
#include "tst_catalog_database_staging.moc"
