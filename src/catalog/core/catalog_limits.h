#pragma once
// Sizes no real provider reaches: a catalog or guide past them is a broken or hostile
// source, refused before it fills the disk (the previous catalog stays).
#include <QString>
#include <QtGlobal>

namespace vindrel::catalog {

struct CatalogLimits {
    // Entries of one content type in one import, and of all types together.
    qsizetype entriesPerList = 1'000'000;
    qsizetype catalogEntries = 2'000'000;
    // Guide programmes kept per channel for each day of the guide window (one a minute),
    // and in all.
    qsizetype programmesPerChannelDay = 1440;
    qsizetype guideProgrammes = 4'000'000;
};

// The limits imports use (each import reads them once, when it starts).
CatalogLimits catalogLimits();
// For tests, which reach the limits with small bodies.
void setCatalogLimits(const CatalogLimits& limits);

// "Tu proveedor ha enviado un catálogo demasiado grande.", translated.
QString catalogTooLargeText();

} // namespace vindrel::catalog
