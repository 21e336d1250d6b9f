#pragma once
// The section grid's pages: at most four pages of 40 items, which requests
// are in flight or failed in which generation, and what plays now on the
// channels of the cached pages. It decides and remembers; the section model
// starts the loads and tells the grid what changed.
#include "catalog/core/records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

namespace vindrel::screens {

class SectionPageCache {
  public:
    static constexpr int kPageSize = 40;
    static constexpr int kMaxPages = 4;
    // Showing an item from this slot of a page on asks for the next page.
    static constexpr int kPrefetchSlot = 32;

    // Whether page should be loaded now, in generation, with total matches
    // known (0: not yet); when it should, it is recorded as in flight. No
    // request below 0, for a cached page, beyond the last page, in flight or
    // failed in this generation.
    bool beginRequest(int page, int generation, int total);
    // The request of page ended (or was never started) in generation.
    void endRequest(int page, int generation);
    bool inFlight(int page, int generation) const {
        return requested_.value(page, -1) == generation;
    }
    bool anyInFlight() const { return !requested_.isEmpty(); }
    // page failed in generation: no new request for it until clearFailed or another generation.
    void markFailed(int page, int generation) { failed_.insert(page, generation); }
    void clearFailed() { failed_.clear(); }

    // Keeps the page just loaded, then trimPageCache; returns the pages dropped.
    QList<int> store(int page, catalog::CatalogPage answer);
    // While more than kMaxPages are held, drops the page farthest from the
    // one just loaded (of equally far ones, the first cached); what plays now
    // then stays only for the channels still cached. Returns the pages dropped.
    QList<int> trimPageCache(int loaded);
    // A new result set: pages, requests and programmes go; failures stay
    // (a new generation makes them void).
    void clear();

    bool isEmpty() const { return pages_.isEmpty(); }
    // In the order they were cached.
    const QList<int>& pages() const { return order_; }
    int highestPage() const;
    // The item at a grid index, or none when its page is not cached.
    const catalog::CatalogItem* item(int index) const;
    // Every item of the cached pages, in cache order.
    QList<catalog::CatalogItem> items() const;

    const catalog::EpgProgram* nowPlaying(const QString& id) const;
    int nowPlayingCount() const { return int(nowPlaying_.size()); }
    // The answer for the channels asked: each gets its programme when it is
    // still cached, or loses it when the answer has none; channels no longer
    // cached lose theirs. Returns the ids whose programme changed.
    QSet<QString> applyNowPlaying(const QList<catalog::CatalogItem>& asked,
                                  const QMap<QString, catalog::EpgProgram>& answer);
    // Some programme held has an end at or before now (one without an end never ends).
    bool anyProgrammeEnded(const QDateTime& now) const;
    // The grid indexes of the cached items with these ids.
    QList<int> rowsOf(const QSet<QString>& ids) const;

  private:
    QSet<QString> cachedIds() const;
    void pruneNowPlaying();

    QHash<int, catalog::CatalogPage> pages_;
    QList<int> order_; // insertion order
    QHash<int, int> requested_;
    QHash<int, int> failed_;
    QHash<QString, catalog::EpgProgram> nowPlaying_;
};

} // namespace vindrel::screens
