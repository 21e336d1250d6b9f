// Staging twins, their promotion into the browsing tables, provider settings.
#include "catalog/core/catalog_limits.h"
#include "catalog/core/catalog_logging.h"
#include "catalog/core/import_timings.h"
#include "catalog/database/catalog_database.h"
#include "catalog/database/catalog_database_rows.h"
#include "catalog/database/catalog_database_schema.h"
#include "catalog/database/staging_rows.h"
#include "catalog/database/staging_rows_table.h"
#include "catalog/database/streams_columns.h"
#include "common/dropped_failure.h"
#include "common/errors.h"
#include "common/text.h"

#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

namespace vindrel::catalog {

namespace {

const std::string kInsertStagingCategory =
    "INSERT OR REPLACE INTO categories_staging(content_type, id, name) VALUES(?, ?, ?)";
// Set-based, one statement per table and type; sort order is the staging rowid, so
// entries keep the order the import wrote them in. Entries go in key order, which
// keeps the key index append-only. (Entries are copied only while the tables hold
// rows of unknown kinds; otherwise the twins swap.)
const std::string kPromoteCategories =
    "INSERT INTO categories(content_type, id, name, sort_order) "
    "SELECT content_type, id, name, rowid FROM categories_staging "
    "WHERE content_type = ?";
const std::string kPromoteStreams =
    "INSERT INTO streams(" + streamsStagedColumns() + ", sort_order) SELECT " +
    streamsStagedColumns() + ", rowid FROM streams_staging WHERE content_type = ? ORDER BY id";

void execForType(CatalogConnection& connection, const std::string& sql, const std::string& type) {
    auto st = connection.statement(sql);
    st->bind(1, type);
    st->exec();
}

// Category inserts as bare SQLite statements: SQLiteCpp has no sized no-copy bind for
// texts.
class RawStatement {
  public:
    RawStatement(SQLite::Database& db, const std::string& sql) : db_(db.getHandle()) {
        check(sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                 &statement_, nullptr));
    }
    ~RawStatement() { sqlite3_finalize(statement_); }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    void bindText(int index, std::string_view text) {
        check(sqlite3_bind_text(statement_, index, text.data(), int(text.size()), SQLITE_STATIC));
    }
    void bindText(int index, const StagingRows& rows, const StagingRows::Span& span) {
        if (span.length < 0)
            check(sqlite3_bind_null(statement_, index));
        else
            bindText(index, rows.text(span));
    }
    void run() {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_DONE) {
            sqlite3_reset(statement_);
            return;
        }
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_reset(statement_);
        throw SQLite::Exception(message, rc);
    }

