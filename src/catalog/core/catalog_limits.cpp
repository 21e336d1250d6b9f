/*
 * Keeps one set of catalog limits for the whole process behind a mutex, and supplies the
 * translated messages for catalog content that is too large.
 */
#include "catalog/core/catalog_limits.h"

#include "common/translation.h"

#include <mutex>

namespace vindrel::catalog {

namespace {
std::mutex limitsMutex;
CatalogLimits currentLimits;
} // namespace

CatalogLimits catalogLimits() {
    std::lock_guard lock(limitsMutex);
    // The copy is made under the lock, so a caller gets one consistent set that later changes do
    // not reach.
    return currentLimits;
}

void setCatalogLimits(const CatalogLimits& limits) {
    std::lock_guard lock(limitsMutex);
    currentLimits = limits;
}

QString catalogTooLargeText() {
    return translate(QStringLiteral("Tu proveedor ha enviado un catálogo demasiado grande."));
}

QString entryTooLargeText() {
    return translate(QStringLiteral("Tu proveedor ha enviado una entrada demasiado grande."));
}

QString tooManyCategoriesText() {
    return translate(QStringLiteral("Tu proveedor ha enviado demasiadas categorías."));
}

} // namespace vindrel::catalog
