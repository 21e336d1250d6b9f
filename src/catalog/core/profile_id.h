#pragma once
// The one local user profile of this release.
#include <QString>

namespace vindrel::catalog {

// Suffixes the saved-provider storage keys and is hashed into catalog file names.
inline const QString kDefaultProfileId = QStringLiteral("default");

} // namespace vindrel::catalog
