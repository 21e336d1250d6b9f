/*
 * Exercises a CatalogDatabase's read side together with the favorites, episodes, guide rows and
 * playback progress stored beside the catalog. A typical test builds items with small factories,
 * sends them through staging and promotion as an import would, then compares what the loaders
 * return. Rows that no import writes, such as shared sort orders, unknown kinds or aged saves, are
 * inserted with raw SQL on the same open database. Calls on the database give futures, and
 * result() or waitForFinished() settles each one before the next step relies on it. Ages and
 * staleness are measured on a fake clock shared by test and database, so time moves only when a
 * test moves it.
 */
#include "catalog/core/profile_id.h"
#include "catalog/database/catalog_database.h"
#include "common/errors.h"
#include "support/catalog_db_support.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

using namespace vindrel;
using namespace vindrel::catalog;
using namespace std::chrono_literals;
using vindrel::test::result;

namespace {

const XtreamConfig kProvider{QStringLiteral("http://tv.example"), QStringLiteral("ana"),
                             QStringLiteral("pw")};

// The type defaults to vod, so live and series entries must pass theirs: favorites and progress
// take the type from the item, and whole items are compared with loaded ones. An omitted category
// is null, which is not the same as the empty category id "".
CatalogItem entry(const QString& id, const QString& name, const OptText& category = {},
                  ContentType type = ContentType::vod) {
    CatalogItem item;
    item.id = id;
    item.name = name;
    item.content_type = type;
    item.category_id = category;
    return item;
}

// An empty title falls back to the id, so a short call such as episode("b1", 2, 1) builds a value
// equal to the stored row and can be compared whole.
CatalogEpisode episode(const QString& id, int season, int number, const QString& title = {}) {
    CatalogEpisode e;
    e.id = id;
    e.title = title.isEmpty() ? id : title;
    e.season = season;
    e.episode_number = number;
    return e;
}

QStringList ids(const QList<CatalogItem>& items) {
    QStringList out;
    for (const auto& item : items)
        out << item.id;
    return out;
}

QStringList episodeIds(const QList<CatalogEpisode>& episodes) {
    QStringList out;
    for (const auto& e : episodes)
        out << e.id;
    return out;
}

// The movies of the fixture in provider order: 45 numbered fillers between the named ones.
QList<CatalogItem> movies() {
    // The seven named entries take positions 0 to 6, the fillers 7 to 51 and "back" 52, 53 in all;
    // the page offsets in pages_data() are worked out from these positions. Categories "a" and "b"
    // have three movies each, "p" has 45, "pelicula" sits in the empty id and "extra" in none.
    // Adding or moving an entry shifts the expected pages.
    QList<CatalogItem> list{entry("zeta", "Zeta", "a"),
                            entry("alfa", "alfa", "a"),
                            entry("nandu", QString::fromUtf8("Ñandú salvaje"), "b"),
                            entry("percent", "100% Real", "b"),
                            entry("under", "under_score", "a"),
                            entry("pelicula", QString::fromUtf8("Película"), ""),
                            entry("extra", "pelicula extra")};
    // Filler i lands at position 7 + i, so offset 40 of the whole list opens with f33, while
    // offset 40 inside category "p" opens with f40.
    for (int i = 0; i < 45; ++i)
        list << entry(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')),
                      QStringLiteral("Filler %1").arg(i), "p");
    list << entry("back", "Backslash \\ name", "b");
    return list;
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, so each row starts from an empty
// directory, a new clock and a newly opened database, and no row sees what another stored.
class CatalogDatabaseQueriesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDir> dir_;
    // Handed to the database by reference in init(), so moving it changes the age of stored rows
    // for the queries that follow.
    std::unique_ptr<test::FakeClock> clock_;
    std::unique_ptr<CatalogDatabase> db_;

    // All three types are written even when their list is empty, so a promotion replaces the
    // entire catalog: a type left out of the call ends up with no rows. The movie categories are
    // given neither by id nor by name, and "c" has no movie, which categories() relies on.
    void promote(const QList<CatalogItem>& vod, const QList<CatalogItem>& live = {},
                 const QList<CatalogItem>& series = {}) {
        result(db_->writeStaging(
            ContentType::vod, {{"b", "Drama"}, {"a", "acción"}, {"c", "Vacía"}, {"p", "Relleno"}},
            vod));
        result(db_->writeStaging(ContentType::live, {{"a", "Live A"}}, live));
        result(db_->writeStaging(ContentType::series, {}, series));
        result(db_->promoteStaging());
    }

    // Accepts several statements in one string and waits for them to finish, so the next query
    // sees their effect. Rows written this way skip staging and promotion, and their folded name
    // is exactly what the SQL says.
    void sql(const std::string& statements) {
        result(db_->run([statements](SQLite::Database& db) { db.exec(statements); }));
    }

    qint64 nowMs() const { return clock_->nowMs(); }

  private slots:
    void init() {
        dir_ = std::make_unique<test::TempDir>();
        clock_ = std::make_unique<test::FakeClock>();
        db_ = std::make_unique<CatalogDatabase>(dir_->path(), *clock_);
        result(db_->open(kProvider, kDefaultProfileId));
    }
    void cleanup() {
        // Reverse order of construction: the database was built on the clock and on the
        // directory's path, so it has to be gone before either of them.
        db_.reset();
        clock_.reset();
        dir_.reset();
    }

    // Pages hold 40 items, so the 53 movies split into 40 and 13. The total counts matches before
    // paging and therefore stays the same at any offset, even past the end.
    void pages_data() {
        QTest::addColumn<std::optional<QString>>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("total");
        QTest::addColumn<QStringList>("first"); // leading ids of the page
        QTest::addColumn<int>("count");
        // A disengaged optional means no category filter, unlike an engaged empty string, which is
        // a category id of its own.
        const std::optional<QString> all;
        QTest::newRow("first page")
            << all << "" << 0 << 53 << QStringList{"zeta", "alfa", "nandu", "percent"} << 40;
        QTest::newRow("last page") << all << "" << 40 << 53 << QStringList{"f33", "f34"} << 13;
        QTest::newRow("odd offset") << all << "" << 51 << 53 << QStringList{"f44", "back"} << 2;
        QTest::newRow("past the end") << all << "" << 53 << 53 << QStringList{} << 0;
        QTest::newRow("far past the end") << all << "" << 500 << 53 << QStringList{} << 0;
        QTest::newRow("category") << std::optional<QString>("a") << "" << 0 << 3
                                  << QStringList{"zeta", "alfa", "under"} << 3;
        // Finds only "pelicula", whose category is ""; "extra" has a null category and must not be
        // mixed in.
        QTest::newRow("empty category id")
            << std::optional<QString>("") << "" << 0 << 1 << QStringList{"pelicula"} << 1;
        QTest::newRow("category pages")
            << std::optional<QString>("p") << "" << 40 << 45 << QStringList{"f40"} << 5;
        // Whitespace alone is trimmed away, leaving the full list rather than a search for blanks.
        QTest::newRow("blank search is no filter")
            << all << " \t " << 0 << 53 << QStringList{"zeta"} << 40;
        QTest::newRow("accent folded in names")
            << all << "pelicula" << 0 << 2 << QStringList{"pelicula", "extra"} << 2;
        QTest::newRow("accent folded in search") << all << QString::fromUtf8(" PELÍCULA ") << 0 << 2
                                                 << QStringList{"pelicula", "extra"} << 2;
        QTest::newRow("eñe") << all << QString::fromUtf8("ÑANDÚ") << 0 << 1 << QStringList{"nandu"}
                             << 1;
        QTest::newRow("plain n finds eñe") << all << "nandu" << 0 << 1 << QStringList{"nandu"} << 1;
        // These three characters are special in a LIKE pattern. Unescaped, "%" or "_" would match
        // all 53 names instead of the single one that contains the character.
        QTest::newRow("percent is literal") << all << "%" << 0 << 1 << QStringList{"percent"} << 1;
        QTest::newRow("underscore is literal") << all << "_" << 0 << 1 << QStringList{"under"} << 1;
        QTest::newRow("backslash is literal") << all << "\\" << 0 << 1 << QStringList{"back"} << 1;
        // Both filters apply together: each movie of category "b" has an "a" in its folded name,
        // while the many matches in other categories stay out.
        QTest::newRow("search in category") << std::optional<QString>("b") << "a" << 0 << 3
                                            << QStringList{"nandu", "percent", "back"} << 3;
        // The offset counts matches, not catalog positions: 45 fillers match, so 40 are skipped
        // and f40 to f44 remain.
        QTest::newRow("search pages") << all << "filler" << 40 << 45 << QStringList{"f40"} << 5;
        QTest::newRow("no match") << all << "zzz" << 0 << 0 << QStringList{} << 0;
    }
    void pages() {
        QFETCH(std::optional<QString>, category);
        QFETCH(QString, search);
        QFETCH(int, offset);
        QFETCH(int, total);
        QFETCH(QStringList, first);
        QFETCH(int, count);
        // The live entry shares its id and category with a movie. If types were mixed, the totals
        // would grow, for example from 53 to 54 or from 3 to 4 in category "a".
        promote(movies(), {entry("alfa", "alfa live", "a", ContentType::live)});
        // Twice: the second answer comes from what the first one learnt.
        for (int round = 0; round < 2; ++round) {
            const CatalogPage page =
                result(db_->loadCatalogPage(category, offset, search, ContentType::vod));
            QCOMPARE(page.total, total);
            QCOMPARE(page.items.size(), count);
            // Only the leading ids are compared, because a full page is long to spell out; the
            // item count checks the rest, and does so alone when no ids are expected.
            QCOMPARE(ids(page.items).mid(0, first.size()), first);
            for (const auto& item : page.items)
                QCOMPARE(item.content_type, ContentType::vod);
        }
    }

    void pagesFollowPromotion() {
        promote(movies());
        // These first queries let the database remember names and counts for this catalog. Without
        // them the checks after the second promotion could not reveal an answer still taken from
        // the old one.
        QCOMPARE(result(db_->loadCatalogPage({}, 0, "zeta", ContentType::vod)).total, 1);
        QCOMPARE(result(db_->loadHomeCounts()).vod, 53);
        promote({entry("new", "Zeta nueva"), entry("zeta2", "Zeta dos")});
        const CatalogPage page = result(db_->loadCatalogPage({}, 0, "zeta", ContentType::vod));
        // Provider order, not name order: by name, "Zeta dos" would come before "Zeta nueva".
        QCOMPARE(ids(page.items), (QStringList{"new", "zeta2"}));
        QCOMPARE(page.total, 2);
        QCOMPARE(result(db_->loadHomeCounts()).vod, 2);
    }

    // Compares whole items, one with its optional fields filled and one bare, so a column that is
    // dropped, swapped or read back as empty instead of null shows up as a difference.
    void pageMapsEveryField() {
        CatalogItem full = entry("1", "Canal", "a", ContentType::live);
        full.icon = "http://i/1.png";
        full.description = "desc";
        full.rating = "8.1";
        full.runtime = "90 min";
        full.extension = "ts";
        full.direct_source = "http://d/1.ts";
        full.tvg_id = "canal.tv";
        full.user_agent = "UA";
        full.referrer = "http://r/";
        full.archive_enabled = true;
        full.archive_duration_days = 3;
        full.catchup_mode = "append";
        full.catchup_source = "?utc={utc}";
        full.catchup_days = 2;
        promote({}, {full, entry("2", "Bare", {}, ContentType::live)});
        const CatalogPage page = result(db_->loadCatalogPage({}, 0, "", ContentType::live));
        QCOMPARE(page.items.size(), 2);
        QCOMPARE(page.items[0], full);
        QCOMPARE(page.items[1], entry("2", "Bare", {}, ContentType::live));
    }

    // Rows from earlier releases may share a sort order; the name (ignoring case) decides.
    void tiesOrderByName() {
        std::string insert;
        for (int i = 0; i < 45; ++i) {
            // Upper and lower case alternate: B100, b101, B102 and so on. A case-sensitive order
            // would put B102 second, so finding b101 there shows that case is ignored. Three-digit
            // numbers keep text order equal to number order.
            const std::string name = (i % 2 ? "b" : "B") + std::to_string(100 + i);
            insert += "INSERT INTO streams(content_type, id, name, name_norm, sort_order) "
                      "VALUES('vod', 'id" +
                      std::to_string(i) + "', '" + name + "', 'x', 7);";
        }
        sql(insert);
        const CatalogPage first = result(db_->loadCatalogPage({}, 0, "", ContentType::vod));
        QCOMPARE(first.total, 45);
        QCOMPARE(first.items.size(), 40);
        QCOMPARE(first.items[0].name, "B100");
        QCOMPARE(first.items[1].name, "b101");
        // Every folded name is "x", so this search matches all 45 rows and takes the search path
        // to the second page. Ties must be broken as in the unfiltered list, otherwise rows could
        // repeat or vanish between pages.
        const CatalogPage last = result(db_->loadCatalogPage({}, 40, "x", ContentType::vod));
        QCOMPARE(last.total, 45);
        QCOMPARE(last.items.size(), 5);
        QCOMPARE(last.items[4].name, "B144");
    }

    // A search over a whole type scans the folded names in memory: it finds what the
    // table's LIKE finds (ASCII letters in either case, never across two names, in the
    // folded name only), in page order.
    void searchOverTheWholeType_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("ASCII case of older rows") << "mixed" << QStringList{"m"};
        QTest::newRow("not across two names") << "bc" << QStringList{};
        QTest::newRow("each name once, in page order") << "a" << QStringList{"ab", "m", "aa"};
        QTest::newRow("by the folded name only") << "zeta" << QStringList{};
    }
    void searchOverTheWholeType() {
        QFETCH(QString, search);
        QFETCH(QStringList, found);
        // By sort order the movies are ab, cd, m, z, aa. "ab" and "cd" are neighbours, so names
        // joined without a boundary would wrongly match "bc". "aaaa" contains "a" four times but
        // must be listed once, and z has an empty folded name, so "zeta" finds nothing. The live
        // row would show up in the search for "a" if types were mixed.
        sql("INSERT INTO streams(content_type, id, name, name_norm, sort_order) VALUES"
            "('vod', 'aa', 'Aaaa', 'aaaa', 9), ('vod', 'ab', 'AB', 'ab', 1),"
            "('vod', 'cd', 'CD', 'cd', 2), ('vod', 'm', 'Mixed Case', 'MIXED Case', 3),"
            "('vod', 'z', 'Zeta', '', 4), ('live', 'a', 'a', 'a', 1)");
        const CatalogPage page = result(db_->loadCatalogPage({}, 0, search, ContentType::vod));
        QCOMPARE(ids(page.items), found);
        QCOMPARE(page.total, found.size());
    }

