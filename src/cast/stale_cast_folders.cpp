#include "cast/stale_cast_folders.h"

#include <QDir>
#include <QFileInfo>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vindrel::cast {

namespace {

// Looked at without following a link: a folder of ours, or nothing to touch.
bool ownFolder(const QString& path) {
#ifndef _WIN32
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
#else
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() && !info.isJunction();
#endif
}

} // namespace

void cleanStaleCastFolders(const QString& root) {
    const QDir dir(root);
    const QStringList names =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1String(kCastFolderPrefix)))
            continue;
        const QString path = dir.filePath(name);
        if (!ownFolder(path))
            continue;
        // Links inside are removed as links, never followed; a folder that
        // cannot be removed is left for a later run.
        QDir(path).removeRecursively();
    }
}

} // namespace vindrel::cast
