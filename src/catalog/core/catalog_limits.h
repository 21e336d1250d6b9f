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
    // Bytes, not entries, are what fill memory and the disk: the UTF-8 texts of one entry
    // together (its folded search name aside; room for one text at its character cap and a
    // few short ones), one stream or catch-up URL, and the texts of a whole import.
    qint64 entryTextBytes = 128 * 1024;
    qint64 urlBytes = 16 * 1024;
    qint64 catalogTextBytes = 768LL * 1024 * 1024;
    // Categories of one content type in one import (providers have a few thousand).
    qsizetype categoriesPerList = 100'000;
    // Compressed bodies: real playlists, lists and guides inflate ten- to thirtyfold; a
    // body that has brought more than inflatedBytesFloor and more than inflationRatio
    // times what arrived compressed is text made to fill memory and the disk (a megabyte
    // standing for gigabytes), refused as it inflates.
    qint64 inflatedBytesFloor = 64LL * 1024 * 1024;
    qint64 inflationRatio = 100;
};

// The limits imports use (each import reads them once, when it starts).
CatalogLimits catalogLimits();
// For tests, which reach the limits with small bodies.
void setCatalogLimits(const CatalogLimits& limits);

// "Tu proveedor ha enviado un catálogo demasiado grande.", translated.
QString catalogTooLargeText();
// "Tu proveedor ha enviado una entrada demasiado grande.", translated.
QString entryTooLargeText();
// "Tu proveedor ha enviado demasiadas categorías.", translated.
QString tooManyCategoriesText();

} // namespace vindrel::catalog
