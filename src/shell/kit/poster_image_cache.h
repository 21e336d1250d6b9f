#pragma once
// The one cache of every poster, logo and still of the catalog screens.
#include "platform/image_cache.h"

namespace vindrel::shell {

// The QML image provider id: "image://poster/<address>".
inline const QString kPosterImageProviderId = QStringLiteral("poster");

// Created at its first use (on the UI thread) and kept for the whole process.
platform::ImageCache& posterImageCache();

} // namespace vindrel::shell