  private:
    void check(int rc) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw SQLite::Exception(sqlite3_errmsg(db_), rc);
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// A batch reaches the staging table through one INSERT ... SELECT over the rows in
// memory (temp.incoming_rows): stepping one insert per row costs about twice as much.
// The staging table has no key while rows arrive (every row is an append, not a seek
// in a key index at a random place); promotion applies insert-or-replace in the order
// of writing. A keyed staging table (files of earlier releases, until their first
// promotion) replaces at once.
const std::string kMoveIncoming = "INSERT OR REPLACE INTO streams_staging(rowid, " +
                                  streamsStagedColumns() + ", sort_order) SELECT ?1 + rowid, " +
                                  streamsStagedColumns() +
                                  ", ?1 + rowid FROM temp.incoming_rows ORDER BY rowid";

// The rows added to what the import has staged; past the bounds on a whole import (a few
// megabytes of gzip can stand for gigabytes of texts) the write is refused before it
// reaches the file, and nothing is promoted, so the previous catalog stays.
void countStagedVolume(CatalogConnection& connection, const StagingRows& rows) {
    const CatalogLimits limits = catalogLimits();
    CatalogConnection::StagedVolume volume = connection.staged;
    for (const auto& category : rows.categories())
        if (++volume.categories[std::size_t(category.type)] > limits.categoriesPerList)
            throw UserFacingError(tooManyCategoriesText());
    qint64 total = 0;
    for (const auto& item : rows.items()) {
        if (item.oversized) {
            ++volume.skippedEntries[std::size_t(item.type)];
            continue;
        }
        ++volume.entries[std::size_t(item.type)];
        for (const StagingRows::Span& span : item.texts)
            if (span.length > 0)
                volume.textBytes[std::size_t(item.type)] += span.length;
    }
    for (const auto& category : rows.categories())
        volume.textBytes[std::size_t(category.type)] +=
            std::max<qint64>(0, category.id.length) + std::max<qint64>(0, category.name.length);
    for (const qint64 bytes : volume.textBytes)
        total += bytes;
    if (total > limits.catalogTextBytes)
        throw UserFacingError(catalogTooLargeText());
    connection.staged = volume;
}

// Entries left out for their size are counted in the log; when they are all the import
// brought, it is refused (an empty catalog in place of the previous one helps nobody).
void reportSkippedEntries(const CatalogConnection::StagedVolume& volume) {
    qint64 skipped = 0;
    qint64 entries = 0;
    for (std::size_t i = 0; i < volume.entries.size(); ++i) {
        skipped += volume.skippedEntries[i];
        entries += volume.entries[i];
    }
    if (skipped == 0)
        return;
    if (entries == 0)
        throw UserFacingError(entryTooLargeText());
    qCWarning(lcCatalog) << skipped << "entries past the size bounds of one entry were skipped";
}

// One transaction: the categories first, then the entries, each entry after the
// largest rowid so far so that its position follows the order of writing.
void insertStagingRows(CatalogConnection& connection, const StagingRows& rows) {
    const StageTimer timer(ImportStage::inserts);
    countStagedVolume(connection, rows);
    SQLite::Database& db = connection.requireDatabase();
    SQLite::Transaction transaction(db);
    if (!rows.categories().empty()) {
        RawStatement st(db, kInsertStagingCategory);
        for (const auto& category : rows.categories()) {
            st.bindText(1, storedTypeText(category.type));
            st.bindText(2, rows, category.id);
            st.bindText(3, rows, category.name);
            st.run();
        }
    }
    if (!rows.items().empty()) {
        ensureIncomingRowsTable(db);
        qint64 last = 0;
        {
            auto st = connection.statement("SELECT COALESCE(MAX(rowid), 0) FROM streams_staging");
            st->executeStep();
            last = st->getColumn(0).getInt64();
        }
        {
            const IncomingRowsScope incoming(rows);
            auto st = connection.statement(kMoveIncoming);
            st->bind(1, int64_t(last));
            st->exec();
        }
    }
    transaction.commit();
}

// Rows whose content type is none of the three are left alone by the per-type steps.
bool hasRowsOfOtherTypes(CatalogConnection& connection, const char* table) {
    // Ranges around the three texts, so the key index answers with a few seeks.
    auto st = connection.statement(
        std::string("SELECT 1 FROM ") + table +
        " WHERE content_type < 'live' OR (content_type > 'live' AND content_type < "
        "'series') OR (content_type > 'series' AND content_type < 'vod') OR "
        "content_type > 'vod' LIMIT 1");
    return st->executeStep();
}

// For the length of the index builds, the smallest page cache: its size is also how much
// of a sort stays in memory before a sorted run goes to a temporary file (when temporary
// storage is on files; SQLite's floor is 250 pages), and runs that fit the processor
// caches sort faster, on the sorter's helper threads, than one list of every row. The
// builds only append to the new indexes.
class SorterBudget {
  public:
    explicit SorterBudget(SQLite::Database& db)
        : db_(db), previous_(db.execAndGet("PRAGMA cache_size").getInt()) {
        db_.exec("PRAGMA cache_size = -" + std::to_string(kSorterBudgetKiB));
    }
    ~SorterBudget() {
        try {
            db_.exec("PRAGMA cache_size = " + std::to_string(previous_));
        } catch (...) {
            logDroppedFailure(lcCatalog(), "restoring the page cache after index builds");
        }
    }
    SorterBudget(const SorterBudget&) = delete;
    SorterBudget& operator=(const SorterBudget&) = delete;

  private:
    static constexpr int kSorterBudgetKiB = 4096;
    SQLite::Database& db_;
    int previous_;
};

// A table with a unique index (the twins are only ever keyed by content_type and id).
bool hasUniqueKey(SQLite::Database& db, const char* table) {
    SQLite::Statement st(db, "SELECT 1 FROM pragma_index_list(?) WHERE \"unique\" = 1 LIMIT 1");
    st.bind(1, table);
    return st.executeStep();
}

// The temporary key of the staging rows while they are copied type by type.
constexpr const char* kStagingKeyIndex = "idx_streams_staging_key";
// Of the staging rows that share a type and id, all but the last written (the largest
// rowid) go: insert-or-replace in the order of writing, applied at once.
const std::string kDropEarlierWrites =
    "DELETE FROM streams_staging WHERE rowid IN (SELECT s.rowid FROM (SELECT content_type, "
    "id, MAX(rowid) AS last FROM streams_staging GROUP BY content_type, id HAVING COUNT(*) > "
    "1) AS r JOIN streams_staging AS s ON s.content_type = r.content_type AND s.id = r.id AND "
    "s.rowid < r.last)";

// Staging rows are appended without a key; here they get one, built by a sort, under
// `index`: an id met twice keeps its last values and the position of its last
// occurrence. Repeats are rare, so they are looked for only when the unique build
// finds one. A staging table keyed by a file of an earlier release is already unique.
void keepLastWrites(SQLite::Database& db, const char* index) {
    if (hasUniqueKey(db, "streams_staging"))
        return;
    const std::string create =
        std::string("CREATE UNIQUE INDEX ") + index + " ON streams_staging(content_type, id)";
    try {
        db.exec(create);
        return;
    } catch (const SQLite::Exception& e) {
        // Only the failed statement is undone; the transaction goes on.
        if ((e.getErrorCode() & 0xff) != SQLITE_CONSTRAINT)
            throw;
    }
    db.exec("CREATE INDEX idx_streams_staging_repeats ON streams_staging(content_type, id)");
    db.exec(kDropEarlierWrites);
    db.exec("DROP INDEX idx_streams_staging_repeats");
    db.exec(create);
}

std::optional<QString> readSettingRow(CatalogConnection& connection, const QString& key) {
    auto st = connection.statement("SELECT value FROM metadata WHERE key = ? LIMIT 1");
    rows::bindText(*st, 1, key);
    if (!st->executeStep())
        return std::nullopt;
    return rows::text(st->getColumn(0));
}

} // namespace

