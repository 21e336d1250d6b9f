#pragma once
// The ffmpeg program's argument list for turning a source into a fragmented
// MP4 that can be served while it is written, and the readings of its output.
#include "cast/cast_state.h"
#include "catalog/core/records.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vindrel::cast {

// Every provider value is one argument of its own; header names and values
// lose their line breaks, so no value can add a header of its own.
QStringList buildRemuxArguments(const catalog::HeaderMap& headers, Duration start,
                                const QString& sourceUrl, const QString& outputPath);

// The source's duration from a log line such as "Duration: 00:01:30.52".
std::optional<Duration> durationFromLog(const QString& text);

// The media time written, from a statistics line ("... time=00:00:12.34 ...").
std::optional<std::chrono::milliseconds> statisticsTime(const QString& text);

} // namespace vindrel::cast
