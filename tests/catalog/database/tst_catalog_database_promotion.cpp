// Promotion of staging rows that were appended without a key: repeated ids, rows of
// other kinds, failures part-way, and files whose staging table still has its key.
#include "catalog/core/profile_id.h"
#include "catalog/database/catalog_database.h"
#include "support/catalog_db_support.h"
#include "support/temp_dir.h"

using namespace vindrel;
using namespace vindrel::catalog;
using vindrel::test::result;

namespace {

const M3uConfig kList{QStringLiteral("Lista"), QStringLiteral("http://list.example/a.m3u"), {}};

ContentType typeNamed(const QString& name) {
    for (const ContentType type : kContentTypes)
        if (contentTypeText(type) == name)
            return type;
    qFatal("unknown type");
}

// "live 1:Uno 2:Dos": one staging write of that type with those ids and names.
void writeBatch(CatalogDatabase& database, const QString& batch) {
    QStringList words = batch.split(u' ', Qt::SkipEmptyParts);
    const ContentType type = typeNamed(words.takeFirst());
    QList<CatalogItem> items;
    for (const QString& word : words) {
        CatalogItem item;
        item.id = word.section(u':', 0, 0);
        item.name = word.section(u':', 1);
        item.category_id = QStringLiteral("c");
        items.append(item);
    }
    result(database.writeStaging(type, {{"c", "Cat"}}, items));
}

void writeBatches(CatalogDatabase& database, const QStringList& batches) {
    for (const ContentType type : kContentTypes)
        result(database.clearStaging(type));
    for (const QString& batch : batches)
        writeBatch(database, batch);
}

QStringList streamsOf(CatalogDatabase& database, const QString& type) {
    return result(database.run([type = type.toStdString()](SQLite::Database& db) {
        QStringList out;
        SQLite::Statement st(db, "SELECT id, name FROM streams WHERE content_type = ? "
                                 "ORDER BY sort_order");
        st.bind(1, type);
        while (st.executeStep())
            out << QString::fromStdString(st.getColumn(0).getString()) + u':' +
                       QString::fromStdString(st.getColumn(1).getString());
        return out;
    }));
}

// The columns of the unique indexes of a table, as "a,b" each.
QStringList uniqueKeysOf(CatalogDatabase& database, const std::string& table) {
    return result(database.run([table](SQLite::Database& db) {
        QStringList keys;
        SQLite::Statement st(db,
                             "SELECT (SELECT group_concat(name) FROM pragma_index_info(l.name)) "
                             "FROM pragma_index_list(?) AS l WHERE l.\"unique\" = 1");
        st.bind(1, table);
        while (st.executeStep())
            keys << QString::fromStdString(st.getColumn(0).getString());
        return keys;
    }));
}

void exec(CatalogDatabase& database, const std::string& sql) {
    result(database.run([sql](SQLite::Database& db) { db.exec(sql); }));
}

// The staging table as the releases before this one created it: keyed like `streams`.
const char* const kKeyedStaging =
    "CREATE TABLE streams_staging (content_type TEXT NOT NULL, id TEXT NOT NULL, name TEXT NOT "
    "NULL, name_norm TEXT NOT NULL, icon TEXT, category_id TEXT, description TEXT, rating TEXT, "
    "runtime TEXT, extension TEXT, direct_source TEXT, tvg_id TEXT, user_agent TEXT, referrer "
    "TEXT, archive_enabled INTEGER NOT NULL DEFAULT 0, archive_duration_days INTEGER, "
    "catchup_mode TEXT, catchup_source TEXT, catchup_days INTEGER, sort_order INTEGER NOT NULL "
    "DEFAULT 0, PRIMARY KEY(content_type, id))";

} // namespace

class CatalogDatabasePromotionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDir> dir_;
    std::unique_ptr<CatalogDatabase> db_;

    void openList() {
        db_ = std::make_unique<CatalogDatabase>(dir_->path());
        result(db_->open(kList, kDefaultProfileId));
    }

    // Two channels, one movie, one series with an episode.
    void importFirstCatalog() {
        writeBatches(*db_, {"live 1:Uno 2:Dos", "vod 10:Peli", "series s1:Serie"});
        result(db_->promoteStaging());
        exec(*db_, "INSERT INTO episodes(series_id, id, title, title_norm) "
                   "VALUES('s1', 'e1', 'Piloto', 'piloto')");
    }

  private slots:
    void init() {
        dir_ = std::make_unique<test::TempDir>();
        openList();
    }
    void cleanup() {
        db_.reset();
        dir_.reset();
    }

    // An id met twice keeps its last values and the position of its last occurrence,
    // within a write and across writes, whatever the promotion has to work around.
    void repeatedIdsKeepTheirLastWrite_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("batches");
        QTest::addColumn<QStringList>("live");
        QTest::addColumn<QStringList>("vod");
        struct Case {
            const char* name;
            QStringList batches;
            QStringList live;
            QStringList vod;
        };
        const QList<Case> cases{
            {"no repeats", {"live 1:A 2:B", "vod 7:M"}, {"1:A", "2:B"}, {"7:M"}},
            {"within one write", {"live 1:A 2:B 1:C"}, {"2:B", "1:C"}, {}},
            {"across writes", {"live 1:A 2:B", "live 3:D 1:C"}, {"2:B", "3:D", "1:C"}, {}},
            {"three times", {"live 1:A 1:B", "live 2:X 1:C"}, {"2:X", "1:C"}, {}},
            {"same id in two types", {"live 1:A", "vod 1:M", "live 1:B"}, {"1:B"}, {"1:M"}},
            {"every row repeated", {"live 1:A 2:B", "live 1:C 2:D"}, {"1:C", "2:D"}, {}},
        };
        // Into an empty catalog, over a previous one (the twins swap), and beside rows of
        // a kind this release does not know (rows are copied type by type).
        for (const char* before : {"empty", "previous", "other kinds"})
            for (const Case& c : cases)
                QTest::addRow("%s, %s", before, c.name)
                    << QString::fromLatin1(before) << c.batches << c.live << c.vod;
    }
    void repeatedIdsKeepTheirLastWrite() {
        QFETCH(QString, before);
        QFETCH(QStringList, batches);
        QFETCH(QStringList, live);
        QFETCH(QStringList, vod);
        if (before != "empty")
            importFirstCatalog();
        if (before == "other kinds")
            exec(*db_, "INSERT INTO streams(content_type, id, name, name_norm, sort_order) "
                       "VALUES('radio', '1', 'Radio', 'radio', 1)");

        writeBatches(*db_, batches);
        result(db_->promoteStaging());

        QCOMPARE(streamsOf(*db_, "live"), live);
        QCOMPARE(streamsOf(*db_, "vod"), vod);
        QCOMPARE(streamsOf(*db_, "series"), QStringList());
        QCOMPARE(streamsOf(*db_, "radio"),
                 before == "other kinds" ? QStringList{"1:Radio"} : QStringList());
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM streams_staging"), 0);
        QCOMPARE(uniqueKeysOf(*db_, "streams"), QStringList{"content_type,id"});
        QCOMPARE(uniqueKeysOf(*db_, "streams_staging"), QStringList());
        QCOMPARE(result(db_->loadCatalogPage({}, 0, "", ContentType::live)).total, live.size());

        // The next import appends to a staging table without key again.
        writeBatches(*db_, {"live 5:X 5:Y"});
        result(db_->promoteStaging());
        QCOMPARE(streamsOf(*db_, "live"), QStringList{"5:Y"});
        QCOMPARE(uniqueKeysOf(*db_, "streams"), QStringList{"content_type,id"});
    }

    // Staging rows of an unknown kind stay in staging (only the three types are
    // promoted) and the browsing table stays keyed.
    void stagingRowsOfOtherKindsStayThere() {
        importFirstCatalog();
        writeBatches(*db_, {"live 3:Tres 3:TresBis"});
        exec(*db_, "INSERT INTO streams_staging(content_type, id, name, name_norm) "
                   "VALUES('radio', 'r', 'Radio', 'radio')");
        result(db_->promoteStaging());
        QCOMPARE(streamsOf(*db_, "live"), QStringList{"3:TresBis"});
        QCOMPARE(streamsOf(*db_, "radio"), QStringList());
        QCOMPARE(test::textScalar(*db_, "SELECT group_concat(content_type || id) FROM "
                                        "streams_staging"),
                 "radior");
        QCOMPARE(uniqueKeysOf(*db_, "streams"), QStringList{"content_type,id"});
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                    "tbl_name = 'streams'"),
                 4);
    }

    // A promotion that fails at any step leaves the previous catalog, its indexes and
    // every staging row (repeats included) as they were; the next one goes through.
    void failedPromotionKeepsEverything_data() {
        QTest::addColumn<std::string>("trigger");
        QTest::addRow("while dropping earlier writes")
            << std::string("CREATE TRIGGER fail_here BEFORE DELETE ON streams_staging "
                           "BEGIN SELECT RAISE(ABORT, 'disk gone'); END");
        QTest::addRow("after the swap")
            << std::string("CREATE TRIGGER fail_here BEFORE DELETE ON episodes "
                           "BEGIN SELECT RAISE(ABORT, 'disk gone'); END");
    }
    void failedPromotionKeepsEverything() {
        QFETCH(std::string, trigger);
        importFirstCatalog();
        writeBatches(*db_, {"live 9:Nueve 9:NueveBis", "live 1:Uno 9:NueveTres"});
        exec(*db_, trigger);
        auto promotion = db_->promoteStaging();
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, promotion.waitForFinished());

        QCOMPARE(streamsOf(*db_, "live"), (QStringList{"1:Uno", "2:Dos"}));
        QCOMPARE(streamsOf(*db_, "vod"), QStringList{"10:Peli"});
        QCOMPARE(streamsOf(*db_, "series"), QStringList{"s1:Serie"});
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM episodes"), 1);
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM streams_staging"), 4);
        QCOMPARE(uniqueKeysOf(*db_, "streams"), QStringList{"content_type,id"});
        QCOMPARE(uniqueKeysOf(*db_, "streams_staging"), QStringList());
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                    "tbl_name = 'streams'"),
                 4);
        QCOMPARE(result(db_->loadCatalogPage({}, 0, "dos", ContentType::live)).total, 1);

        exec(*db_, "DROP TRIGGER fail_here");
        result(db_->promoteStaging());
        QCOMPARE(streamsOf(*db_, "live"), (QStringList{"1:Uno", "9:NueveTres"}));
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM episodes"), 0);
    }

    // A version-6 file made before staging lost its key: it browses as it was, its
    // first import replaces repeats at once, and from its promotion on staging appends.
    void fileWithKeyedStagingKeepsWorking() {
        writeBatches(*db_, {"live 1:Uno 2:Dos"});
        result(db_->promoteStaging());
        const QString path = *db_->filePath();
        db_.reset();
        {
            // What that release left: both twins keyed, the catalog in the original
            // table, leftovers of an abandoned import in staging.
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            SQLite::Transaction transaction(db);
            db.exec("DROP TABLE streams");
            db.exec("DROP TABLE streams_staging");
            std::string keyed = kKeyedStaging;
            db.exec(keyed);
            db.exec("ALTER TABLE streams_staging RENAME TO streams");
            db.exec(keyed);
            db.exec("INSERT INTO streams(content_type, id, name, name_norm, category_id, "
                    "sort_order) VALUES('live', 'a', 'Antes', 'antes', 'c', 1), "
                    "('live', 'b', 'Bien', 'bien', 'c', 2)");
            db.exec("CREATE INDEX idx_streams_type_category ON streams(content_type, "
                    "category_id, sort_order)");
            db.exec("CREATE INDEX idx_streams_type_name ON streams(content_type, name_norm)");
            db.exec("INSERT INTO streams_staging(content_type, id, name, name_norm) "
                    "VALUES('vod', 'old', 'Vieja', 'vieja')");
            QCOMPARE(db.execAndGet("PRAGMA user_version").getInt(), 6);
            transaction.commit();
        }
        openList();
        QCOMPARE(result(db_->loadCatalogPage({}, 0, "", ContentType::live)).total, 2);
        QCOMPARE(result(db_->loadCatalogPage(QString("c"), 0, "bi", ContentType::live)).total, 1);
        QCOMPARE(uniqueKeysOf(*db_, "streams_staging"), QStringList{"content_type,id"});

        writeBatches(*db_, {"live 1:A 2:B", "live 1:C"});
        result(db_->promoteStaging());
        QCOMPARE(streamsOf(*db_, "live"), (QStringList{"2:B", "1:C"}));
        QCOMPARE(streamsOf(*db_, "vod"), QStringList());
        QCOMPARE(uniqueKeysOf(*db_, "streams"), QStringList{"content_type,id"});
        QCOMPARE(uniqueKeysOf(*db_, "streams_staging"), QStringList());
        QCOMPARE(result(db_->loadCatalogPage(QString("c"), 0, "", ContentType::live)).total, 2);

        writeBatches(*db_, {"live 3:X 4:Y 3:Z"});
        result(db_->promoteStaging());
        QCOMPARE(streamsOf(*db_, "live"), (QStringList{"4:Y", "3:Z"}));
        QCOMPARE(uniqueKeysOf(*db_, "streams"), QStringList{"content_type,id"});
    }
};

QTEST_GUILESS_MAIN(CatalogDatabasePromotionTest)
#include "tst_catalog_database_promotion.moc"
