// Which file belongs to a provider, moving legacy files, opening, closing, deleting.
#include "catalog/database/catalog_database.h"

#include "common/text.h"

#include <QFileInfo>
#include <filesystem>

namespace vindrel::catalog {

namespace {

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

const char* const kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

void removeIfPresent(const QString& path) {
    std::filesystem::remove(fsPath(path)); // false (no throw) when there is no file
}

// Moves a file named after the legacy key to the current name. Committed rows may
// still sit in the legacy file's "-wal" companion, so they are folded into the main
// file first (the last connection to close removes the WAL); companions that remain
// move with it.
void migrateLegacyFile(const QString& legacyPath, const QString& currentPath) {
    if (legacyPath == currentPath || databaseExists(currentPath) || !databaseExists(legacyPath))
        return;
    {
        SQLite::Database legacy(legacyPath.toStdString(), SQLite::OPEN_READWRITE);
        // Reading rolls back a hot rollback journal; the checkpoint empties a WAL.
        legacy.execAndGet("SELECT COUNT(*) FROM sqlite_master");
        legacy.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // Companions left at the current name by a lost file would be replayed into the
    // moved one.
    for (const char* suffix : kCompanionSuffixes)
        removeIfPresent(currentPath + QLatin1String(suffix));
    std::filesystem::rename(fsPath(legacyPath), fsPath(currentPath));
    for (const char* suffix : kCompanionSuffixes) {
        const QString from = legacyPath + QLatin1String(suffix);
        if (QFileInfo::exists(from))
            std::filesystem::rename(fsPath(from), fsPath(currentPath + QLatin1String(suffix)));
    }
}

} // namespace

QString fnv1a32Hex(const QString& text) {
    quint32 hash = 2166136261u;
    for (const char byte : text.toUtf8()) {
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

QString catalogDatabasePath(const QString& folder, const QString& profileId,
                            const QString& providerKey) {
    return folder + u'/' + QStringLiteral("vindrel_") + fnv1a32Hex(profileId + u'|' + providerKey) +
           QStringLiteral(".db");
}

QString legacyProviderKey(const ProviderConfig& config) {
    if (const auto* xtream = std::get_if<XtreamConfig>(&config))
        return QStringLiteral("xtream|") + trimText(xtream->serverUrl) + u'|' + xtream->username +
               u'|' + xtream->password;
    const auto& m3u = std::get<M3uConfig>(config);
    return QStringLiteral("m3u|") + trimText(m3u.name) + u'|' + trimText(m3u.playlistUrl);
}

bool databaseExists(const QString& path) {
    return QFileInfo(path).isFile();
}

void deleteDatabase(const QString& path) {
    removeIfPresent(path);
    for (const char* suffix : kCompanionSuffixes)
        removeIfPresent(path + QLatin1String(suffix));
}

CatalogDatabase::CatalogDatabase(QString folder, const Clock& clock)
    : folder_(std::move(folder)), clock_(&clock),
      thread_(std::make_unique<DatabaseThread>(QStringLiteral("catalog-db"))) {}

CatalogDatabase::~CatalogDatabase() = default;

QFuture<void> CatalogDatabase::openFile(const QString& path) {
    close();
    filePath_ = path;
    return runConnection([path, workCopy = workCopies_](CatalogConnection& connection) {
        connection.open(path, workCopy);
    });
}

QFuture<void> CatalogDatabase::finishWorkCopy() {
    return runConnection([](CatalogConnection& connection) { connection.finishWorkCopy(); });
}

QFuture<void> CatalogDatabase::openFileReadOnly(const QString& path) {
    close();
    filePath_ = path;
    return runConnection([path](CatalogConnection& connection) { connection.openReadOnly(path); });
}

QFuture<std::optional<QString>> CatalogDatabase::takeDamagedFileSetAside() {
    return runConnection([](CatalogConnection& connection) { return connection.takeSetAside(); });
}

QFuture<bool> CatalogDatabase::rebuildIfDamaged(std::exception_ptr failure, bool everything) {
    return runConnection([failure, everything](CatalogConnection& connection) {
        return connection.rebuildIfDamaged(failure, everything);
    });
}

QFuture<void> CatalogDatabase::open(const ProviderConfig& config, const QString& profileId) {
    close();
    const QString path = catalogDatabasePath(folder_, profileId, providerKey(config));
    const QString legacyPath = catalogDatabasePath(folder_, profileId, legacyProviderKey(config));
    filePath_ = path;
    return runConnection([path, legacyPath](CatalogConnection& connection) {
        migrateLegacyFile(legacyPath, path);
        connection.open(path);
    });
}

QFuture<void> CatalogDatabase::close() {
    filePath_.reset();
    return runConnection([](CatalogConnection& connection) { connection.close(); });
}

QFuture<void> CatalogDatabase::deleteProviderFiles(const ProviderConfig& config,
                                                   const QString& profileId) {
    const QString path = catalogDatabasePath(folder_, profileId, providerKey(config));
    const QString legacyPath = catalogDatabasePath(folder_, profileId, legacyProviderKey(config));
    if (filePath_ == path)
        close();
    return runConnection([path, legacyPath](CatalogConnection&) {
        deleteDatabase(path);
        deleteDatabase(legacyPath);
    });
}

} // namespace vindrel::catalog
