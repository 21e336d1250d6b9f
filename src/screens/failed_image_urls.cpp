/*
 * Keeps a bounded set of image addresses: order_ decides which goes first, index_ answers lookups,
 * and both must hold the same addresses.
 */
#include "screens/failed_image_urls.h"

#include "platform/image_cache.h"
#include "shell/kit/poster_image_cache.h"

#include <QQmlEngine>
#include <QUrl>

namespace vindrel::screens {

FailedImageUrls& FailedImageUrls::shared() {
    static FailedImageUrls* set = [] {
        // Not deleted here, so it stays valid for the rest of the process.
        auto* s = new FailedImageUrls;
        s->watch(shell::posterImageCache());
        return s;
    }();
    return *set;
}

FailedImageUrls* FailedImageUrls::create(QQmlEngine*, QJSEngine*) {
    FailedImageUrls* set = &shared();
    // Without this the QML engine could delete the shared instance.
    QQmlEngine::setObjectOwnership(set, QQmlEngine::CppOwnership);
    return set;
}

void FailedImageUrls::watch(platform::ImageCache& cache) {
    connect(&cache, &platform::ImageCache::loadFailed, this,
            [this](const QString& address, bool permanent) {
                // Other failures may succeed on a later try.
                if (permanent)
                    add(address);
            });
}

bool FailedImageUrls::contains(const QString& address) const {
    return index_.contains(QUrl(address).toString());
}

void FailedImageUrls::add(const QString& raw) {
    const QString address = QUrl(raw).toString();
    // A repeated address keeps its old place in the order and leaves the revision alone.
    if (address.isEmpty() || index_.contains(address))
        return;
    order_.push_back(address);
    index_.insert(address, std::prev(order_.end()));
    while (int(order_.size()) > kMaxEntries) {
        // Must precede pop_front(), which destroys the key read here.
        index_.remove(order_.front());
        order_.pop_front();
    }
    ++revision_;
    emit changed();
}

} // namespace vindrel::screens
