// The favorites table.
#include "catalog/database/catalog_database.h"
#include "catalog/database/catalog_database_rows.h"
#include "catalog/database/catalog_database_statements.h"

#include <SQLiteCpp/Transaction.h>

namespace vindrel::catalog {

using rows::bindOptText;
using rows::bindText;

// A favorite is identified by type and id together, so the same id under another type does not
// count. The step returns true exactly when a row was found.
QFuture<bool> CatalogDatabase::isFavorite(ContentType type, const QString& itemId) {
    return runConnection([type, itemId](CatalogConnection& connection) {
        auto st = connection.statement(
            "SELECT 1 FROM favorites WHERE content_type = ? AND stream_id = ? LIMIT 1");
        st->bind(1, typeText(type));
        bindText(*st, 2, itemId);
        return st->executeStep();
    });
}

// Looks the item up and then does the opposite of what it finds. The result is the new state: true
// when the item was added, false when it was removed.
QFuture<bool> CatalogDatabase::toggleFavorite(const CatalogItem& item) {
    return runConnection([item](CatalogConnection& connection) {
        const std::string type = typeText(item.content_type);
        // Keeps the lookup and the change together, so the delete or insert acts on the state that
        // was read; an exception before the commit undoes the change.
        SQLite::Transaction transaction(connection.requireDatabase());
        bool wasFavorite = false;
        {
            auto st = connection.statement(
                "SELECT 1 FROM favorites WHERE content_type = ? AND stream_id = ? LIMIT 1");
            st->bind(1, type);
            bindText(*st, 2, item.id);
            wasFavorite = st->executeStep();
        }
        if (wasFavorite) {
            auto st = connection.statement(
                "DELETE FROM favorites WHERE content_type = ? AND stream_id = ?");
            st->bind(1, type);
            bindText(*st, 2, item.id);
            st->exec();
        } else {
            // Name, icon and category are copied into the row, so loadFavorites can list the entry
            // without looking at the streams table.
            auto st = connection.statement("INSERT INTO favorites(content_type, stream_id, name, "
                                           "icon, category_id) VALUES(?, ?, ?, ?, ?)");
            st->bind(1, type);
            bindText(*st, 2, item.id);
            bindText(*st, 3, item.name);
            bindOptText(*st, 4, item.icon);
            bindOptText(*st, 5, item.category_id);
            st->exec();
        }
        transaction.commit();
        return !wasFavorite;
    });
}

// Reads the values copied when the favorite was added. An entry whose stream has since gone from
// the catalog is therefore still listed, unlike in loadFavoriteItems.
QFuture<QList<FavoriteEntry>> CatalogDatabase::loadFavorites(ContentType type) {
    return runConnection([type](CatalogConnection& connection) {
        auto st = connection.statement(
            "SELECT content_type, stream_id, name, icon, category_id FROM favorites "
            "WHERE content_type = ? ORDER BY name COLLATE NOCASE");
        st->bind(1, typeText(type));
        QList<FavoriteEntry> favorites;
        while (st->executeStep())
            favorites << rows::favoriteFromRow(*st);
        return favorites;
    });
}

// Returns the current stream rows of the favorites, all types mixed. The inner join drops
// favorites that have no stream, and the order follows the name saved with the favorite, not the
// stream's present one.
QFuture<QList<CatalogItem>> CatalogDatabase::loadFavoriteItems() {
    return runConnection([](CatalogConnection& connection) {
        auto st = connection.statement(
            "SELECT " + itemColumnsOfS() +
            " FROM favorites f "
            "JOIN streams s ON s.content_type = f.content_type AND s.id = f.stream_id "
            "ORDER BY f.name COLLATE NOCASE");
        QList<CatalogItem> items;
        while (st->executeStep())
            items << rows::itemFromRow(*st);
        return items;
    });
}

} // namespace vindrel::catalog