void foldAccents(QString& text) {
    for (QChar& c : text) {
        switch (c.unicode()) {
        case u'á':
        case u'à':
        case u'ä':
        case u'â':
        case u'ã':
        case u'å':
            c = u'a';
            break;
        case u'é':
        case u'è':
        case u'ë':
        case u'ê':
            c = u'e';
            break;
        case u'í':
        case u'ì':
        case u'ï':
        case u'î':
            c = u'i';
            break;
        case u'ó':
        case u'ò':
        case u'ö':
        case u'ô':
        case u'õ':
            c = u'o';
            break;
        case u'ú':
        case u'ù':
        case u'ü':
        case u'û':
            c = u'u';
            break;
        case u'ñ':
            c = u'n';
            break;
        case u'ç':
            c = u'c';
            break;
        default:
            break;
        }
    }
}

QString normalizeName(const QString& name) {
    QString folded = name.toLower();
    foldAccents(folded);
    return trimText(folded);
}

QString settingTimeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseSettingTime(const QString& text) {
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QFuture<void> CatalogDatabase::clearStaging(ContentType type) {
    return runConnection(
        [kind = type, type = contentTypeText(type).toStdString()](CatalogConnection& connection) {
            connection.staged.importing = true;
            SQLite::Transaction transaction(connection.requireDatabase());
            execForType(connection, "DELETE FROM categories_staging WHERE content_type = ?", type);
            execForType(connection, "DELETE FROM streams_staging WHERE content_type = ?", type);
            transaction.commit();
            connection.staged.textBytes[std::size_t(kind)] = 0;
            connection.staged.categories[std::size_t(kind)] = 0;
            connection.staged.entries[std::size_t(kind)] = 0;
            connection.staged.skippedEntries[std::size_t(kind)] = 0;
        });
}

QFuture<void> CatalogDatabase::writeStaging(ContentType type, QList<CatalogCategory> categories,
                                            QList<CatalogItem> items) {
    return runConnection([type, categories = std::move(categories),
                          items = std::move(items)](CatalogConnection& connection) {
        StagingRows rows;
        for (const auto& category : categories)
            rows.addCategory(type, category);
        for (const auto& item : items)
            rows.addItem(type, item);
        insertStagingRows(connection, rows);
    });
}

QFuture<void> CatalogDatabase::writeStagingRows(StagingRows rows) {
    return runConnection([rows = std::move(rows)](CatalogConnection& connection) {
        insertStagingRows(connection, rows);
    });
}

QFuture<void> CatalogDatabase::promoteStaging() {
    return runConnection([](CatalogConnection& connection) {
        const StageTimer timer(ImportStage::promotion);
        auto& db = connection.requireDatabase();
        reportSkippedEntries(connection.staged);
        SQLite::Transaction transaction(db);
        // Whatever happens next, cached page positions may describe rows that are gone.
        connection.invalidateBrowsing();
        // Updating the secondary indexes row by row costs more than building them once
        // after the swap; the transaction restores them if anything fails.
        for (const auto& index : streamsSecondaryIndexes())
            db.exec("DROP INDEX IF EXISTS " + index.name);

        // Every type is replaced by its staging rows: with no rows of other kinds that is
        // the whole table, so the twins trade places instead of copying every row, and
        // the previous catalog goes as one table. (Staging rows already carry their
        // position: every write sets sort_order to the rowid.)
        bool swap = !hasRowsOfOtherTypes(connection, "streams");
        {
            const StageTimer indexTimer(ImportStage::indexBuilds, ImportStage::promotion);
            const SorterBudget budget(db);
            if (swap) {
                // The previous catalog's key leaves with it; the staging rows take the name.
                db.exec(std::string("DROP INDEX IF EXISTS ") + kStreamsKeyIndex);
                keepLastWrites(db, kStreamsKeyIndex);
            } else {
                keepLastWrites(db, kStagingKeyIndex);
            }
        }
        if (swap && hasRowsOfOtherTypes(connection, "streams_staging")) {
            // Staging rows of a kind this release does not know: copy type by type after
            // all, with the browsing table keyed again.
            swap = false;
            db.exec(std::string("DROP INDEX IF EXISTS ") + kStreamsKeyIndex);
            if (!hasUniqueKey(db, "streams"))
                db.exec(std::string("CREATE UNIQUE INDEX ") + kStreamsKeyIndex +
                        " ON streams(content_type, id)");
        }

        if (swap) {
            db.exec("ALTER TABLE streams RENAME TO streams_promoted_out");
            db.exec("ALTER TABLE streams_staging RENAME TO streams");
            db.exec("DROP TABLE streams_promoted_out");
            createStagingLikeStreams(db);
        } else {
            for (const ContentType kind : kContentTypes) {
                const std::string type = contentTypeText(kind).toStdString();
                execForType(connection, "DELETE FROM streams WHERE content_type = ?", type);
                execForType(connection, kPromoteStreams, type);
                execForType(connection, "DELETE FROM streams_staging WHERE content_type = ?", type);
            }
            db.exec(std::string("DROP INDEX IF EXISTS ") + kStagingKeyIndex);
        }

        for (const ContentType kind : kContentTypes) {
            const std::string type = contentTypeText(kind).toStdString();
            execForType(connection, "DELETE FROM categories WHERE content_type = ?", type);
            execForType(connection, kPromoteCategories, type);
            execForType(connection, "DELETE FROM categories_staging WHERE content_type = ?", type);
        }
        {
            auto st =
                connection.statement("DELETE FROM episodes WHERE series_id NOT IN "
                                     "(SELECT id FROM streams WHERE content_type = 'series')");
            st->exec();
        }
        {
            const StageTimer indexTimer(ImportStage::indexBuilds, ImportStage::promotion);
            const SorterBudget budget(db);
            for (const auto& index : streamsSecondaryIndexes())
                db.exec(index.create);
        }
        transaction.commit();
        connection.staged = {};
        connection.invalidateBrowsing();
        // The first screen after a synchronisation is an unfiltered page.
        warmBrowsing(connection);
    });
}

QFuture<bool> CatalogDatabase::hasCatalog() {
    return runConnection([](CatalogConnection& connection) {
        auto st = connection.statement("SELECT 1 FROM streams LIMIT 1");
        return st->executeStep();
    });
}

QFuture<void> CatalogDatabase::writeSetting(const QString& key, const QString& value) {
    return runConnection([key, value](CatalogConnection& connection) {
        auto st = connection.statement("INSERT OR REPLACE INTO metadata(key, value) VALUES(?, ?)");
        rows::bindText(*st, 1, key);
        rows::bindText(*st, 2, value);
        st->exec();
    });
}

QFuture<std::optional<QString>> CatalogDatabase::readSetting(const QString& key) {
    return runConnection(
        [key](CatalogConnection& connection) { return readSettingRow(connection, key); });
}

QFuture<void> CatalogDatabase::markCatalogComplete() {
    return writeSetting(kCatalogCompleteAtKey, settingTimeText(clock_->now()));
}

QFuture<void> CatalogDatabase::clearCatalogComplete() {
    return writeSetting(kCatalogCompleteAtKey, QString());
}

QFuture<bool> CatalogDatabase::isCatalogFresh() {
    const QDateTime now = clock_->now();
    return runConnection([now](CatalogConnection& connection) {
        const auto stored = readSettingRow(connection, kCatalogCompleteAtKey);
        if (!stored)
            return false;
        const auto completedAt = parseSettingTime(*stored);
        if (!completedAt)
            return false;
        // A time in the future (clock moved back) counts as fresh.
        return completedAt->msecsTo(now) < std::chrono::milliseconds(kCatalogFreshness).count();
    });
}

QFuture<void> CatalogDatabase::writeEpgUrl(const std::optional<QString>& url) {
    return writeSetting(kEpgUrlKey, url.value_or(QString()));
}

QFuture<void> CatalogDatabase::markEpgSynced() {
    return writeSetting(kEpgSyncedAtKey, settingTimeText(clock_->now()));
}

QFuture<std::optional<QString>> CatalogDatabase::readPlaybackUserAgent() {
    return readSetting(kPlaybackUserAgentKey);
}

} // namespace vindrel::catalog
