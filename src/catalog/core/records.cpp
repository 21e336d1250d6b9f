/*
 * Converts content types to and from their stored text, and derives the playback source that uses
 * the alternate headers.
 */
#include "catalog/core/records.h"

namespace vindrel::catalog {

QString contentTypeText(ContentType type) {
    switch (type) {
    case ContentType::live:
        return QStringLiteral("live");
    case ContentType::vod:
        return QStringLiteral("vod");
    case ContentType::series:
        return QStringLiteral("series");
    }
    return {};
}

// Compares against contentTypeText, so both directions share one spelling; "Live" or an empty text
// finds nothing.
std::optional<ContentType> contentTypeFromText(const QString& text) {
    for (auto type : kContentTypes)
        if (contentTypeText(type) == text)
            return type;
    return std::nullopt;
}

PlaybackSource PlaybackSource::withAlternateHeaders() const {
    PlaybackSource copy = *this;
    // The alternate map replaces the primary one whole, without merging; when there is none, the
    // primary headers stay.
    if (alternate_headers)
        copy.headers = *alternate_headers;
    copy.alternate_headers.reset();
    return copy;
}

} // namespace vindrel::catalog
