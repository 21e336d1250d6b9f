/*
 * Derives, from a URL or a catalog source, the extension, the MIME type, the candidate URLs and,
 * where needed, a refusal text. castMimeType and castFormatRefusal both build on castUrlExtension,
 * so the form is judged from the URL's text alone. The refusal looks only at the first candidate,
 * which makes the order set by castCandidateUrls decide which URL counts.
 */
#include "cast/cast_formats.h"

#include "common/translation.h"

#include <QUrl>

namespace vindrel::cast {

QString castUrlExtension(const QString& url) {
    // Parsing first keeps the query out: "/a/B.TS?x=1.mp4" has the path "/a/B.TS", the segment
    // "B.TS" and the result "ts".
    const QString path = QUrl(url, QUrl::TolerantMode).path();
    const QString segment = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = segment.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    return segment.mid(dot + 1).toLower();
}

QString castMimeType(const QString& url, catalog::ContentType type) {
    const QString ext = castUrlExtension(url);
    if (ext == u"m3u8")
        return QStringLiteral("application/vnd.apple.mpegurl");
    if (ext == u"ts" || ext == u"m2ts" || ext == u"mpegts")
        return QStringLiteral("video/mp2t");
    if (ext == u"mkv")
        return QStringLiteral("video/x-matroska");
    if (ext == u"avi")
        return QStringLiteral("video/x-msvideo");
    if (ext == u"webm")
        return QStringLiteral("video/webm");
    if (ext == u"mpd")
        return QStringLiteral("application/dash+xml");
    return type == catalog::ContentType::live ? QStringLiteral("video/mp2t")
                                              : QStringLiteral("video/mp4");
}

QStringList castCandidateUrls(const catalog::PlaybackSource& source) {
    QStringList urls;
    if (source.content_type == catalog::ContentType::live && source.fallback_url)
        urls << *source.fallback_url;
    urls << source.url;
    // Keeps the first occurrence, so the fallback's place at the front survives.
    urls.removeDuplicates();
    return urls;
}

std::optional<QString> castFormatRefusal(const catalog::PlaybackSource& source) {
    // The empty entry lets a live source without an extension through; other content types without
    // one are refused before the list is consulted.
    static const QStringList accepted = {QString(),
                                         QStringLiteral("m3u8"),
                                         QStringLiteral("ts"),
                                         QStringLiteral("m2ts"),
                                         QStringLiteral("mpegts"),
                                         QStringLiteral("mp4"),
                                         QStringLiteral("m4v"),
                                         QStringLiteral("mkv"),
                                         QStringLiteral("webm"),
                                         QStringLiteral("mpd")};
    // The list has at least source.url in it, so constFirst has an element to return.
    const QString ext = castUrlExtension(castCandidateUrls(source).constFirst());
    if (ext.isEmpty() && source.content_type != catalog::ContentType::live)
        return translate(QStringLiteral("No se puede identificar el formato de este contenido para "
                                        "enviarlo de forma segura a Google Cast."));
    if (accepted.contains(ext))
        return std::nullopt;
    // Having a MIME type above is not enough: "avi" is missing from the list and is refused as
    // ".avi".
    return translate(QStringLiteral("El formato .{extension} no es compatible con Google Cast."),
                     {{QStringLiteral("extension"), ext}});
}

} // namespace vindrel::cast
