/*
 * Answers the player's catalog calls from public fields and records what the player hands over, so
 * a test can arrange a case and then inspect the result. A gate suspends a call until the test
 * opens it, which lets the test act while a save or a position read is under way. Gates are
 * borrowed pointers and must outlive the calls waiting on them. Failure flags turn the matching
 * call into an exception.
 */
#pragma once
// The player's catalog as plain values the test sets and reads back.
#include "support/gate.h"
#include "support/null_catalog_roles.h"

#include "catalog/sources/catchup_urls.h"
#include "common/errors.h"
#include <QCoroSignal>

#include <stdexcept>

namespace vindrel::test {

class FakePlayerCatalog final : public NullCatalogRoles {
  public:
    // One progress report, reduced to ids and millisecond counts for easy comparison. episodeId is
    // empty when the item was played without an episode.
    struct Save {
        QString itemId;
        std::optional<QString> episodeId;
        qint64 durationMs;
        qint64 positionMs;
    };
    std::optional<std::chrono::milliseconds> resume;
    QList<Save> saves;
    QList<catalog::HeaderMap> remembered;
    bool favorite = false;
    QList<catalog::CatalogEpisode> episodes; // in series order
    bool failResolve = false;
    QList<catalog::EpgProgram> guide;
    bool failGuide = false;
    // Programmes (by title) that can be replayed, and those whose source fails.
    QStringList replayable;
    // Independent of replayable: a title in both lists is offered for replay and then fails when
    // its source is asked for.
    QStringList failingCatchup;
    // When set, replays are built from this live URL the way Xtream servers name them.
    std::optional<QUrl> catchupFrom;
    // When set, each save waits for the gate.
    Gate* saveGate = nullptr;
    // When set, reading the stored position waits for the gate; then it fails
    // when failResume is set.
    Gate* resumeGate = nullptr;
    bool failResume = false;

    QCoro::Task<std::optional<std::chrono::milliseconds>>
    loadResumePosition(catalog::CatalogItem, std::optional<catalog::CatalogEpisode>) override {
        if (resumeGate)
            co_await qCoro(resumeGate, &Gate::opened);
        // Checked after the wait, so a test can still set the flag while the read is held.
        if (failResume)
            throw std::runtime_error("the catalog is closed");
        co_return std::optional<std::chrono::milliseconds>(resume);
    }
    QCoro::Task<void> savePlaybackProgress(catalog::CatalogItem item,
                                           std::chrono::milliseconds duration,
                                           std::optional<catalog::CatalogEpisode> episode,
                                           std::chrono::milliseconds position) override {
        if (saveGate)
            co_await qCoro(saveGate, &Gate::opened);
        // Appended after the gate, so a held save is missing from the list until it is let
        // through.
        saves.append({item.id, episode ? std::optional(episode->id) : std::nullopt,
                      duration.count(), position.count()});
    }
    QCoro::Task<bool> isFavorite(catalog::CatalogItem) override { co_return favorite; }
    QCoro::Task<bool> toggleFavorite(catalog::CatalogItem) override {
        favorite = !favorite;
        co_return favorite;
    }
    QCoro::Task<std::optional<catalog::CatalogEpisode>>
    findNextEpisode(catalog::CatalogItem, catalog::CatalogEpisode episode) override {
        std::optional<catalog::CatalogEpisode> found;
        // Stopping one short of the end keeps i + 1 in range. With episodes e1, e2, e3, asking
        // after e2 gives e3; e3 itself, an unknown id or an empty list gives nothing.
        for (int i = 0; i + 1 < episodes.size() && !found; ++i)
            if (episodes[i].id == episode.id)
                found = episodes[i + 1];
        co_return found;
    }
    QCoro::Task<catalog::PlaybackSource>
    resolvePlaybackSource(catalog::CatalogItem item,
                          std::optional<catalog::CatalogEpisode> episode) override {
        if (failResolve)
            throw UserFacingError(QStringLiteral("no source"));
        catalog::PlaybackSource source;
        // The last path segment is the episode's id, or the item's when there is no episode, so a
        // test can tell from the URL what was resolved.
        source.url = QStringLiteral("http://127.0.0.1:9/series/u/p/%1.mp4")
                         .arg(episode ? episode->id : item.id);
        source.title = item.name + QStringLiteral(" - ") + (episode ? episode->title : QString());
        source.content_type = catalog::ContentType::series;
        co_return source;
    }
    QCoro::Task<QList<catalog::EpgProgram>> loadChannelGuide(catalog::CatalogItem) override {
        if (failGuide)
            throw std::runtime_error("no guide");
        // An explicit copy, because naming the member in co_return could move from it and leave
        // the next call an empty guide.
        co_return QList<catalog::EpgProgram>(guide);
    }
    bool canCatchup(const catalog::CatalogItem&, const catalog::EpgProgram& p) const override {
        return replayable.contains(p.title);
    }
    catalog::PlaybackSource resolveCatchupSource(const catalog::CatalogItem&,
                                                 const catalog::EpgProgram& p) const override {
        // This is a plain function and not a coroutine, so the exception leaves at the call
        // itself.
        if (failingCatchup.contains(p.title))
            throw UserFacingError(QStringLiteral("Este programa ya no se puede ver."));
        catalog::PlaybackSource source;
        // With catchupFrom set, the programme needs both a start and an end, as they are
        // dereferenced unchecked. Otherwise the title goes into the path: "news" gives
        // /timeshift/u/p/60/news/1.ts.
        source.url =
            catchupFrom
                ? catalog::xtreamStyleCatchupUrl(*catchupFrom, *p.start, *p.end).toString()
                : QStringLiteral("http://127.0.0.1:9/timeshift/u/p/60/%1/1.ts").arg(p.title);
        source.title = QStringLiteral("Canal - ") + p.title;
        source.content_type = catalog::ContentType::vod;
        return source;
    }
    QCoro::Task<void> rememberWorkingUserAgent(catalog::HeaderMap headers) override {
        // Adds an entry for each call, repeats included, so a test can count them.
        remembered.append(headers);
        co_return;
    }
};

} // namespace vindrel::test