    void unknownContentTypeFailsTheQuery() {
        promote({entry("1", "Uno"), entry("2", "Dos")});
        const CatalogItem two = entry("2", "Dos");
        QVERIFY(result(db_->toggleFavorite(two)));
        // The unknown kind needs both rows: favorites are joined with the catalog, and a favorite
        // without a stream is merely left out, as favorites() shows, so it would not reach the
        // conversion that fails.
        sql("INSERT INTO streams(content_type, id, name, name_norm) VALUES('radio', '1', 'Uno', "
            "'uno');"
            "INSERT INTO favorites VALUES('radio', '1', 'Uno', NULL, NULL)");
        // This query spans the types, so one unreadable row fails it as a whole instead of being
        // skipped. The error travels in the future and is thrown on waiting, not by the call.
        auto joined = db_->loadFavoriteItems();
        QVERIFY_THROWS_EXCEPTION(DataTypeError, joined.waitForFinished());
        // Queries of one type never meet the row.
        QCOMPARE(result(db_->loadCatalogPage({}, 0, "", ContentType::vod)).total, 2);
        QCOMPARE(result(db_->loadFavorites(ContentType::vod)).size(), 1);
    }

    void categories() {
        promote(movies(), {entry("l", "L", "a", ContentType::live)});
        const auto categories = result(db_->loadCategories(ContentType::vod));
        QStringList listed;
        for (const auto& category : categories)
            listed << category.id + ':' + category.name;
        // The categories keep the order they were written in, and "c" is absent because no movie
        // uses it.
        QCOMPARE(listed, (QStringList{"b:Drama", QString::fromUtf8("a:acción"), "p:Relleno"}));
        QCOMPARE(result(db_->categoryName(ContentType::vod, QString("a"))),
                 std::optional<QString>(QString::fromUtf8("acción")));
        // Category ids are scoped by type: "a" names one category for movies and another for
        // channels.
        QCOMPARE(result(db_->categoryName(ContentType::live, QString("a"))),
                 std::optional<QString>("Live A"));
        QCOMPARE(result(db_->categoryName(ContentType::vod, QString("missing"))), std::nullopt);
        QCOMPARE(result(db_->categoryName(ContentType::vod, QString(""))), std::nullopt);
        QCOMPARE(result(db_->categoryName(ContentType::vod, std::nullopt)), std::nullopt);
    }

