/*
 * Places the shared image cache in a posters folder under Qt's cache location; it is never
 * deleted, so no destructor runs at exit.
 */
#include "shell/kit/poster_image_cache.h"

#include <QDir>
#include <QStandardPaths>

namespace vindrel::shell {

platform::ImageCache& posterImageCache() {
    static platform::ImageCache* cache = new platform::ImageCache(
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
            .filePath(QStringLiteral("posters")));
    return *cache;
}

} // namespace vindrel::shell
