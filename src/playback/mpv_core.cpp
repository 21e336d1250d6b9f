#include "playback/mpv_core.h"

#include <atomic>
#include <clocale>
#include <mpv/client.h>
#include <stdexcept>
#include <thread>

namespace vindrel::playback {

namespace {
std::atomic_int liveCores{0};
}

int MpvCore::liveCount() {
    return liveCores.load();
}

MpvCore::MpvCore() : destroyed_(std::make_shared<QPromise<void>>()) {
    destroyed_->start();
    // mpv reads and writes numbers with the C library: a decimal comma breaks it.
    std::setlocale(LC_NUMERIC, "C");
    handle_ = mpv_create();
    if (!handle_) {
        destroyed_->finish();
        throw std::runtime_error("the media engine could not be created");
    }
    ++liveCores;
}

MpvCore::~MpvCore() {
    mpv_handle* handle = handle_;
    auto destroyed = destroyed_;
    std::thread([handle, destroyed] {
        mpv_terminate_destroy(handle);
        --liveCores;
        destroyed->finish();
    }).detach();
}

} // namespace vindrel::playback
