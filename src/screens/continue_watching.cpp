/*
 * Turns a continue-watching entry into the texts and values its card shows, and into the question
 * asked before resuming. continueWatchingRow() gathers the card from the other functions, which
 * compute from the entry alone and keep no state. A next-episode entry is handled apart, since its
 * zero duration leaves no time or fraction to work out.
 */
#include "screens/continue_watching.h"

#include "common/text.h"
#include "common/translation.h"

namespace vindrel::screens {

using namespace std::chrono;

bool isNextEpisodeEntry(const catalog::ContinueWatchingEntry& entry) {
    return entry.episode.has_value() && entry.duration.count() == 0;
}

QString remainingTimeText(const catalog::ContinueWatchingEntry& entry) {
    if (isNextEpisodeEntry(entry))
        return translate(QStringLiteral("Siguiente episodio"));
    // The std::chrono:: prefix is needed: the variable being declared already hides the
    // unqualified name seconds inside its own initializer.
    const qint64 seconds =
        duration_cast<std::chrono::seconds>(entry.duration - entry.position).count();
    // Rounds up: 61 s left gives (61 + 59) / 60 = 2 minutes. 3541 s gives 60 and so takes the
    // hours form, "1 h 00 min".
    const qint64 minutes = (seconds + 59) / 60;
    if (minutes < 60)
        return translate(QStringLiteral("Quedan {minutes} min"),
                         {{QStringLiteral("minutes"), minutes}});
    return translate(QStringLiteral("Quedan {hours} h {minutes} min"),
                     {{QStringLiteral("hours"), minutes / 60},
                      {QStringLiteral("minutes"),
                       QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'))}});
}

double progressFraction(const catalog::ContinueWatchingEntry& entry) {
    // Keeps the division below away from a zero duration.
    if (entry.duration.count() <= 0)
        return 0;
    return std::clamp(double(entry.position.count()) / double(entry.duration.count()), 0.0, 1.0);
}

// The width of 2 is a minimum: 5 becomes 05, while 120 keeps its three digits.
QString episodeLabel(const catalog::CatalogEpisode& episode) {
    return translate(QStringLiteral("T{season} E{episode}"),
                     {{QStringLiteral("season"),
                       QStringLiteral("%1").arg(episode.season, 2, 10, QLatin1Char('0'))},
                      {QStringLiteral("episode"),
                       QStringLiteral("%1").arg(episode.episode_number, 2, 10, QLatin1Char('0'))}});
}

QString resumeQuestion(const catalog::ContinueWatchingEntry& entry) {
    QString question = translate(QStringLiteral("¿Quieres continuar desde {time}?"),
                                 {{QStringLiteral("time"), formatPlaybackTime(entry.position)}});
    if (!entry.episode)
        return question;
    return episodeLabel(*entry.episode) + QStringLiteral(" - ") + entry.episode->title +
           QStringLiteral("\n\n") + question;
}

ContinueWatchingRow continueWatchingRow(const catalog::ContinueWatchingEntry& entry) {
    ContinueWatchingRow row;
    row.key = catalog::contentTypeText(entry.item.content_type) + u':' + entry.item.id;
    row.name = entry.item.name;
    row.image = trimText(entry.item.icon.value_or(QString()));
    row.remainingText = remainingTimeText(entry);
    row.isNextEpisode = isNextEpisodeEntry(entry);
    // A movie of duration zero still shows its bar, at 0.
    row.showProgress = !row.isNextEpisode;
    row.progress = progressFraction(entry);
    if (entry.episode)
        row.episodeLabel = episodeLabel(*entry.episode);
    return row;
}

} // namespace vindrel::screens
