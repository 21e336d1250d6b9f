#include "catalog_commands.h"
#include "import_lock.h"

#include "catalog/core/catalog_logging.h"
#include "catalog/core/import_timings.h"
#include "catalog/core/profile_id.h"
#include "catalog/database/catalog_database.h"
#include "catalog/http/provider_http.h"
#include "catalog/service/catalog_service.h"
#include "common/dropped_failure.h"
#include "common/errors.h"
#include "common/translation.h"
#include "common/wait_for.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include <QCoroFuture>
#include <QFileInfo>
#include <QTextStream>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sqlite3.h>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vindrel::tool {

namespace {

struct Options {
    QStringList positional;
    QHash<QString, QString> named;
    QSet<QString> flags;

    QString require(const QString& name) const {
        if (!named.contains(name))
            throw UsageError(("missing --" + name).toStdString());
        return named.value(name);
    }
};

Options parseOptions(const QStringList& args, const QStringList& valued,
                     const QStringList& flags = {}) {
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith(u"--")) {
            const QString name = a.mid(2);
            if (flags.contains(name)) {
                o.flags.insert(name);
                continue;
            }
            if (!valued.contains(name))
                throw UsageError(("unknown option " + a).toStdString());
            if (i + 1 >= args.size())
                throw UsageError(("missing value for " + a).toStdString());
            o.named.insert(name, args[++i]);
        } else {
            o.positional << a;
        }
    }
    return o;
}

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

template <class T> T await(QFuture<T> f) {
    f.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return f.result();
}

// The catalog file given by --db, opened for reading only on its own database thread:
// looking at a file never changes it.
struct OpenFile {
    explicit OpenFile(const QString& path) : database(QFileInfo(path).absolutePath()) {
        if (!QFileInfo::exists(path))
            throw UsageError(("no catalog file at " + path).toStdString());
        try {
            await(database.openFileReadOnly(QFileInfo(path).absoluteFilePath()));
        } catch (const SQLite::Exception& e) {
            const int primary = e.getErrorCode() & 0xff;
            if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
                throw ToolError(
                    (path + ": the catalog file is damaged (" + e.what() + ")").toStdString());
            throw;
        }
    }
    ~OpenFile() { database.close().waitForFinished(); }
    catalog::CatalogDatabase database;
};

// Work folders of imports that never finished (a crash, Ctrl-C) beside the file: their lock
// is stale, as no live import holds it.
void removeAbandonedWork(const QString& folder) {
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral(".vindrel-import-*")},
                                            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString work = dir.filePath(name);
        {
            ImportLock lock;
            if (!lock.tryLock(work + QStringLiteral("/lock")))
                continue; // an import running now
        }
        QDir(work).removeRecursively();
    }
}

// The file and its write-ahead log (committed rows may still sit there), copied without
// opening either.
void copyCatalogFile(const QString& from, const QString& to) {
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy the catalog file");
    const QString wal = from + QStringLiteral("-wal");
    if (QFileInfo::exists(wal) && !QFile::copy(wal, to + QStringLiteral("-wal")))
        throw std::runtime_error("cannot copy the catalog file's log");
}

// The tables a full synchronisation fills from the provider alone.
bool filledBySync(const std::string& table) {
    return table == "categories" || table == "categories_staging" || table == "streams" ||
           table == "streams_staging";
}

std::string quotedName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

