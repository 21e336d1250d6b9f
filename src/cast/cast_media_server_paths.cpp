/*
 * Converts the Qt token and file name for the main constructor: the path becomes wide text on
 * Windows and elsewhere the byte encoding that QFile uses for file names.
 */
#include "cast/cast_media_server.h"

#include <QFile>
#include <QString>

namespace vindrel::cast {

CastMediaServer::CastMediaServer(const QString& token, const QString& mediaFile,
                                 MediaServerTimings timings, MediaServerLimits limits)
    : CastMediaServer(token.toStdString(),
#ifdef _WIN32
                      std::filesystem::path(mediaFile.toStdWString()),
#else
                      std::filesystem::path(QFile::encodeName(mediaFile).toStdString()),
#endif
                      timings, limits) {
}

} // namespace vindrel::cast
