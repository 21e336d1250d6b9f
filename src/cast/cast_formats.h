#pragma once
// Which sources a screen can be sent, in which form: the URL's extension, the
// MIME type announced to the receiver, and the candidate URLs of a source.
#include "catalog/core/records.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vindrel::cast {

// The text after the last "." of the path's last segment, lower-cased; empty
// when the path ends with "/" or its last segment has no ".".
QString castUrlExtension(const QString& url);

QString castMimeType(const QString& url, catalog::ContentType type);

// A live source with a fallback tries the fallback first; duplicates go.
QStringList castCandidateUrls(const catalog::PlaybackSource& source);

// The refusal text (translated) when the source's form cannot be sent.
std::optional<QString> castFormatRefusal(const catalog::PlaybackSource& source);

} // namespace vindrel::cast
