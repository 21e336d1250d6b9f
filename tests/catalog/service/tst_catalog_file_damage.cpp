// A catalog file damaged anywhere (entries and their indexes, categories, settings,
// episodes, guide, the user's favorites and positions) is set aside and made again by
// whatever meets the damage (a playlist's synchronisation, an Xtream one, a guide alone, a
// read), keeping what of the user's rows can be read; a healthy file is never set aside,
// whatever the network does or whatever columns a newer release added to it.
#include "catalog/service/catalog_service.h"
#include "common/errors.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

using namespace vindrel;
using namespace vindrel::catalog;
using vindrel::test::FixtureReply;
using vindrel::test::FixtureServer;

namespace {

const QString kProfile = QStringLiteral("default");
constexpr int kChannels = 20;
constexpr int kProgrammesPerChannel = 60;
constexpr int kFavorites = 3000;
constexpr int kProgressRows = 600;
constexpr int kGroupedChannels = 400;

QByteArray playlist() {
    QByteArray m3u = "#EXTM3U\n";
    for (int i = 0; i < kChannels; ++i)
        m3u += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\" group-title=\"TV\",Canal " +
               QByteArray::number(i) + "\nhttp://127.0.0.1/live/" + QByteArray::number(i) + ".ts\n";
    return m3u;
}

// Every channel in a group of its own, so that entries and categories both fill pages.
QByteArray playlistOfGroups() {
    QByteArray m3u = "#EXTM3U\n";
    const QByteArray padding(80, 'p');
    for (int i = 0; i < kGroupedChannels; ++i)
        m3u += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\" group-title=\"Grupo " +
               QByteArray::number(i) + " " + padding + "\",Canal " + QByteArray::number(i) + " " +
               padding + "\nhttp://127.0.0.1/live/" + QByteArray::number(i) + ".ts\n";
    return m3u;
}

QByteArray xtreamStreams() {
    QByteArray list = "[";
    for (int i = 1; i <= 50; ++i)
        list += (i > 1 ? ",{" : "{") + QByteArray("\"stream_id\":") + QByteArray::number(i) +
                ",\"name\":\"Canal " + QByteArray::number(i) + "\",\"category_id\":\"1\"}";
    return list + "]";
}

// Programmes of every channel from an hour ago, one a minute, with descriptions long
// enough to fill many pages.
QByteArray guide() {
    QByteArray xml = "<?xml version=\"1.0\"?>\n<tv>\n";
    const QDateTime from = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const auto at = [&](int minutes) {
        return from.addSecs(60 * minutes).toString(QStringLiteral("yyyyMMddHHmmss")).toUtf8() +
               " +0000";
    };
    const QByteArray description(200, 'd');
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < kProgrammesPerChannel; ++i)
            xml += "<programme channel=\"c" + QByteArray::number(c) + "\" start=\"" + at(i) +
                   "\" stop=\"" + at(i + 1) + "\"><title>P" + QByteArray::number(i) +
                   "</title><desc>" + description + "</desc></programme>\n";
    return xml + "</tv>\n";
}

template <class T> T query(CatalogDatabase& db, std::function<T(SQLite::Database&)> fn) {
    auto f = db.run(std::move(fn));
    f.waitForFinished();
    return f.result();
}

qint64 count(CatalogDatabase& db, const std::string& sql) {
    return query<qint64>(db, [sql](SQLite::Database& d) {
        SQLite::Statement st(d, sql);
        st.executeStep();
        return st.getColumn(0).getInt64();
    });
}

// Every row of the statement stepped through.
void readAll(CatalogDatabase& db, const std::string& sql) {
    auto f = db.run([sql](SQLite::Database& d) {
        SQLite::Statement st(d, sql);
        while (st.executeStep()) {
        }
    });
    f.waitForFinished();
}

QString integrity(CatalogDatabase& db) {
    return query<QString>(db, [](SQLite::Database& d) {
        return QString::fromStdString(d.execAndGet("PRAGMA integrity_check").getString());
    });
}

QStringList setAside(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.damaged-*")});
}

// Favorites and positions of the user, written straight into the file.
void addUserRows(const QString& path) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(db);
    SQLite::Statement favorite(
        db, "INSERT INTO favorites(content_type, stream_id, name) VALUES ('live', ?, ?)");
    for (int i = 0; i < kFavorites; ++i) {
        favorite.bind(1, "fav" + std::to_string(i));
        favorite.bind(2, "Favorito " + std::to_string(i) + std::string(60, 'f'));
        favorite.exec();
        favorite.reset();
    }
    SQLite::Statement progress(db, "INSERT INTO playback_progress(content_type, stream_id, "
                                   "position_ms, duration_ms, updated_at) VALUES ('vod', ?, 60000, "
                                   "600000, ?)");
    for (int i = 0; i < kProgressRows; ++i) {
        progress.bind(1, "movie" + std::to_string(i) + std::string(40, 'm'));
        progress.bind(2, int64_t(QDateTime::currentMSecsSinceEpoch()));
        progress.exec();
        progress.reset();
    }
    // A series' episodes, enough for pages of the table and of its index.
    SQLite::Statement episode(db, "INSERT INTO episodes(series_id, id, title, title_norm, "
                                  "season, episode_number) VALUES ('s1', ?, ?, ?, 1, ?)");
    for (int i = 0; i < 2000; ++i) {
        const std::string title = "Episodio " + std::to_string(i) + std::string(60, 't');
        episode.bind(1, "e" + std::to_string(i));
        episode.bind(2, title);
        episode.bind(3, title);
        episode.bind(4, i);
        episode.exec();
        episode.reset();
    }
    transaction.commit();
}

