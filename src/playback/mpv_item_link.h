#pragma once
// What libmpv's engine threads and Qt Quick's render thread reach a video
// item through. The render context and the renderer outlive the item (they
// go on the render thread, later), so they never hold the item itself: the
// item cuts this link in its destructor, and every call through it after
// that does nothing. Calls are queued to the item's thread while the lock is
// held, so none can be posted once the item has started to go; the ones
// already posted are dropped with the item.
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <memory>

namespace vindrel::playback {

template <class Item> class MpvItemLink {
  public:
    explicit MpvItemLink(Item* item) : item_(item) {}
    MpvItemLink(const MpvItemLink&) = delete;
    MpvItemLink& operator=(const MpvItemLink&) = delete;

    // From any thread: runs the member on the item's thread, if it still lives then.
    void post(void (Item::*member)()) {
        QMutexLocker lock(&mutex_);
        if (item_)
            QMetaObject::invokeMethod(item_, member, Qt::QueuedConnection);
    }

    // On the item's thread, in its destructor.
    void cut() {
        QMutexLocker lock(&mutex_);
        item_ = nullptr;
    }

    // libmpv's update callback: its context is the link, kept alive by whoever
    // owns the render context until the callback is cleared.
    static void updateCallback(void* context) {
        static_cast<MpvItemLink*>(context)->post(&Item::update);
    }

  private:
    QMutex mutex_;
    Item* item_;
};

} // namespace vindrel::playback
