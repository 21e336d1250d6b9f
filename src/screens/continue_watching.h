#pragma once
// The continue-watching row's texts and marks: remaining time, progress,
// episode labels and the resume question, and the row of one card as the
// home screen's list shows it.
#include "catalog/core/records.h"
#include "common/text.h"

#include <QString>
#include <chrono>

namespace vindrel::screens {

// An episode entry of duration zero: stored for the episode after one watched
// almost to the end, always at position zero.
bool isNextEpisodeEntry(const catalog::ContinueWatchingEntry& entry);

// "Siguiente episodio", "Quedan 12 min" or "Quedan 1 h 05 min" (minutes rounded up).
QString remainingTimeText(const catalog::ContinueWatchingEntry& entry);

// Position over duration clamped to 0..1; 0 without a duration.
double progressFraction(const catalog::ContinueWatchingEntry& entry);

// "T01 E05": season and episode with at least two digits each.
QString episodeLabel(const catalog::CatalogEpisode& episode);

using vindrel::formatPlaybackTime;

// The resume dialog's text: the question, after the episode's label and title
// for an episode.
QString resumeQuestion(const catalog::ContinueWatchingEntry& entry);

// A card of the row.
struct ContinueWatchingRow {
    QString key; // "<type>:<id>": one progress row per movie or series
    QString name;
    QString image;
    QString remainingText;
    double progress = 0;
    bool showProgress = false;
    QString episodeLabel; // empty for a movie
    bool isNextEpisode = false;
    bool operator==(const ContinueWatchingRow&) const = default;
};

ContinueWatchingRow continueWatchingRow(const catalog::ContinueWatchingEntry& entry);

} // namespace vindrel::screens
