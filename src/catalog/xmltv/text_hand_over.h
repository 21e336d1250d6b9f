#pragma once
// Body text from a download thread to a reader thread, a few chunks at a time so that
// memory stays bounded whatever the body's size; both sides block, neither is the UI
// thread. The download's end or failure reaches the reader after the chunks before it.
#include "common/batch_channel.h"

#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

namespace vindrel::catalog {

class TextHandOver {
  public:
    explicit TextHandOver(std::size_t capacity) : capacity_(capacity ? capacity : 1) {}

    // Download thread. Throws BatchChannelCancelled once the reader stopped.
    void push(QByteArray chunk) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return stopped_ || chunks_.size() < capacity_; });
        if (stopped_)
            throw BatchChannelCancelled();
        chunks_.push_back(std::move(chunk));
        ready_.notify_one();
    }
    // Download thread: true when the reader has nothing queued (it waits, or soon will).
    bool idle() {
        std::lock_guard lock(mutex_);
        return chunks_.empty();
    }
    // Download thread: no more chunks; with a failure the reader's next() rethrows it.
    void close(std::exception_ptr failure = nullptr) {
        std::lock_guard lock(mutex_);
        closed_ = true;
        failure_ = failure;
        ready_.notify_all();
    }

    // Download thread: how to stop the transfer itself when the reader gives up. A reader
    // that stops while the download waits for bytes must not wait for the next chunk to
    // arrive: a body that goes on for ever would keep the download (and its job) alive.
    // Runs under the hand-over's lock, on the reader's thread: it may only post. Cleared
    // (with an empty function) before what it reaches goes.
    void setStopHook(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        stopHook_ = std::move(hook);
        if (stopped_ && stopHook_)
            stopHook_();
    }

    // Reader: the next chunk; none after the last one. Throws BatchChannelCancelled once
    // the reading was stopped.
    std::optional<QByteArray> next() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !chunks_.empty() || closed_ || stopped_; });
        if (stopped_)
            throw BatchChannelCancelled();
        if (!chunks_.empty()) {
            QByteArray chunk = std::move(chunks_.front());
            chunks_.pop_front();
            room_.notify_one();
            return chunk;
        }
        if (failure_)
            std::rethrow_exception(failure_);
        return std::nullopt;
    }
    // Reader or consumer: gives up; the download is stopped at once. Repeatable.
    void stop() {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return;
        stopped_ = true;
        chunks_.clear();
        room_.notify_all();
        ready_.notify_all();
        if (stopHook_)
            stopHook_();
    }

  private:
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable room_, ready_;
    std::deque<QByteArray> chunks_;
    bool closed_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::function<void()> stopHook_;
};

} // namespace vindrel::catalog
