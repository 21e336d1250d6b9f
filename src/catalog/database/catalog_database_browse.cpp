// Browsing the streams and categories tables: pages, categories and the counts of the home screen.
#include "catalog/database/catalog_database.h"
#include "catalog/database/catalog_database_rows.h"
#include "catalog/database/catalog_database_schema.h"
#include "catalog/database/catalog_database_statements.h"
#include "common/text.h"

namespace vindrel::catalog {

using rows::bindText;

namespace {

// A LIKE pattern that matches the text anywhere, its wildcards taken literally.
QString containsPattern(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += u'%';
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    escaped += u'%';
    return escaped;
}

// One browsing filter: its WHERE clause (constant text with numbered parameters) and
// the values bound to it.
struct PageFilter {
    ContentType type = ContentType::live;
    std::optional<QString> categoryId;
    QString pattern; // empty: no search

    std::string where() const {
        std::string text = " WHERE content_type = ?1";
        if (categoryId)
            text += " AND category_id = ?2";
        if (!pattern.isEmpty())
            text += " AND name_norm LIKE ?3 ESCAPE '\\'";
        return text;
    }
    void bind(SQLite::Statement& st) const {
        st.bind(1, typeText(type));
        if (categoryId)
            bindText(st, 2, *categoryId);
        if (!pattern.isEmpty())
            bindText(st, 3, pattern);
    }
    QString key() const {
        return contentTypeText(type) + u'\x1f' +
               (categoryId ? QStringLiteral("1") + *categoryId : QStringLiteral("0")) + u'\x1f' +
               pattern;
    }
};

const CatalogConnection::FilterPositions& filterPositions(CatalogConnection& connection,
                                                          const PageFilter& filter) {
    const QString key = filter.key();
    if (const auto* cached = connection.cachedFilter(key))
        return *cached;
    // One walk over the filter's sort orders (an index) gives the total and the rows of
    // every page.
    CatalogConnection::FilterPositions scanned;
    scanned.keyed = true;
    auto st = connection.statement("SELECT sort_order FROM streams" + filter.where() +
                                   " ORDER BY sort_order");
    filter.bind(*st);
    while (st->executeStep()) {
        const qint64 order = st->getColumn(0).getInt64();
        if (scanned.keyed && !scanned.orders.empty() && scanned.orders.back() == order) {
            scanned.keyed = false; // ties: pages fall back to plain offsets
            scanned.orders = {};
        }
        if (scanned.keyed)
            scanned.orders.push_back(order);
        ++scanned.total;
    }
    return connection.cacheFilter(key, std::move(scanned));
}

} // namespace

void warmBrowsing(CatalogConnection& connection) {
    for (const ContentType type : kContentTypes)
        filterPositions(connection, PageFilter{type, std::nullopt, QString()});
}

QFuture<CatalogPage> CatalogDatabase::loadCatalogPage(const std::optional<QString>& categoryId,
                                                      int offset, const QString& search,
                                                      ContentType type) {
    PageFilter filter{type, categoryId, QString()};
    if (!trimText(search).isEmpty())
        filter.pattern = containsPattern(normalizeName(search));
    return runConnection([filter, offset](CatalogConnection& connection) {
        const auto& positions = filterPositions(connection, filter);
        CatalogPage page;
        page.total = positions.total;
        const int start = std::max(0, offset);
        if (start >= page.total)
            return page;
        if (positions.keyed) {
            // Sort orders are unique here, so they alone give the order of the rows.
            const int count = std::min(kCatalogPageSize, page.total - start);
            auto st =
                connection.statement("SELECT " + itemColumns() +
                                     " FROM streams WHERE content_type = ? AND sort_order IN (" +
                                     placeholders(count) + ") ORDER BY sort_order");
            st->bind(1, typeText(filter.type));
            for (int i = 0; i < count; ++i)
                st->bind(2 + i, int64_t(positions.orders[size_t(start) + size_t(i)]));
            while (st->executeStep())
                page.items << rows::itemFromRow(*st);
        } else {
            auto st = connection.statement(
                "SELECT " + itemColumns() + " FROM streams" + filter.where() +
                " ORDER BY sort_order, name COLLATE NOCASE LIMIT ?4 OFFSET ?5");
            filter.bind(*st);
            st->bind(4, kCatalogPageSize);
            st->bind(5, start);
            while (st->executeStep())
                page.items << rows::itemFromRow(*st);
        }
        return page;
    });
}

QFuture<QList<CatalogCategory>> CatalogDatabase::loadCategories(ContentType type) {
    return runConnection([type](CatalogConnection& connection) {
        auto st = connection.statement(
            "SELECT id, name FROM categories c WHERE content_type = ?1 AND EXISTS "
            "(SELECT 1 FROM streams s WHERE s.content_type = ?1 AND s.category_id = c.id) "
            "ORDER BY sort_order, name COLLATE NOCASE");
        st->bind(1, typeText(type));
        QList<CatalogCategory> categories;
        while (st->executeStep())
            categories << rows::categoryFromRow(*st);
        return categories;
    });
}

QFuture<std::optional<QString>>
CatalogDatabase::categoryName(ContentType type, const std::optional<QString>& categoryId) {
    return runConnection(
        [type, categoryId](CatalogConnection& connection) -> std::optional<QString> {
            connection.requireDatabase();
            if (!categoryId || categoryId->isEmpty())
                return std::nullopt;
            auto st = connection.statement(
                "SELECT name FROM categories WHERE content_type = ? AND id = ? LIMIT 1");
            st->bind(1, typeText(type));
            bindText(*st, 2, *categoryId);
            if (!st->executeStep())
                return std::nullopt;
            return rows::text(st->getColumn(0));
        });
}

QFuture<HomeCounts> CatalogDatabase::loadHomeCounts() {
    return runConnection([](CatalogConnection& connection) {
        if (!connection.typeCounts) {
            std::array<int, 3> perType{0, 0, 0};
            auto st = connection.statement(
                "SELECT content_type, COUNT(*) FROM streams GROUP BY content_type");
            while (st->executeStep()) {
                if (const auto type = contentTypeFromText(rows::text(st->getColumn(0))))
                    perType[size_t(*type)] = st->getColumn(1).getInt();
            }
            connection.typeCounts = perType;
        }
        HomeCounts counts;
        counts.live = (*connection.typeCounts)[size_t(ContentType::live)];
        counts.vod = (*connection.typeCounts)[size_t(ContentType::vod)];
        counts.series = (*connection.typeCounts)[size_t(ContentType::series)];
        auto st = connection.statement("SELECT COUNT(*) FROM favorites");
        st->executeStep();
        counts.favorites = st->getColumn(0).getInt();
        return counts;
    });
}

} // namespace vindrel::catalog
