// The connection settings of bulk imports: in force while the writes run, restored
// after, and staging writes that work across repeated imports on one connection.
#include "catalog/core/profile_id.h"
#include "catalog/database/bulk_write_settings.h"
#include "catalog/database/catalog_database.h"
#include "support/catalog_db_support.h"
#include "support/temp_dir.h"

using namespace vindrel;
using namespace vindrel::catalog;
using vindrel::test::result;
using vindrel::test::scalar;

namespace {

// Serves here to name the database file; the rows come from the test itself.
const M3uConfig kList{QStringLiteral("Lista"), QStringLiteral("http://list.example/a.m3u"), {}};

// The defaulted comparison covers all five values, so one check after the import notices any
// setting that was not restored.
struct Pragmas {
    qint64 cacheSize = 0;
    qint64 tempStore = 0;
    qint64 mmapSize = 0;
    qint64 threads = 0;
    qint64 autocheckpoint = 0;
    bool operator==(const Pragmas&) const = default;
};

// SQLite keeps settings such as cache_size per connection, so they are read through the database
// under test and not through a second connection.
Pragmas pragmasOf(CatalogDatabase& database) {
    return Pragmas{scalar(database, "PRAGMA cache_size"), scalar(database, "PRAGMA temp_store"),
                   scalar(database, "PRAGMA mmap_size"), scalar(database, "PRAGMA threads"),
                   scalar(database, "PRAGMA wal_autocheckpoint")};
}

} // namespace

class BulkWriteSettingsTest : public QObject {
    Q_OBJECT

  private slots:
    void inForceWhileWritingThenRestored_data() {
        QTest::addColumn<int>("cacheKiB");
        QTest::addColumn<bool>("onFiles");
        QTest::addColumn<qint64>("tempStoreWhileWriting"); // 0 default, 1 files, 2 memory
        QTest::newRow("playlist") << kPlaylistBulkCacheKiB << true << qint64(1);
        // The guide import leaves temp_store alone, so the expected 2 is the value the database
        // already has once it is open.
        QTest::newRow("guide") << kGuideBulkCacheKiB << false << qint64(2);
    }
    void inForceWhileWritingThenRestored() {
        QFETCH(int, cacheKiB);
        QFETCH(bool, onFiles);
        const BulkTempStorage temp = onFiles ? BulkTempStorage::files : BulkTempStorage::unchanged;
        QFETCH(qint64, tempStoreWhileWriting);
        test::TempDir dir;
        CatalogDatabase database(dir.path());
        result(database.open(kList, kDefaultProfileId));
        const Pragmas before = pragmasOf(database);

        // Twice on one connection: the second import finds the settings of the first
        // undone and writes again through the same statements.
        for (const QString& id : {QStringLiteral("first"), QStringLiteral("second")}) {
            // The returned value is what endBulkWrites() needs to restore the connection, so it
            // must be kept until then.
            const BulkWriteSettings previous = result(beginBulkWrites(database, cacheKiB, temp));
            const Pragmas during = pragmasOf(database);
            // SQLite reads a negative cache_size as a size in KiB and a positive one as a number
            // of pages.
            QCOMPARE(during.cacheSize, -qint64(cacheKiB));
            QCOMPARE(during.tempStore, tempStoreWhileWriting);
            QCOMPARE(during.mmapSize, 0);
            // Zero switches automatic WAL checkpoints off.
            QCOMPARE(during.autocheckpoint, 0);

            for (const ContentType type : kContentTypes)
                result(database.clearStaging(type));
            CatalogItem item;
            item.id = id;
            item.name = id;
            // The same item goes in twice on purpose: staging accepts the duplicate and promotion
            // leaves one row.
            result(database.writeStaging(ContentType::vod, {}, {item, item}));
            result(database.promoteStaging());
            QCOMPARE(pragmasOf(database).cacheSize, -qint64(cacheKiB));

            result(endBulkWrites(database, previous));
            QVERIFY(pragmasOf(database) == before);
            // A leftover from the first round would give two ids here instead of "second" alone.
            QCOMPARE(test::textScalar(database, "SELECT group_concat(id) FROM streams"), id);
        }
    }
};

QTEST_GUILESS_MAIN(BulkWriteSettingsTest)
#include "tst_bulk_write_settings.moc"
