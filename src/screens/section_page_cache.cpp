/*
 * Keeps loaded pages by page number, and the state of their loads apart from them. beginRequest
 * admits a load, endRequest removes its entry, and store takes the answer, which can push out far
 * pages and with them the programmes of their channels. pages_ and order_ hold the same page
 * numbers, so both must change together.
 */
#include "screens/section_page_cache.h"

#include <algorithm>
#include <cstdlib>

namespace vindrel::screens {

using catalog::CatalogItem;

bool SectionPageCache::beginRequest(int page, int generation, int total) {
    if (page < 0 || pages_.contains(page))
        return false;
    // With 80 matches page 1 starts at 40 and passes, while page 2 starts at 80 and is refused.
    // The 64-bit product cannot overflow.
    if (total > 0 && qint64(page) * kPageSize >= total)
        return false;
    // -1 stands for no entry in both hashes, so a generation must not be -1.
    if (inFlight(page, generation) || failed_.value(page, -1) == generation)
        return false;
    requested_.insert(page, generation);
    return true;
}

void SectionPageCache::endRequest(int page, int generation) {
    // beginRequest overwrites an older generation's entry, so a late end from that generation must
    // leave the newer one in place.
    if (inFlight(page, generation))
        requested_.remove(page);
}

QList<int> SectionPageCache::store(int page, catalog::CatalogPage answer) {
    if (!pages_.contains(page))
        order_.append(page);
    pages_.emplace(page, std::move(answer));
    return trimPageCache(page);
}

QList<int> SectionPageCache::trimPageCache(int loaded) {
    QList<int> dropped;
    while (pages_.size() > kMaxPages) {
        int candidate = order_.first();
        // The strict comparison settles ties: with 5, 1, 2, 4 cached and 3 just loaded, 5 and 1
        // are both two away and 5 goes.
        for (int index : std::as_const(order_))
            if (std::abs(index - loaded) > std::abs(candidate - loaded))
                candidate = index;
        pages_.remove(candidate);
        order_.removeOne(candidate);
        dropped << candidate;
    }
    pruneNowPlaying();
    return dropped;
}

void SectionPageCache::clear() {
    pages_.clear();
    order_.clear();
    requested_.clear();
    nowPlaying_.clear();
}

int SectionPageCache::highestPage() const {
    return order_.isEmpty() ? -1 : *std::max_element(order_.cbegin(), order_.cend());
}

const CatalogItem* SectionPageCache::item(int index) const {
    if (index < 0)
        return nullptr;
    // Index 85 is slot 5 of page 2. A page may be short, hence the slot check. The returned
    // pointer holds only until pages_ changes.
    const auto it = pages_.constFind(index / kPageSize);
    if (it == pages_.constEnd() || index % kPageSize >= it->items.size())
        return nullptr;
    return &it->items.at(index % kPageSize);
}

QList<CatalogItem> SectionPageCache::items() const {
    QList<CatalogItem> out;
    for (int page : order_)
        out += pages_.value(page).items;
    return out;
}

const catalog::EpgProgram* SectionPageCache::nowPlaying(const QString& id) const {
    const auto it = nowPlaying_.constFind(id);
    return it == nowPlaying_.constEnd() ? nullptr : &*it;
}

QSet<QString> SectionPageCache::cachedIds() const {
    QSet<QString> ids;
    for (const auto& page : pages_)
        for (const auto& item : page.items)
            ids.insert(item.id);
    return ids;
}

void SectionPageCache::pruneNowPlaying() {
    if (nowPlaying_.isEmpty())
        return;
    const QSet<QString> ids = cachedIds();
    for (auto it = nowPlaying_.begin(); it != nowPlaying_.end();)
        it = ids.contains(it.key()) ? std::next(it) : nowPlaying_.erase(it);
}

QSet<QString> SectionPageCache::applyNowPlaying(const QList<CatalogItem>& asked,
                                                const QMap<QString, catalog::EpgProgram>& answer) {
    const QSet<QString> ids = cachedIds();
    pruneNowPlaying();
    QSet<QString> touched;
    // An item asked for may have left the cache since; its programme is then not stored.
    for (const CatalogItem& item : asked) {
        const auto found = answer.constFind(item.id);
        if (found == answer.constEnd()) {
            // remove is true only when a programme was held, so channels that had none are not
            // reported.
            if (nowPlaying_.remove(item.id))
                touched.insert(item.id);
        } else if (ids.contains(item.id)) {
            if (nowPlaying_.value(item.id) != *found)
                touched.insert(item.id);
            nowPlaying_.insert(item.id, *found);
        }
    }
    return touched;
}

bool SectionPageCache::anyProgrammeEnded(const QDateTime& now) const {
    return std::any_of(nowPlaying_.cbegin(), nowPlaying_.cend(),
                       [&](const catalog::EpgProgram& p) { return p.end && *p.end <= now; });
}

QList<int> SectionPageCache::rowsOf(const QSet<QString>& ids) const {
    QList<int> rows;
    if (ids.isEmpty())
        return rows;
    // Rows come in the hash's order, not the grid's, and an id held in two slots gives two rows.
    for (auto it = pages_.cbegin(); it != pages_.cend(); ++it)
        for (int slot = 0; slot < it->items.size(); ++slot)
            if (ids.contains(it->items.at(slot).id))
                rows << it.key() * kPageSize + slot;
    return rows;
}

} // namespace vindrel::screens