// Random bytes over one leaf page of the table or index (its second when it has more than
// one), with the log merged first.
void damageLeafPage(const QString& path, const char* table) {
    qint64 page = 0;
    int pageSize = 0;
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        pageSize = db.execAndGet("PRAGMA page_size").getInt();
        SQLite::Statement leaf(db, "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = "
                                   "'leaf' ORDER BY pageno LIMIT 2");
        leaf.bind(1, table);
        while (leaf.executeStep())
            page = leaf.getColumn(0).getInt64();
    }
    QVERIFY2(page > 0, table);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek((page - 1) * pageSize));
    QByteArray noise(pageSize, Qt::Uninitialized);
    QRandomGenerator generator(48);
    for (char& c : noise)
        c = char(generator.bounded(256));
    QCOMPARE(file.write(noise), qint64(pageSize));
}

// A read of what the damage is in, as the screens make them.
std::string readOf(const QByteArray& name) {
    if (name == "idx_streams_type_name")
        return "SELECT COUNT(*) FROM streams INDEXED BY idx_streams_type_name WHERE content_type "
               "= 'live' AND name_norm > ''";
    if (name == "idx_episodes_series")
        return "SELECT COUNT(*) FROM episodes INDEXED BY idx_episodes_series WHERE series_id = "
               "'s1' AND season = 1";
    return "SELECT * FROM " + name.toStdString();
}

} // namespace

class CatalogFileDamageTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { appLanguageNotifier().setValue(AppLanguage::es); }

    void damageAnywhereIsRepaired_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::newRow("a page of the guide") << QByteArray("epg_programs");
        QTest::newRow("a page of the favorites") << QByteArray("favorites");
    }
    // The synchronisation itself works over such a file (the guide only reports itself
    // unavailable, favorites are not read at all); the damage is still found and the file
    // made again, with the guide downloaded anew and the user's rows kept where readable.
    void damageAnywhereIsRepaired() {
        QFETCH(QByteArray, table);
        FixtureServer server;
        server.on("/list.m3u", FixtureReply::text(playlist()));
        server.on("/guide.xml", FixtureReply::text(guide()));
        test::TempDir dir;
        const M3uConfig config{"L", server.url("/list.m3u").toString(),
                               server.url("/guide.xml").toString()};
        QString path;
        qint64 programmes = 0;
        {
            CatalogService service(dir.path());
            waitForTask(service.activateProvider(config, kProfile));
            waitForTask(service.syncCatalog());
            programmes = count(service.database(), "SELECT COUNT(*) FROM epg_programs");
            QCOMPARE(programmes, qint64(kChannels * kProgrammesPerChannel));
            path = *service.database().filePath();
        }
        addUserRows(path);
        damageLeafPage(path, table.constData());

        CatalogService service(dir.path());
        waitForTask(service.activateProvider(config, kProfile));
        waitForTask(service.syncCatalog());
        CatalogDatabase& db = service.database();
        QCOMPARE(integrity(db), QStringLiteral("ok"));
        QVERIFY2(!setAside(dir.path()).isEmpty(),
                 qPrintable(QDir(dir.path()).entryList().join(u' ')));
        QCOMPARE(count(db, "SELECT COUNT(*) FROM streams"), qint64(kChannels));
        QCOMPARE(count(db, "SELECT COUNT(*) FROM epg_programs"), programmes);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM playback_progress"), qint64(kProgressRows));
        const qint64 favorites = count(db, "SELECT COUNT(*) FROM favorites");
        if (table == "favorites") {
            // One page of rows is lost; those before it and after it are read.
            QVERIFY2(favorites < kFavorites && favorites > kFavorites - 200,
                     qPrintable(QString::number(favorites)));
        } else {
            QCOMPARE(favorites, qint64(kFavorites));
        }
    }

    void damageMetAnywhereIsRepaired_data() {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QString>("meets");
        const char* const names[] = {
            "streams",          "idx_streams_type_name", "categories",   "metadata",
            "episodes",         "idx_episodes_series",   "epg_programs", "favorites",
            "playback_progress"};
        for (const char* name : names)
            for (const char* meets : {"playlist", "xtream", "guide", "read"})
                QTest::addRow("%s, %s", name, meets)
                    << QByteArray(name) << QString::fromLatin1(meets);
    }
    void damageMetAnywhereIsRepaired() {
        QFETCH(QByteArray, damaged);
        QFETCH(QString, meets);
        FixtureServer server;
        server.on("/list.m3u", FixtureReply::text(playlistOfGroups()));
        server.on("/guide.xml", FixtureReply::text(guide()));
        server.on("/player_api.php", [](const test::RecordedRequest& r) {
            const QString action = r.queryValue(QStringLiteral("action")).value_or(QString());
            if (action.isEmpty())
                return FixtureReply::json("{\"user_info\":{\"auth\":1},\"server_info\":{}}");
            if (action == u"get_live_streams")
                return FixtureReply::json(xtreamStreams());
            return FixtureReply::json("[]");
        });
        test::TempDir dir;
        const M3uConfig m3u{"L", server.url("/list.m3u").toString(),
                            server.url("/guide.xml").toString()};
        const XtreamConfig xtream{server.baseUrl(), "u", "p"};
        const QString path = dir.file("catalog.db");
        {
            CatalogService service(dir.path());
            waitForTask(service.activateProvider(m3u, kProfile, path));
            waitForTask(service.syncCatalog());
            QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM epg_programs"),
                     qint64(kChannels * kProgrammesPerChannel));
        }
        addUserRows(path);
        damageLeafPage(path, damaged.constData());

        CatalogService service(dir.path());
        if (meets == u"xtream")
            waitForTask(service.activateProvider(xtream, kProfile, path));
        else
            waitForTask(service.activateProvider(m3u, kProfile, path));
        CatalogDatabase& db = service.database();
        if (meets == u"playlist" || meets == u"xtream") {
            waitForTask(service.syncCatalog());
        } else if (meets == u"guide") {
            const GuideImportOutcome outcome = waitForTask(service.importGuide(
                server.url("/guide.xml").toString(), {}, service.requireActiveSource()));
            QVERIFY(outcome.imported);
        } else {
            try {
                readAll(db, readOf(damaged));
            } catch (...) {
                // the read that met the damage may fail; the file is made again all the same
            }
        }

        QVERIFY2(!setAside(dir.path()).isEmpty(),
                 qPrintable(QDir(dir.path()).entryList().join(u' ')));
        QCOMPARE(integrity(db), QStringLiteral("ok"));
        if (meets == u"playlist")
            QCOMPARE(count(db, "SELECT COUNT(*) FROM streams"), qint64(kGroupedChannels));
        if (meets == u"xtream")
            QCOMPARE(count(db, "SELECT COUNT(*) FROM streams"), qint64(50));
        if (meets == u"guide" || meets == u"playlist")
            QCOMPARE(count(db, "SELECT COUNT(*) FROM epg_programs"),
                     qint64(kChannels * kProgrammesPerChannel));
        // One page of rows of a damaged table is lost; those before it and after it are read.
        const auto kept = [&](const char* table, int rows) {
            const qint64 n = count(db, std::string("SELECT COUNT(*) FROM ") + table);
            if (damaged == table)
                QVERIFY2(n < rows && n > rows - 300, qPrintable(QString::number(n)));
            else
                QCOMPARE(n, qint64(rows));
        };
        kept("favorites", kFavorites);
        kept("playback_progress", kProgressRows);
    }
    void healthyFileStays_data() {
        QTest::addColumn<bool>("online");
        QTest::newRow("provider unreachable") << false;
        QTest::newRow("provider answers") << true;
    }
    // A file a newer release wrote (a column of its own in several tables) is used as it is:
    // a failed download keeps its catalog, a working one refreshes it in place.
    void healthyFileStays() {
        QFETCH(bool, online);
        auto server = std::make_unique<FixtureServer>();
        server->on("/list.m3u", FixtureReply::text(playlist()));
        test::TempDir dir;
        const M3uConfig config{"L", server->url("/list.m3u").toString(), std::nullopt};
        QString path;
        {
            CatalogService service(dir.path());
            waitForTask(service.activateProvider(config, kProfile));
            waitForTask(service.syncCatalog());
            path = *service.database().filePath();
        }
        addUserRows(path);
        {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            for (const char* table : {"streams", "streams_staging", "favorites", "epg_programs"})
                db.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN newer_release TEXT");
        }
        if (!online)
            server.reset();

        CatalogService service(dir.path());
        waitForTask(service.activateProvider(config, kProfile));
        bool failed = false;
        try {
            waitForTask(service.syncCatalog());
        } catch (...) {
            failed = true;
        }
        QCOMPARE(failed, !online);
        QVERIFY2(setAside(dir.path()).isEmpty(),
                 qPrintable(QDir(dir.path()).entryList().join(u' ')));
        CatalogDatabase& db = service.database();
        QCOMPARE(count(db, "SELECT COUNT(*) FROM streams"), qint64(kChannels));
        QCOMPARE(count(db, "SELECT COUNT(*) FROM favorites"), qint64(kFavorites));
        QCOMPARE(count(db, "SELECT COUNT(*) FROM playback_progress"), qint64(kProgressRows));
    }
};

QTEST_GUILESS_MAIN(CatalogFileDamageTest)
#include "tst_catalog_file_damage.moc"
