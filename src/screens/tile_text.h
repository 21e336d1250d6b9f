#pragma once
// The small texts that tiles, the details dialog and the series header share.
#include "catalog/core/records.h"

#include <QString>
#include <optional>

namespace vindrel::screens {

// A rating as "7,5": one decimal, "," as separator, ties rounded away from
// zero. None for a text that is not a finite number above zero.
std::optional<QString> formatRating(const std::optional<QString>& rating);

// "20:00 - 21:00  |  Title": the times that exist (local time of day), then the
// title; the title alone without any time.
QString programLine(const catalog::EpgProgram& programme);

// A local time of day as "HH:mm".
QString formatClock(const QDateTime& time);

// "poster:<type>:<id>", the name of a poster shared between screens.
QString posterTransitionTag(const catalog::CatalogItem& item);

// The first text that is not blank, trimmed; none when both are blank.
std::optional<QString> preferNonEmptyText(const std::optional<QString>& first,
                                          const std::optional<QString>& second);

} // namespace vindrel::screens
