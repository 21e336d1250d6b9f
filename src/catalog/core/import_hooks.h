#pragma once
// What an import needs from its caller (the catalog service): where progress goes, and
// how to tell that the provider it started for is still the active one.
#include "catalog/core/records.h"

#include <functional>
#include <optional>

namespace vindrel::catalog {

// Receives progress messages, already translated. May be empty.
using ImportProgress = std::function<void(const CatalogProgress&)>;

// Throws (UserFacingError "Se ha cambiado de proveedor.") when the provider the import
// started for is no longer active. Called on the UI thread before every write. May be empty.
using ProviderStillActive = std::function<void()>;

inline void reportImportProgress(const ImportProgress& progress, const QString& message,
                                 std::optional<double> fraction) {
    if (progress)
        progress(CatalogProgress{message, fraction});
}

inline void expectStillActive(const ProviderStillActive& check) {
    if (check)
        check();
}

} // namespace vindrel::catalog