    // Toggling returns the new state: true once the item is a favorite, false once it has been
    // removed. Removal deletes the row, so no trace is left behind to be counted.
    void favorites() {
        const CatalogItem zeta = entry("zeta", "Zeta", "a");
        const CatalogItem alfa = entry("alfa", "alfa", "a");
        const CatalogItem channel = entry("9", "Canal", {}, ContentType::live);
        promote({zeta, alfa}, {channel});
        QVERIFY(result(db_->toggleFavorite(zeta)));
        QVERIFY(!result(db_->toggleFavorite(zeta)));
        QVERIFY(!result(db_->isFavorite(ContentType::vod, "zeta")));
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM favorites"), 0);

        for (const auto& item : {zeta, channel, alfa})
            QVERIFY(result(db_->toggleFavorite(item)));
        QVERIFY(result(db_->isFavorite(ContentType::vod, "zeta")));
        // A favorite is identified by type and id together, so the movie "zeta" does not mark a
        // channel with that id.
        QVERIFY(!result(db_->isFavorite(ContentType::live, "zeta")));
        QStringList favoriteIds;
        for (const auto& favorite : result(db_->loadFavorites(ContentType::vod)))
            favoriteIds << favorite.stream_id;
        QCOMPARE(favoriteIds, (QStringList{"alfa", "zeta"}));
        // Toggled as zeta, 9, alfa but listed as alfa, 9, zeta, so the list does not follow the
        // order of toggling.
        QCOMPARE(ids(result(db_->loadFavoriteItems())), (QStringList{"alfa", "9", "zeta"}));
        // Three favorites, one channel, no series and two movies: four different values, so a
        // count placed in the wrong field would be noticed.
        QCOMPARE(result(db_->loadHomeCounts()), (HomeCounts{3, 1, 0, 2}));

        // An entry that left the catalog keeps its favorite row but is not listed.
        promote({zeta}, {channel});
        // The list drops to two entries while the home count stays at three, because the count
        // takes the stored favorites and the list only those still in the catalog.
        QCOMPARE(ids(result(db_->loadFavoriteItems())), (QStringList{"9", "zeta"}));
        QCOMPARE(result(db_->loadHomeCounts()).favorites, 3);
    }

