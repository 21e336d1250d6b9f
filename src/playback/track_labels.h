#pragma once
// Texts of audio and subtitle tracks: language names in the app language,
// the label parts of a track and numbers for labels that repeat.
#include "catalog/core/records.h"

#include <QStringList>
#include <optional>

namespace vindrel::playback {

// "es", "spa", "es-419"... -> the translated language name; an unknown code
// as it is; empty or "und" -> none.
std::optional<QString> languageDisplayName(const catalog::OptText& code);

// The language name, the title when it says more than the language, and
// "Forzados"; joined with " · ", or the fallback when there are none.
QString trackLabel(const QString& fallback, const catalog::OptText& title,
                   const catalog::OptText& language, bool forced = false);

// Labels that repeat get " 1", " 2"... in list order.
QStringList numberDuplicateLabels(const QStringList& labels);

} // namespace vindrel::playback
