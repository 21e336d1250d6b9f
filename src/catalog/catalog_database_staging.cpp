// Staging twins, their promotion into the browsing tables, provider settings.
#include "catalog/catalog_database.h"
#include "catalog/catalog_database_rows.h"
#include "catalog/catalog_database_schema.h"
#include "common/text.h"

#include <SQLiteCpp/Transaction.h>

namespace vindrel::catalog {

namespace {

// The nineteen data columns of an entry, in the order both twins name them.
#define VINDREL_STREAM_DATA_COLUMNS                                                                \
    "content_type, id, name, name_norm, icon, category_id, description, rating, runtime, "         \
    "extension, "                                                                                  \
    "direct_source, tvg_id, user_agent, referrer, archive_enabled, archive_duration_days, "        \
    "catchup_mode, "                                                                               \
    "catchup_source, catchup_days"

const std::string kInsertStagingCategory =
    "INSERT OR REPLACE INTO categories_staging(content_type, id, name) VALUES(?, ?, ?)";
// The nineteen placeholders follow the order of the column macro, and bindStagingStream binds by
// that position. A column added, removed or moved has to change in all three places together.
const std::string kInsertStagingStream =
    "INSERT OR REPLACE INTO streams_staging(" VINDREL_STREAM_DATA_COLUMNS
    ") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Set-based, one statement per table and type; sort order is the staging rowid, so
// entries keep the order the import wrote them in. Entries go in key order, which
// keeps the primary key index append-only.
const std::string kPromoteCategories =
    "INSERT INTO categories(content_type, id, name, sort_order) "
    "SELECT content_type, id, name, rowid FROM categories_staging "
    "WHERE content_type = ?";
const std::string kPromoteStreams =
    "INSERT INTO streams(" VINDREL_STREAM_DATA_COLUMNS ", sort_order) "
    "SELECT " VINDREL_STREAM_DATA_COLUMNS ", rowid FROM streams_staging "
    "WHERE content_type = ? ORDER BY rowid";

// The SQL must hold exactly one placeholder, for the content type.
void execForType(CatalogConnection& connection, const std::string& sql, const std::string& type) {
    auto st = connection.statement(sql);
    st->bind(1, type);
    st->exec();
}

// SQLite counts parameters from 1, so index n here is the nth column of the macro. The name is
// stored twice: as received in 3 and folded by normalizeName in 4.
void bindStagingStream(SQLite::Statement& st, const std::string& type, const CatalogItem& item) {
    using namespace rows;
    st.bind(1, type);
    bindText(st, 2, item.id);
    bindText(st, 3, item.name);
    bindText(st, 4, normalizeName(item.name));
    bindOptText(st, 5, item.icon);
    bindOptText(st, 6, item.category_id);
    bindOptText(st, 7, item.description);
    bindOptText(st, 8, item.rating);
    bindOptText(st, 9, item.runtime);
    bindOptText(st, 10, item.extension);
    bindOptText(st, 11, item.direct_source);
    bindOptText(st, 12, item.tvg_id);
    bindOptText(st, 13, item.user_agent);
    bindOptText(st, 14, item.referrer);
    st.bind(15, item.archive_enabled ? 1 : 0);
    bindOptInt(st, 16, item.archive_duration_days);
    bindOptText(st, 17, item.catchup_mode);
    bindOptText(st, 18, item.catchup_source);
    bindOptInt(st, 19, item.catchup_days);
}

// Rows whose content type is none of the three are left alone by the per-type steps.
bool hasRowsOfOtherTypes(CatalogConnection& connection, const char* table) {
    // A table name cannot be bound as a parameter, so it is joined into the SQL; callers pass
    // fixed names only.
    auto st = connection.statement(std::string("SELECT 1 FROM ") + table +
                                   " WHERE content_type NOT IN ('live', 'vod', 'series') LIMIT 1");
    return st->executeStep();
}

// Takes the connection rather than posting a job, so a job that is already running, such as the
// one in isCatalogFresh, can call it directly. A missing row gives nullopt, while a row with empty
// text still gives a value.
std::optional<QString> readSettingRow(CatalogConnection& connection, const QString& key) {
    auto st = connection.statement("SELECT value FROM metadata WHERE key = ? LIMIT 1");
    rows::bindText(*st, 1, key);
    if (!st->executeStep())
        return std::nullopt;
    return rows::text(st->getColumn(0));
}

} // namespace

// Folds a name to the form kept in name_norm: lower case first, so the switch needs only the small
// letters, then one plain letter for each accented one listed. "Canción Ñu" becomes "canción ñu"
// and then "cancion nu". Letters outside the list stay as they are, and text compared with
// name_norm has to be folded the same way to match.
QString normalizeName(const QString& name) {
    QString folded = name.toLower();
    for (QChar& c : folded) {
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
    return trimText(folded);
}

// Writes local time with milliseconds and no offset, so the time part of 9:07 and 2.045 seconds
// reads "T09:07:02.045". parseSettingTime depends on this form.
QString settingTimeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Text without an offset is read as local time, which matches what settingTimeText writes. Empty
// or malformed text gives nullopt instead of an invalid time.
std::optional<QDateTime> parseSettingTime(const QString& text) {
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// Empties both staging tables for one type in a single transaction and leaves the rows of the
// other types alone, so an import can refill one type at a time.
QFuture<void> CatalogDatabase::clearStaging(ContentType type) {
    return runConnection(
        [type = contentTypeText(type).toStdString()](CatalogConnection& connection) {
            SQLite::Transaction transaction(connection.requireDatabase());
            execForType(connection, "DELETE FROM categories_staging WHERE content_type = ?", type);
            execForType(connection, "DELETE FROM streams_staging WHERE content_type = ?", type);
            transaction.commit();
        });
}

// Adds to what staging already holds and clears nothing, so a long list can arrive in several
// calls and either list may be empty. Each call is a transaction of its own: if one fails, its
// rows are rolled back but those of earlier calls remain.
QFuture<void> CatalogDatabase::writeStaging(ContentType type, QList<CatalogCategory> categories,
                                            QList<CatalogItem> items) {
    // The job owns its lists and the type text, because it runs later and must not depend on the
    // caller's data.
    return runConnection([type = contentTypeText(type).toStdString(),
                          categories = std::move(categories),
                          items = std::move(items)](CatalogConnection& connection) {
        SQLite::Transaction transaction(connection.requireDatabase());
        {
            // One prepared statement serves the whole list. The inner block ends its lease before
            // the next statement is taken and before the commit.
            auto st = connection.statement(kInsertStagingCategory);
            for (const auto& category : categories) {
                st->bind(1, type);
                rows::bindText(*st, 2, category.id);
                rows::bindText(*st, 3, category.name);
                st->exec();
                st->reset();
            }
        }
        {
            auto st = connection.statement(kInsertStagingStream);
            for (const auto& item : items) {
                bindStagingStream(*st, type, item);
                st->exec();
                // A reset makes the statement ready to run again but does not clear its bindings,
                // so every row has to bind all nineteen values or it would inherit some from the
                // row before.
                st->reset();
            }
        }
        transaction.commit();
    });
}

// Replaces the browsing tables with the staging rows in one transaction, so a failure at any step
// leaves the earlier catalog in place. All three types are replaced, including one with no staging
// rows, which ends up empty; staging must therefore be complete for every type before this is
// called.
QFuture<void> CatalogDatabase::promoteStaging() {
    return runConnection([](CatalogConnection& connection) {
        auto& db = connection.requireDatabase();
        SQLite::Transaction transaction(db);
        // Whatever happens next, cached page positions may describe rows that are gone.
        connection.invalidateBrowsing();
        // Updating the secondary indexes row by row costs more than building them once
        // after the copy; the transaction restores them if anything fails.
        for (const auto& index : streamsSecondaryIndexes())
            db.exec("DROP INDEX IF EXISTS " + index.name);
        // Every type is replaced; with no rows of other types that is the whole table,
        // which SQLite empties without visiting rows.
        if (!hasRowsOfOtherTypes(connection, "streams"))
            db.exec("DELETE FROM streams");
        for (const ContentType kind : kContentTypes) {
            const std::string type = contentTypeText(kind).toStdString();
            execForType(connection, "DELETE FROM categories WHERE content_type = ?", type);
            // Finds nothing when the whole table was emptied above; it does the work when rows of
            // other types made that shortcut impossible.
            execForType(connection, "DELETE FROM streams WHERE content_type = ?", type);
            execForType(connection, kPromoteCategories, type);
            execForType(connection, kPromoteStreams, type);
            // This has to wait until the new series rows are in, because before that the old ones
            // are deleted and every episode would look orphaned. If series 7 is in the new catalog
            // and series 9 is not, the episodes of 7 stay and those of 9 go.
            if (kind == ContentType::series) {
                auto st =
                    connection.statement("DELETE FROM episodes WHERE series_id NOT IN "
                                         "(SELECT id FROM streams WHERE content_type = 'series')");
                st->exec();
            }
        }
        // Staging is emptied inside the same transaction, so a promotion that fails keeps its
        // staging rows too.
        for (const char* table : {"categories_staging", "streams_staging"}) {
            if (!hasRowsOfOtherTypes(connection, table)) {
                db.exec(std::string("DELETE FROM ") + table);
                continue;
            }
            for (const ContentType kind : kContentTypes)
                execForType(connection,
                            std::string("DELETE FROM ") + table + " WHERE content_type = ?",
                            contentTypeText(kind).toStdString());
        }
        // The indexes come back before the commit, so no other connection sees the streams table
        // without them.
        for (const auto& index : streamsSecondaryIndexes())
            db.exec(index.create);
        transaction.commit();
        // Repeated once the new rows are final, so nothing cached before the commit is used with
        // them.
        connection.invalidateBrowsing();
    });
}

// True as soon as streams holds one row of whatever type. It says nothing about age or
// completeness, which isCatalogFresh judges from the stored time.
QFuture<bool> CatalogDatabase::hasCatalog() {
    return runConnection([](CatalogConnection& connection) {
        auto st = connection.statement("SELECT 1 FROM streams LIMIT 1");
        return st->executeStep();
    });
}

// The key and value are copied into the job, since it can run after the caller's strings are gone.
// A row that conflicts on a unique key is replaced.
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

// The row stays, with empty text as its value. parseSettingTime rejects that, so isCatalogFresh
// then answers false, just as it does when there is no row.
QFuture<void> CatalogDatabase::clearCatalogComplete() {
    return writeSetting(kCatalogCompleteAtKey, QString());
}

// The clock is read here, before the job is queued, so time spent waiting in the queue does not
// add to the age. A catalog whose age equals kCatalogFreshness exactly is no longer fresh, because
// the comparison is strict.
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

// No address is stored as empty text, so a reader of this setting cannot tell a missing address
// from an empty one.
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
