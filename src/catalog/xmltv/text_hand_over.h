#pragma once
// Body text from a download thread to a reader thread, a few chunks at a time so that
// memory stays bounded whatever the body's size; both sides block, neither is the UI
// thread. The download's end or failure reaches the reader after the chunks before it.
#include "common/batch_channel.h"

#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <exception>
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
    // Download thread: no more chunks; with a failure the reader's next() rethrows it.
    void close(std::exception_ptr failure = nullptr) {
        std::lock_guard lock(mutex_);
        closed_ = true;
        failure_ = failure;
        ready_.notify_all();
    }

    // Reader: the next chunk; none after the last one.
    std::optional<QByteArray> next() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !chunks_.empty() || closed_; });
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
    // Reader: gives up; the download stops at its next push.
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        chunks_.clear();
        room_.notify_all();
    }

  private:
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable room_, ready_;
    std::deque<QByteArray> chunks_;
    bool closed_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
};

} // namespace vindrel::catalog