// Column names of every table of one schema of the connection, by table.
std::map<std::string, std::set<std::string>> tableColumns(SQLite::Database& db,
                                                          const std::string& schema) {
    std::map<std::string, std::set<std::string>> out;
    SQLite::Statement tables(db, "SELECT name FROM " + schema +
                                     ".sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                     "'sqlite_%'");
    while (tables.executeStep()) {
        const std::string table = tables.getColumn(0).getString();
        SQLite::Statement columns(db,
                                  "PRAGMA " + schema + ".table_info(" + quotedName(table) + ")");
        auto& names = out[table];
        while (columns.executeStep())
            names.insert(columns.getColumn(1).getString());
    }
    return out;
}

// A file read through this address is never written, not even its log: read-only, and
// without a log beside it immutable (no writer is at work then).
std::string readOnlyAddress(const QString& path) {
    QString address =
        QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro");
    if (!QFileInfo::exists(path + QStringLiteral("-wal")))
        address += QStringLiteral("&immutable=1");
    return address.toStdString();
}

// Into the new work file, before a playlist's synchronisation: every row it would keep
// from the previous file (all but the entries and categories: favorites,
// positions, settings, episodes, guide), read from that file without writing it. The
// result is that of importing into a copy of it. Only a file of exactly this layout
// qualifies; anything else fails, with nothing copied.
void carryOverKeptRows(SQLite::Database& db, const std::string& previous) {
    SQLite::Statement attach(db, "ATTACH DATABASE ? AS old");
    attach.bind(1, previous);
    attach.exec();
    struct Detach {
        SQLite::Database& db;
        ~Detach() {
            try {
                db.exec("DETACH DATABASE old");
            } catch (...) {
                logDroppedFailure(lcCatalog(), "closing the previous catalog file");
            }
        }
    } detach{db};
    if (db.execAndGet("PRAGMA old.user_version").getInt() !=
        db.execAndGet("PRAGMA main.user_version").getInt())
        throw std::runtime_error("the previous catalog file is of another version");
    const auto ours = tableColumns(db, "main");
    if (tableColumns(db, "old") != ours)
        throw std::runtime_error("the previous catalog file has other tables");
    SQLite::Transaction transaction(db);
    for (const auto& [table, columns] : ours) {
        if (filledBySync(table))
            continue;
        std::string list = "rowid";
        for (const std::string& column : columns)
            list += ", " + quotedName(column);
        // The previous file's rows win over any the new file was made with.
        db.exec("INSERT OR REPLACE INTO main." + quotedName(table) + " (" + list + ") SELECT " +
                list + " FROM old." + quotedName(table));
    }
    transaction.commit();
}

// Into the finished work file, just before it takes the file's place: the favorites and
// playback positions as the file holds them now, so that what the user wrote while the
// import ran (the player keeps working on the file) is not lost with the swap. The file is
// only read.
void takeUserRowsOfNow(const QString& workPath, const QString& path) {
    SQLite::Database db(workPath.toStdString(), SQLite::OPEN_READWRITE | SQLITE_OPEN_URI);
    db.exec("PRAGMA busy_timeout = 5000");
    SQLite::Statement attach(db, "ATTACH DATABASE ? AS old");
    attach.bind(1, readOnlyAddress(path));
    attach.exec();
    const auto ours = tableColumns(db, "main");
    const auto theirs = tableColumns(db, "old");
    SQLite::Transaction transaction(db);
    for (const char* table : {"favorites", "playback_progress"}) {
        const auto mine = ours.find(table);
        const auto old = theirs.find(table);
        if (mine == ours.end() || old == theirs.end())
            continue;
        std::string list;
        for (const std::string& column : mine->second)
            if (old->second.count(column))
                list += (list.empty() ? "" : ", ") + quotedName(column);
        db.exec(std::string("DELETE FROM main.") + table);
        db.exec(std::string("INSERT OR IGNORE INTO main.") + table + " (" + list + ") SELECT " +
                list + " FROM old." + table);
    }
    transaction.commit();
    db.exec("DETACH DATABASE old");
}

// The file's own log and index put back into it and removed, before another file takes its
// name: a log left beside the new file would be replayed into it (a crash between the two
// steps), and one removed with its rows still unmerged would lose them. SQLite merges the
// log when its last connection closes; a file it cannot open is being replaced anyway.
void mergeLogInto(const QString& path) {
    if (QFileInfo::exists(path + QStringLiteral("-wal"))) {
        try {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        } catch (...) {
            logDroppedFailure(lcCatalog(), "merging the log of the catalog file replaced");
        }
    }
    for (const char* companion : {"-wal", "-shm"}) {
        const QString name = path + QLatin1String(companion);
        if (QFileInfo::exists(name) && !QFile::remove(name))
            throw std::runtime_error("cannot remove the log of the catalog file replaced");
    }
}

// For the tests of the replacement's crash windows: VINDREL_CATALOG_TOOL_STOP_AFTER names
// a step ("merge", "rename") after which the tool ends at once, as if killed there.
void stopHereIfAsked(const char* step) {
    if (qgetenv("VINDREL_CATALOG_TOOL_STOP_AFTER") == step)
        std::_Exit(kStoppedExitCode);
}

// The rename on disk, not only in the folder's cache: after a power cut the folder names
// either file, never none.
void syncFolder(const QString& folder) {
#if defined(Q_OS_UNIX)
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        throw std::runtime_error("cannot open the catalog file's folder to sync it");
    const int synced = ::fsync(fd);
    ::close(fd);
    if (synced != 0)
        throw std::runtime_error("cannot sync the catalog file's folder");
#else
    Q_UNUSED(folder);
#endif
}

int stats(const QStringList& args) {
    const Options o = parseOptions(args, {"db"});
    OpenFile file(o.require("db"));
    const QList<qint64> c = await(file.database.run([](SQLite::Database& db) {
        auto count = [&db](const char* sql) {
            SQLite::Statement st(db, sql);
            st.executeStep();
            return st.getColumn(0).getInt64();
        };
        QList<qint64> c;
        for (const char* type : {"live", "vod", "series"}) {
            SQLite::Statement st(db, "SELECT COUNT(*) FROM streams WHERE content_type = ?");
            st.bind(1, type);
            st.executeStep();
            c << st.getColumn(0).getInt64();
        }
        c << count("SELECT COUNT(*) FROM categories") << count("SELECT COUNT(*) FROM episodes")
          << count("SELECT COUNT(*) FROM epg_programs") << count("PRAGMA user_version");
        return c;
    }));
    out() << "live: " << c[0] << "\nvod: " << c[1] << "\nseries: " << c[2]
          << "\ncategories: " << c[3] << "\nepisodes: " << c[4] << "\nprogrammes: " << c[5]
          << "\nuser_version: " << c[6] << "\n";
    out().flush();
    return 0;
}

// One line of JSON for an entry, written by RapidJSON so every text is escaped properly.
QByteArray itemLine(const catalog::CatalogItem& item) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    auto text = [&w](const char* key, const std::optional<QString>& value) {
        w.Key(key);
        if (!value) {
            w.Null();
            return;
        }
        const QByteArray utf8 = value->toUtf8();
        w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    };
    w.StartObject();
    text("id", item.id);
    text("name", item.name);
    text("category_id", item.category_id);
    text("icon", item.icon);
    w.EndObject();
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

int page(const QStringList& args) {
    const Options o = parseOptions(args, {"db", "type", "category", "search", "offset"});
    const auto type = catalog::contentTypeFromText(o.require("type"));
    if (!type)
        throw UsageError("--type must be live, vod or series");
    std::optional<QString> category;
    if (o.named.contains("category"))
        category = o.named.value("category");
    bool ok = true;
    const int offset = o.named.contains("offset") ? o.named.value("offset").toInt(&ok) : 0;
    if (!ok || offset < 0)
        throw UsageError("--offset must be a number from 0");
    OpenFile file(o.require("db"));
    const catalog::CatalogPage result =
        await(file.database.loadCatalogPage(category, offset, o.named.value("search"), *type));
    for (const auto& item : result.items)
        out() << QString::fromUtf8(itemLine(item)) << "\n";
    out() << "total: " << result.total << "\n";
    out().flush();
    return 0;
}

catalog::ProviderConfig importConfig(const QString& command, const Options& o) {
    const QStringList& p = o.positional;
    if (command == u"import-xtream") {
        if (p.size() != 3)
            throw UsageError("import-xtream takes SERVER_URL USER PASSWORD");
        return catalog::XtreamConfig{p[0], p[1], p[2]};
    }
    if (p.size() != 1)
        throw UsageError((command + " takes one URL").toStdString());
    if (command == u"import-m3u") {
        std::optional<QString> guide;
        if (o.named.contains("guide"))
            guide = o.named.value("guide");
        return catalog::M3uConfig{QStringLiteral("Playlist M3U"), p[0], guide};
    }
    // import-xmltv: the file's own M3U channels are the guide's channels.
    return catalog::M3uConfig{QStringLiteral("XMLTV"), QStringLiteral("about:blank"), p[0]};
}

// Imports into a new file beside the file and puts it in place only when everything
// worked, so a failed import leaves the file exactly as it was.
int runImport(const QString& command, const QStringList& args) {
    const Options o = parseOptions(args, {"db", "guide"}, {"timings"});
    const bool timings = o.flags.contains(QStringLiteral("timings"));
    const QString path = QFileInfo(o.require("db")).absoluteFilePath();
    const bool guideOnly = command == u"import-xmltv";
    if (guideOnly && !QFileInfo::exists(path))
        throw UsageError(("no catalog file at " + path).toStdString());
    const catalog::ProviderConfig config = importConfig(command, o);
    // For the tests of the whole-download limit, which cannot wait half an hour.
    if (const qint64 limitMs = qEnvironmentVariableIntValue("VINDREL_DOWNLOAD_TIME_LIMIT_MS");
        limitMs > 0)
        catalog::setDownloadTimeLimit(std::chrono::milliseconds(limitMs));

    // One import of a file at a time: two would each replace it with their own copy, and
    // whatever the first wrote would be lost while both reported success. A lock left by a
    // process that died is taken over, and so is a lock file it left empty or garbled.
    ImportLock fileLock;
    if (!fileLock.tryLock(path + QStringLiteral(".lock")))
        throw ToolError((path + ": another import of this catalog file is running").toStdString());

    removeAbandonedWork(QFileInfo(path).absolutePath());
    QTemporaryDir work(QFileInfo(path).absolutePath() + QStringLiteral("/.vindrel-import-XXXXXX"));
    if (!work.isValid())
        throw std::runtime_error("cannot create a work folder beside the catalog file");
    ImportLock workLock;
    workLock.tryLock(work.filePath(QStringLiteral("lock")));
    const QString workPath = work.filePath(QStringLiteral("catalog.db"));
    const bool previous = QFileInfo::exists(path);
    // A playlist's synchronisation replaces every entry and keeps only the other rows:
    // those are read from the file into a new one. A guide import keeps the entries, and
    // an Xtream one looks at them (every list empty fails only over a previous catalog),
    // so those work on a copy. Either way only the new file is written, and it takes the
    // file's place once the import worked.
    const bool carryOver = previous && command == u"import-m3u";
    if (previous && !carryOver)
        copyCatalogFile(path, workPath);

    QElapsedTimer timer;
    timer.start();
    // --timings: when each step ended, and the import's stages, as "name value" lines.
    qint64 stepStart = 0;
    const auto step = [&](const char* name) {
        if (!timings)
            return;
        const qint64 now = timer.nsecsElapsed();
        out() << "timing." << name << " " << QString::number((now - stepStart) / 1e9, 'f', 4)
              << "\n";
        out().flush();
        stepStart = now;
    };
    catalog::ProgressListener listener = [timings, &timer](const catalog::CatalogProgress& p) {
        if (timings)
            out() << "[" << QString::number(timer.nsecsElapsed() / 1e9, 'f', 3) << " s] ";
        out() << p.message;
        if (p.fraction)
            out() << " (" << qRound(*p.fraction * 100) << " %)";
        out() << "\n";
        out().flush();
    };
    qint64 entries = 0;
    qint64 programmes = 0;
    bool damaged = false;
    {
        catalog::CatalogService service(work.path());
        // Only the copy is written, and it replaces the file once everything worked: it
        // needs no log of its own, only one sync at the end.
        service.database().setFilesAreWorkCopies(true);
        waitForTask(service.activateProvider(config, catalog::kDefaultProfileId, workPath));
        if (carryOver) {
            bool carried = false;
            try {
                const std::string previousFile = readOnlyAddress(path);
                await(service.database().run(
                    [previousFile](SQLite::Database& db) { carryOverKeptRows(db, previousFile); }));
                carried = true;
            } catch (...) {
                // A damaged file or one of another layout: a copy of it is opened as the
                // player would open it (upgraded, or set aside and made again).
                logDroppedFailure(lcCatalog(), "reading the previous catalog file",
                                  std::current_exception());
            }
            if (!carried) {
                waitForTask(service.reset());
                for (const char* companion : {"", "-journal", "-wal", "-shm"})
                    QFile::remove(workPath + QLatin1String(companion));
                copyCatalogFile(path, workPath);
                waitForTask(service.activateProvider(config, catalog::kDefaultProfileId, workPath));
            }
        }
        damaged = await(service.database().takeDamagedFileSetAside()).has_value();
        step("open");
        if (damaged) {
            out() << "the catalog file is damaged; it is rebuilt from the provider\n";
            out().flush();
        }
        if (guideOnly) {
            const auto outcome =
                waitForTask(service.importGuide(*std::get<catalog::M3uConfig>(config).epgUrl,
                                                listener, service.requireActiveSource()));
            if (!outcome.imported)
                throw UserFacingError(
                    translate(QStringLiteral("La guía no está disponible ahora mismo.")));
        } else {
            waitForTask(service.syncCatalog(listener));
        }
        // Damage the import met (a guide page, the favorites) made the copy again: the
        // file it came from is damaged too, and is kept aside like one found at opening.
        if (!damaged && await(service.database().takeDamagedFileSetAside()).has_value()) {
            damaged = true;
            out() << "the catalog file is damaged; it was rebuilt from the provider\n";
            out().flush();
        }
        step("import");
        const QList<qint64> counts = await(service.database().run([](SQLite::Database& db) {
            SQLite::Statement a(db, "SELECT COUNT(*) FROM streams");
            SQLite::Statement b(db, "SELECT COUNT(*) FROM epg_programs");
            a.executeStep();
            b.executeStep();
            return QList<qint64>{a.getColumn(0).getInt64(), b.getColumn(0).getInt64()};
        }));
        entries = counts[0];
        programmes = counts[1];
        step("counts");
        await(service.database().finishWorkCopy());
        step("sync");
        waitForTask(service.reset());
        step("close");
    }
    if (previous && !damaged) {
        try {
            takeUserRowsOfNow(workPath, path);
        } catch (...) {
            // The rows read when the import began stay.
            logDroppedFailure(lcCatalog(), "reading the favorites and positions written meanwhile",
                              std::current_exception());
        }
    }
    if (damaged) {
        const QString aside = catalog::setDamagedFileAside(path);
        out() << "the damaged file is kept as " << aside << "\n";
        out().flush();
    }
    mergeLogInto(path);
    stopHereIfAsked("merge");
    std::error_code error;
    std::filesystem::rename(workPath.toStdString(), path.toStdString(), error);
    if (error)
        throw std::runtime_error("cannot put the imported catalog in place: " + error.message());
    stopHereIfAsked("rename");
    syncFolder(QFileInfo(path).absolutePath());
    step("replace");
    if (timings)
        for (int stage = 0; stage < int(catalog::ImportStage::count); ++stage)
            out() << "timing.stage" << stage << " "
                  << QString::number(
                         catalog::ImportTimings::process().seconds(catalog::ImportStage(stage)),
                         'f', 4)
                  << "\n";
    out() << "imported: " << entries << " entries, " << programmes << " programmes in "
          << QString::number(timer.elapsed() / 1000.0, 'f', 2) << " s\n";
    out().flush();
    return 0;
}

} // namespace

QString usageText() {
    return QStringLiteral(
        "usage:\n"
        "  vindrel-catalog import-m3u PLAYLIST_URL [--guide GUIDE_URL] --db FILE [--timings]\n"
        "  vindrel-catalog import-xmltv GUIDE_URL --db FILE [--timings]\n"
        "  vindrel-catalog import-xtream SERVER_URL USER PASSWORD --db FILE [--timings]\n"
        "  vindrel-catalog stats --db FILE\n"
        "  vindrel-catalog page --db FILE --type live|vod|series [--category ID] [--search TEXT] "
        "[--offset N]\n");
}

int runCommand(const QStringList& args) {
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    if (command == u"stats")
        return stats(rest);
    if (command == u"page")
        return page(rest);
    if (command == u"import-m3u" || command == u"import-xtream" || command == u"import-xmltv")
        return runImport(command, rest);
    throw UsageError(("unknown command " + command).toStdString());
}

} // namespace vindrel::tool