    void homeCountsOfAnEmptyCatalog() { QCOMPARE(result(db_->loadHomeCounts()), HomeCounts{}); }

    void episodes() {
        promote({}, {}, {entry("s1", "Serie", {}, ContentType::series)});
        // No saved time means the episodes were never stored, which a caller can tell apart from
        // an old save.
        QCOMPARE(result(db_->episodesSavedAt("s1")), std::nullopt);
        QList<CatalogEpisode> list;
        for (int i = 1; i <= 60; ++i)
            list << episode(QStringLiteral("a%1").arg(i), 1, i);
        // Season 2 repeats "dup", and season 0 comes last although its number is the lowest, so
        // list order and season order differ on purpose.
        list << episode("b1", 2, 1) << episode("dup", 2, 2, "first") << episode("b3", 2, 3)
             << episode("dup", 2, 4, "last") << episode("c0", 0, 1);
        clock_->setNow(QDateTime::fromMSecsSinceEpoch(1'800'000'000'000));
        result(db_->replaceEpisodes("s1", list));

        QCOMPARE(result(db_->episodesSavedAt("s1")),
                 std::optional(QDateTime::fromMSecsSinceEpoch(1'800'000'000'000)));
        QCOMPARE(result(db_->loadSeasons("s1")), (QList<int>{0, 1, 2}));
        const EpisodePage first = result(db_->loadEpisodePage("s1", 0, 1));
        QCOMPARE(first.total, 60);
        QCOMPARE(first.offset, 0);
        // Episode pages hold 50 items, counted within one season: the 60 episodes of season 1
        // split into 50 and 10.
        QCOMPARE(first.items.size(), 50);
        QCOMPARE(first.items.first().id, "a1");
        const EpisodePage rest = result(db_->loadEpisodePage("s1", 50, 1));
        QCOMPARE(rest.offset, 50);
        QCOMPARE(episodeIds(rest.items).mid(0, 2), (QStringList{"a51", "a52"}));
        QCOMPARE(rest.items.size(), 10);
        // The repeated id keeps its last values and position.
        const EpisodePage second = result(db_->loadEpisodePage("s1", 0, 2));
        QCOMPARE(episodeIds(second.items), (QStringList{"b1", "b3", "dup"}));
        QCOMPARE(second.items.last().title, "last");
        QCOMPARE(second.items.last().episode_number, 4);

        // The next episode may cross into another season: a60 ends season 1 and b1 opens season 2.
        QCOMPARE(result(db_->findNextEpisode("s1", "a60")), std::optional(episode("b1", 2, 1)));
        QCOMPARE(result(db_->findNextEpisode("s1", "b3"))->id, "dup");
        // loadSeasons() puts season 0 first, yet nothing follows c0 here; stepping by season
        // number would have given a1.
        QCOMPARE(result(db_->findNextEpisode("s1", "c0")), std::nullopt); // the last one
        QCOMPARE(result(db_->findNextEpisode("s1", "nope")), std::nullopt);
        QCOMPARE(result(db_->findNextEpisode("other", "a1")), std::nullopt);

        // A failed replacement leaves the stored episodes.
        sql("CREATE TRIGGER refuse BEFORE INSERT ON episodes WHEN NEW.id = 'bad' BEGIN SELECT "
            "RAISE(ABORT, 'x'); END");
        // Both new episodes belong to season 1, so a replacement that stuck part-way, with old
        // rows deleted or "ok" kept, would change the count of 60.
        auto replacing = db_->replaceEpisodes("s1", {episode("ok", 1, 1), episode("bad", 1, 2)});
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, replacing.waitForFinished());
        QCOMPARE(result(db_->loadEpisodePage("s1", 0, 1)).total, 60);
    }

    // At most the last 24 finished programs and the first 56 coming ones are kept, 80 together.
    // Neither side takes over room the other leaves: 10 past and 70 coming give 10 + 56 = 66. With
    // 40 past, the window starts at index 40 - 24 = 16.
    void trimmedGuideWindow_data() {
        QTest::addColumn<int>("past");
        QTest::addColumn<int>("coming");
        QTest::addColumn<int>("firstIndex");
        QTest::addColumn<int>("count");
        QTest::newRow("only past") << 30 << 0 << 6 << 24;
        QTest::newRow("some past, many coming") << 10 << 70 << 0 << 66;
        QTest::newRow("many of both") << 40 << 60 << 16 << 80;
        QTest::newRow("empty") << 0 << 0 << 0 << 0;
    }
    void trimmedGuideWindow() {
        QFETCH(int, past);
        QFETCH(int, coming);
        QFETCH(int, firstIndex);
        QFETCH(int, count);
        const QDateTime now = clock_->now();
        QList<EpgProgram> programs;
        for (int i = 0; i < past + coming; ++i) {
            EpgProgram p;
            p.stream_id = "c";
            p.title = QString::number(i);
            // One-hour programs back to back, with the boundary between past and coming exactly at
            // now: for 10 past, number 9 ends at now and number 10 starts at now. The title
            // carries the index, which identifies the first program kept.
            p.start = now.addSecs(qint64(i - past) * 3600);
            p.end = now.addSecs(qint64(i - past + 1) * 3600 - (i < past ? 0 : 0));
            if (i == past - 1)
                p.end = now; // ends exactly now: already over
            programs << p;
        }
        const auto window = trimGuideWindow(programs, now);
        QCOMPARE(window.size(), count);
        if (count)
            QCOMPARE(window.first().title, QString::number(firstIndex));
    }

    // A guide row is stored under either the item's id or its tvg id, so one channel may have two
    // keys and two channels may share one. The rows below differ in key, times and save age so
    // that each rule decides at least one result.
    void guideRows() {
        CatalogItem one = entry("1", "Uno", {}, ContentType::live);
        one.tvg_id = "shared.tv";
        CatalogItem two = entry("2", "Dos", {}, ContentType::live);
        two.tvg_id = "shared.tv";
        CatalogItem three = entry("3", "Tres", {}, ContentType::live);
        three.tvg_id = "3"; // same as its id: one key
        const qint64 now = nowMs();
        const qint64 hour = 3600'000;
        const auto row = [](const QString& key, const QString& title, std::optional<qint64> start,
                            std::optional<qint64> end, qint64 savedAt) {
            // The four-argument arg() fills %1 to %4 in a single pass and the second call fills
            // the remaining %5. Times are left unquoted so that a missing one becomes SQL NULL and
            // not text.
            return QStringLiteral("INSERT INTO epg_programs(stream_id, title, start_at, end_at, "
                                  "saved_at, has_archive) "
                                  "VALUES('%1', '%2', %3, %4, %5, 1);")
                .arg(key, title, start ? QString::number(*start) : "NULL",
                     end ? QString::number(*end) : "NULL")
                .arg(savedAt);
        };
        QString rows;
        rows += row("shared.tv", "Shared now", now - hour, now + hour, now - 1000);
        rows += row("shared.tv", "Shared older save", now - 2 * hour, now + 2 * hour, now - 2000);
        // Saved ten minutes ago: too old for the default limit used first, but accepted when 15
        // minutes are allowed.
        rows += row("3", "Stale", now - hour, now + hour, now - 10 * 60'000);
        // Ends exactly at now and so counts as over. It is the most recent save for its key, so it
        // would win over "Stale" if the end were treated as inclusive.
        rows += row("3", "Ended", now - 2 * hour, now, now);
        // Without start and end a row still counts as the current program, but it has no place in
        // the channel guide, which is ordered by start.
        rows += row("1", "No times 1", std::nullopt, std::nullopt, now - 500);
        rows += row("1", "No times 2", std::nullopt, std::nullopt, now - 600);
        sql(rows.toStdString());

        const auto nowRows = result(db_->loadNowRows({one, two, three}));
        QCOMPARE(nowRows.keys(), (QStringList{"1", "2"}));
        QCOMPARE(nowRows["1"].title, "No times 1"); // its own key comes first, most recent save
        // Channel 2 has no row under its own id and falls back to the shared key, where two
        // programs are running; the one saved 1 s ago wins over the one saved 2 s ago.
        QCOMPARE(nowRows["2"].title, "Shared now");
        QVERIFY(nowRows["2"].hasArchive());
        QCOMPARE(nowRows["2"].start, std::optional(QDateTime::fromMSecsSinceEpoch(now - hour)));
        QCOMPARE(result(db_->loadNowRows({three}, 15min)).value("3").title, "Stale");

        // More keys than one statement binds.
        QList<CatalogItem> many;
        for (int i = 0; i < 700; ++i)
            many << entry(QStringLiteral("x%1").arg(i), "x", {}, ContentType::live);
        // Placed last, so its row is found only if the final group of keys is queried as well and
        // its result is merged with the earlier ones.
        many << two;
        QCOMPARE(result(db_->loadNowRows(many)).keys(), QStringList{"2"});

        // Channel guide: both keys merged by start, rows without start never listed.
        sql(row("1", "Yesterday", now - 20 * hour, now - 19 * hour, now).toStdString() +
            row("1", "Last week", now - 100 * hour, now - 99 * hour, now).toStdString() +
            row("shared.tv", "Far ahead", now + 50 * hour, now + 51 * hour, now).toStdString());
        QStringList titles;
        for (const auto& p : result(db_->loadChannelGuide(one, 1, 5min)))
            titles << p.title;
        QCOMPARE(titles, (QStringList{"Yesterday", "Shared older save", "Shared now"}));
        titles.clear();
        for (const auto& p : result(db_->loadChannelGuide(one, 30, 5min)))
            titles << p.title;
        QCOMPARE(titles.first(), "Last week"); // 30 days clamp to 14
        // Only rows saved within the staleness count.
        const auto fresh = result(db_->loadChannelGuide(one, 1, 1ms));
        QCOMPARE(fresh.size(), 1);
        QCOMPARE(fresh.first().title, "Yesterday");
    }

    // A save has three outcomes: it is ignored and the earlier row stays, it replaces that row, or
    // the title counts as finished. Finishing removes a movie's row, but moves a series on to the
    // start of its next episode, if there is one.
    void progress_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QString>("episodeId"); // "" for none
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("stored"); // "episode:position:duration", "-" for no row, "kept"
        const int vod = int(ContentType::vod), series = int(ContentType::series),
                  live = int(ContentType::live);
        QTest::newRow("movie below the threshold") << vod << 100'000LL << "" << 29'999LL << "kept";
        QTest::newRow("movie at the threshold")
            << vod << 100'000LL << "" << 30'000LL << ":30000:100000";
        // For a duration of 100,000 ms, 91,999 is still stored and 95,000 counts as finished; a
        // position beyond the end is treated like a finished one.
        QTest::newRow("movie almost finished")
            << vod << 100'000LL << "" << 91'999LL << ":91999:100000";
        QTest::newRow("movie finished") << vod << 100'000LL << "" << 95'000LL << "-";
        QTest::newRow("movie past its end") << vod << 100'000LL << "" << 500'000LL << "-";
        QTest::newRow("negative position") << vod << 100'000LL << "" << -5LL << "kept";
        QTest::newRow("no duration") << vod << 0LL << "" << 50'000LL << "kept";
        QTest::newRow("live") << live << 100'000LL << "" << 50'000LL << "kept";
        QTest::newRow("series without episode") << series << 100'000LL << "" << 50'000LL << "kept";
        QTest::newRow("episode") << series << 100'000LL << "e1" << 50'000LL << "e1:50000:100000";
        // The row moves to e2 with position and duration zero, because nothing of that episode has
        // been played yet.
        QTest::newRow("episode finished") << series << 100'000LL << "e1" << 95'000LL << "e2:0:0";
        QTest::newRow("episode past its end")
            << series << 100'000LL << "e1" << 200'000LL << "e2:0:0";
        QTest::newRow("last episode finished") << series << 100'000LL << "e2" << 95'000LL << "-";
    }
    void progress() {
        QFETCH(int, type);
        QFETCH(qint64, duration);
        QFETCH(QString, episodeId);
        QFETCH(qint64, position);
        QFETCH(QString, stored);
        const auto kind = ContentType(type);
        const CatalogItem item = entry("t", "Title", {}, kind);
        promote({entry("t", "Title")}, {}, {entry("t", "Title", {}, ContentType::series)});
        result(db_->replaceEpisodes("t", {episode("e1", 1, 1), episode("e2", 1, 2)}));
        // An earlier row of the same title.
        sql("INSERT INTO playback_progress VALUES('" + contentTypeText(kind).toStdString() +
            "', 't', " + (kind == ContentType::series ? "'e1'" : "NULL") + ", 1234, 100000, " +
            std::to_string(nowMs()) + ")");
        // The number 0 differs from the stored numbers 1 and 2, so the step from e1 to e2 has to
        // rest on the episode's id.
        const std::optional<CatalogEpisode> ep =
            episodeId.isEmpty() ? std::nullopt : std::optional(episode(episodeId, 1, 0));
        result(db_->savePlaybackProgress(item, std::chrono::milliseconds(duration), ep,
                                         std::chrono::milliseconds(position)));
        // The inner COALESCE turns a movie's null episode into an empty prefix, and the outer one
        // gives "-" when no row exists, so a deleted row and a row without episode stay distinct.
        const QString row = test::textScalar(
            *db_, "SELECT COALESCE((SELECT COALESCE(episode_id, '') || ':' || position_ms || ':' "
                  "|| duration_ms "
                  "FROM playback_progress WHERE stream_id = 't' AND content_type = '" +
                      contentTypeText(kind).toStdString() + "'), '-')");
        if (stored == "kept")
            QVERIFY2(row.contains(":1234:100000"), qPrintable(row));
        else
            QCOMPARE(row, stored);
    }

    void progressPruningAndResume() {
        const CatalogItem movie = entry("m", "Movie");
        const CatalogItem show = entry("s", "Show", {}, ContentType::series);
        promote({movie}, {}, {show});
        result(db_->replaceEpisodes("s", {episode("e5", 1, 5), episode("e6", 1, 6)}));
        // One millisecond past the 30-day limit, the smallest age that is pruned;
        // continueWatching() checks that exactly 30 days still stays.
        const qint64 old = nowMs() - 30LL * 24 * 3600'000 - 1;
        sql("INSERT INTO playback_progress VALUES('vod', 'old', NULL, 40000, 90000, " +
            std::to_string(old) +
            ");"
            "INSERT INTO playback_progress VALUES('live', 'ch', NULL, 40000, 90000, " +
            std::to_string(nowMs()) + ");");
        result(db_->savePlaybackProgress(show, 100s, episode("e5", 1, 5), 40s));
        // Saving one title also cleans the table: the expired movie and the live row both go,
        // although the live row is recent, and only the new row is left.
        QCOMPARE(test::scalar(*db_, "SELECT COUNT(*) FROM playback_progress"), 1);

        QCOMPARE(result(db_->loadResumePosition(show, episode("e5", 1, 5))),
                 std::optional(40'000ms));
        // A series has one progress row, tied to an episode. Asking for another episode, or for
        // none, gives no position rather than that of e5.
        QCOMPARE(result(db_->loadResumePosition(show, episode("e6", 1, 6))), std::nullopt);
        QCOMPARE(result(db_->loadResumePosition(show, std::nullopt)), std::nullopt);
        QCOMPARE(result(db_->loadResumePosition(movie, std::nullopt)), std::nullopt);
        result(db_->savePlaybackProgress(movie, 100s, std::nullopt, 45s));
        QCOMPARE(result(db_->loadResumePosition(movie, std::nullopt)), std::optional(45'000ms));
        result(db_->clearPlaybackProgress(movie));
        QCOMPARE(result(db_->loadResumePosition(movie, std::nullopt)), std::nullopt);
    }

    void continueWatching() {
        QList<CatalogItem> vod;
        for (int i = 0; i < 14; ++i)
            vod << entry(QStringLiteral("m%1").arg(i), QStringLiteral("Movie %1").arg(i));
        CatalogItem show = entry("s", "Show", {}, ContentType::series);
        CatalogItem gone = entry("g", "Gone", {}, ContentType::series);
        promote(vod, {}, {show, gone});
        CatalogEpisode e5 = episode("e5", 2, 5, "Cinco");
        e5.runtime = "45m";
        e5.extension = "mkv";
        e5.direct_source = "http://d/e5";
        result(db_->replaceEpisodes("s", {e5}));
        result(db_->replaceEpisodes("g", {episode("g1", 1, 1)}));

        // The saves are one second apart, m0 at +0 s to m13 at +13 s, followed by "g" at +14 s and
        // "s" at +15 s, so the newest-first order has no ties. Positions from 40 s to 53 s are
        // high enough to be stored and too low to count as finished.
        for (int i = 0; i < 14; ++i) {
            result(db_->savePlaybackProgress(vod[i], 100s, std::nullopt,
                                             40s + std::chrono::seconds(i)));
            clock_->advance(1000);
        }
        result(db_->savePlaybackProgress(gone, 100s, episode("g1", 1, 1), 50s));
        clock_->advance(1000);
        result(db_->savePlaybackProgress(show, 100s, e5, 60s));
        // The series' progress episode is no longer stored: left out.
        sql("DELETE FROM episodes WHERE series_id = 'g'");

        const auto entries = result(db_->loadContinueWatching());
        // The list is limited to 12: "s" and then m13 down to m3. "g" is newer than each of the
        // movies but takes up no place, so the limit applies after unusable rows are dropped.
        QCOMPARE(entries.size(), 12);
        QCOMPARE(entries[0].item.id, "s");
        QCOMPARE(entries[0].episode, std::optional(e5));
        QCOMPARE(entries[0].position, 60'000ms);
        QCOMPARE(entries[0].duration, 100'000ms);
        QCOMPARE(entries[1].item.id, "m13");
        QCOMPARE(entries[1].episode, std::nullopt);
        QCOMPARE(entries[11].item.id, "m3");

        // Entries that left the catalog, and rows past 30 days, drop out.
        promote(vod.mid(0, 13), {}, {});
        const auto kept = result(db_->loadContinueWatching());
        QCOMPARE(kept.size(), 12);
        QCOMPARE(kept.first().item.id, "m12");
        QCOMPARE(kept.last().item.id, "m1");
        // Now the movie rows saved at +0 s, +1 s and +2 s are older than 30 days; +3 s
        // is exactly 30 days old and stays.
        clock_->advance(30LL * 24 * 3600'000 - 12'000);
        const auto recent = result(db_->loadContinueWatching());
        QCOMPARE(recent.size(), 10);
        QCOMPARE(recent.last().item.id, "m3");
    }

    void closedDatabaseRefusesQueries() {
        result(db_->close());
        auto page = db_->loadCatalogPage({}, 0, {}, ContentType::vod);
        QVERIFY_THROWS_EXCEPTION(StateError, page.waitForFinished());
        // On an open database a live save is simply ignored, as progress() shows. On a closed one
        // it still has to fail, so the check for an open database must come before that shortcut.
        auto progress =
            db_->savePlaybackProgress(entry("x", "X", {}, ContentType::live), 1s, {}, 0s);
        QVERIFY_THROWS_EXCEPTION(StateError, progress.waitForFinished());
    }
};

QTEST_GUILESS_MAIN(CatalogDatabaseQueriesTest)
#include "tst_catalog_database_queries.moc"
