// Browsing the streams and categories tables: pages, categories and the counts of the home screen.
#include "catalog/database/catalog_database.h"
#include "catalog/database/catalog_database_rows.h"
#include "catalog/database/catalog_database_schema.h"
#include "catalog/database/catalog_database_statements.h"
#include "common/text.h"

#include <cstring>
#include <limits>

namespace vindrel::catalog {

using rows::bindText;

namespace {

// A LIKE pattern that matches the text anywhere, its wildcards taken literally.
QString containsPattern(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += u'%';
    for (const QChar c : text) {
        // Backslash has to be escaped along with the wildcards because where() declares it as the
        // ESCAPE character. The text 5%_a becomes %5\%\_a%, where just the outer percent signs
        // still act as wildcards.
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
    // Unset means every category. A set but empty string is still a filter and compares
    // category_id with it.
    std::optional<QString> categoryId;
    QString pattern; // empty: no search
    // Used just by the search in memory. where(), bind() and key() go by the pattern, which is
    // built from this text.
    QString folded;  // the folded search text the pattern matches

    // The parameter numbers stay fixed whichever clauses are present, so a search without a
    // category uses ?1 and ?3. Callers can therefore append their own parameters from ?4 on.
    std::string where() const {
        std::string text = " WHERE content_type = ?1";
        if (categoryId)
            text += " AND category_id = ?2";
        if (!pattern.isEmpty())
            text += " AND name_norm LIKE ?3 ESCAPE '\\'";
        return text;
    }
    // Has to test the same conditions as where(): binding a number above the highest one in the
    // statement is an error in SQLite.
    void bind(SQLite::Statement& st) const {
        st.bind(1, typeText(type));
        if (categoryId)
            bindText(st, 2, *categoryId);
        if (!pattern.isEmpty())
            bindText(st, 3, pattern);
    }
    // Identifies the filter in the connection's cache. The 1 or 0 in front of the category keeps
    // an empty category id apart from no category at all, and the separators keep the three parts
    // from running together.
    QString key() const {
        return contentTypeText(type) + u'\x1f' +
               (categoryId ? QStringLiteral("1") + *categoryId : QStringLiteral("0")) + u'\x1f' +
               pattern;
    }
};

using SearchNames = CatalogConnection::SearchNames;

// Names read per slice while no job waits: a few milliseconds of work.
constexpr size_t kSearchNamesSlice = 8192;

// Folds ASCII letters alone, as SQLite's LIKE does by default, so a search in memory agrees with
// one over the table. The bytes of multi-byte UTF-8 characters lie outside A to Z and stay as they
// are.
void lowerAscii(char* text, size_t size) {
    for (char* c = text; c != text + size; ++c)
        if (*c >= 'A' && *c <= 'Z')
            *c = char(*c - 'A' + 'a');
}

// Declared early because the calls form a circle: filterPositions uses searchNames, which uses
// growSearchNames, which asks filterPositions for the whole type. The circle ends there, since
// that inner filter has no pattern and goes straight to the table walk.
const CatalogConnection::FilterPositions& filterPositions(CatalogConnection& connection,
                                                          const PageFilter& filter);

// Reads at most `limit` more of the type's search names, starting them when needed.
// The names once all are read; null while some are missing, and for a type whose
// sort orders tie or whose rows changed under the reading (its searches walk the table).
const SearchNames* growSearchNames(CatalogConnection& connection, ContentType type, size_t limit) {
    // The slot has three states: no value means the reading has not started, a null pointer means
    // the type cannot be searched in memory, and a pointer holds names that are partly or
    // completely read.
    auto& slot = connection.searchNames[size_t(type)];
    if (!slot) {
        const auto& all = filterPositions(connection, PageFilter{type, std::nullopt, {}, {}});
        if (!all.keyed) {
            // Stores a null pointer rather than leaving the slot empty, so later calls do not try
            // this type again.
            slot.emplace(nullptr);
            return nullptr;
        }
        auto names = std::make_unique<SearchNames>();
        names->orders = all.orders;
        names->ends.reserve(names->orders.size());
        slot.emplace(std::move(names));
    }
    SearchNames* names = slot->get();
    // Each pass either uses up the limit or reads the last name. With 20000 names and a limit of
    // 8192, three calls read 8192, 8192 and 3616.
    while (names && !names->complete() && limit > 0) {
        const size_t from = names->ends.size();
        const size_t count = std::min(names->orders.size() - from, limit);
        limit -= count;
        // Selecting by sort order instead of by offset resumes exactly after the last name read.
        // Both bounds are inclusive and the orders are unique, so an unchanged table returns
        // exactly count rows.
        auto st = connection.statement(
            "SELECT sort_order, name_norm FROM streams WHERE content_type = ?1 AND "
            "sort_order BETWEEN ?2 AND ?3 ORDER BY sort_order");
        st->bind(1, typeText(type));
        st->bind(2, int64_t(names->orders[from]));
        st->bind(3, int64_t(names->orders[from + count - 1]));
        size_t at = from;
        bool whole = true;
        while (whole && st->executeStep()) {
            const SQLite::Column name = st->getColumn(1);
            const size_t size = size_t(name.getBytes());
            // Each row must be the one expected at this position, and the offsets must still fit
            // the 32-bit values in ends. The bound on at comes first because it guards the index
            // into orders.
            whole = at < from + count && st->getColumn(0).getInt64() == names->orders[at] &&
                    names->text.size() + size < std::numeric_limits<quint32>::max();
            if (!whole)
                break;
            const size_t start = names->text.size();
            names->text.append(static_cast<const char*>(name.getBlob()), size);
            lowerAscii(names->text.data() + start, size);
            names->text.push_back('\0');
            // The stored end is the position of the name's NUL. The names abc and de give the text
            // abc, NUL, de, NUL and the ends 3 and 6.
            names->ends.push_back(quint32(names->text.size() - 1));
            ++at;
        }
        // The second test catches rows that have disappeared, which the loop cannot notice because
        // it just ends early.
        if (!whole || at != from + count) {
            // Resets the pointer inside the slot, not the slot itself, so the type counts as
            // unusable instead of not started.
            slot->reset();
            names = nullptr;
        }
    }
    // Half-read names are reported as null, since a search over them would silently miss matches.
    return names && names->complete() ? names : nullptr;
}

// A search over a whole type from its names in memory: the names that contain the text,
// in page order. None when the type has no usable names.
std::optional<CatalogConnection::FilterPositions>
searchNames(CatalogConnection& connection, ContentType type, const QString& folded) {
    QByteArray needle = folded.toUtf8();
    lowerAscii(needle.data(), size_t(needle.size()));
    // An empty text has no definite place to match, and one with a NUL could match across the
    // separators between names. Both are left to the table walk.
    if (needle.isEmpty() || needle.contains('\0'))
        return std::nullopt;
    // With no limit, a search that arrives before the slices are done reads all the remaining
    // names at once.
    const SearchNames* names =
        growSearchNames(connection, type, std::numeric_limits<size_t>::max());
    if (!names)
        return std::nullopt;
    CatalogConnection::FilterPositions found;
    found.keyed = true;
    const char* const text = names->text.data();
    const size_t size = names->text.size();
    size_t from = 0;
    size_t entry = 0;
    while (from < size) {
        const void* hit =
            memmem(text + from, size - from, needle.constData(), size_t(needle.size()));
        if (!hit)
            break;
        // The NUL after every name keeps a match inside one name.
        const size_t at = size_t(static_cast<const char*>(hit) - text);
        // Finds the first name whose end is not before the hit. In abc, NUL, de, NUL a search for
        // d hits position 4; the end 3 lies before it, so entry moves to 1, the name de. Hits come
        // in ascending order, so entry never has to go back.
        while (names->ends[entry] < at)
            ++entry;
        found.orders.push_back(names->orders[entry]);
        // Continues after this name's NUL, so a name that contains the text several times is
        // counted once.
        from = size_t(names->ends[entry]) + 1;
        ++entry;
    }
    found.total = int(found.orders.size());
    return found;
}

const CatalogConnection::FilterPositions& filterPositions(CatalogConnection& connection,
                                                          const PageFilter& filter) {
    const QString key = filter.key();
    if (const auto* cached = connection.cachedFilter(key))
        return *cached;
    // The names in memory carry no category, so a search within a category walks the table. So
    // does a whole-type search for which searchNames returns nothing.
    if (!filter.pattern.isEmpty() && !filter.categoryId) {
        if (auto found = searchNames(connection, filter.type, filter.folded))
            return connection.cacheFilter(key, std::move(*found));
    }
    // One walk over the filter's sort orders (an index) gives the total and the rows of
    // every page.
    CatalogConnection::FilterPositions scanned;
    scanned.keyed = true;
    auto st = connection.statement("SELECT sort_order FROM streams" + filter.where() +
                                   " ORDER BY sort_order");
    filter.bind(*st);
    while (st->executeStep()) {
        const qint64 order = st->getColumn(0).getInt64();
        // The rows arrive sorted, so equal orders are neighbours and comparing with the last one
        // is enough. For 1, 2, 2, 3 the second 2 clears keyed and the list, while total still
        // counts to 4.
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

// The positions returned are ignored on purpose: the calls are made to leave each type's
// unfiltered positions in the cache, where the first page and growSearchNames find them.
void warmBrowsing(CatalogConnection& connection) {
    for (const ContentType type : kContentTypes)
        filterPositions(connection, PageFilter{type, std::nullopt, {}, {}});
    connection.wantSearchNames();
}

// Does one slice for the first type that still needs names. True means a slice was attempted, even
// if it was the last one; false means every type is complete or unusable, so the caller can stop.
bool buildSearchNamesSlice(CatalogConnection& connection) {
    for (const ContentType type : kContentTypes) {
        const auto& slot = connection.searchNames[size_t(type)];
        if (slot && (!*slot || (*slot)->complete()))
            continue;
        growSearchNames(connection, type, kSearchNamesSlice);
        return true;
    }
    return false;
}

QFuture<CatalogPage> CatalogDatabase::loadCatalogPage(const std::optional<QString>& categoryId,
                                                      int offset, const QString& search,
                                                      ContentType type) {
    PageFilter filter{type, categoryId, {}, {}};
    // A search of nothing but blanks leaves the pattern empty and so counts as no search.
    if (!trimText(search).isEmpty()) {
        filter.folded = normalizeName(search);
        filter.pattern = containsPattern(filter.folded);
    }
    return runConnection([filter, offset](CatalogConnection& connection) {
        const auto& positions = filterPositions(connection, filter);
        connection.wantSearchNames();
        CatalogPage page;
        page.total = positions.total;
        // A negative offset shows the first page. An offset at or past the end returns no items
        // but still the total.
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
            // The type takes parameter 1, so the orders start at 2. With 130 rows, a start of 100
            // and a page size of at least 30, the last page binds orders 100 to 129 to parameters
            // 2 to 31.
            for (int i = 0; i < count; ++i)
                st->bind(2 + i, int64_t(positions.orders[size_t(start) + size_t(i)]));
            while (st->executeStep())
                page.items << rows::itemFromRow(*st);
        } else {
            // With tied sort orders a value no longer names a single row, so this page is cut by
            // offset, with the name deciding between ties. The limit and offset are ?4 and ?5
            // because where() may use up to ?3.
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

// A category without any stream of this type is left out by the EXISTS test. The single bind of ?1
// serves both places that use it.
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
            // No category, an empty id and an id without a row all give the same answer, an empty
            // optional; the first two need no query.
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
        // The counts per type are computed once and kept on the connection, so whatever changes
        // the streams table has to clear them. Favorites are counted anew on each call.
        if (!connection.typeCounts) {
            // GROUP BY returns no row for a type without streams, so the zeros set here are what
            // such a type reports.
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
        // COUNT without GROUP BY yields a row even for an empty table, so the result of the step
        // needs no check.
        st->executeStep();
        counts.favorites = st->getColumn(0).getInt();
        return counts;
    });
}

} // namespace vindrel::catalog
