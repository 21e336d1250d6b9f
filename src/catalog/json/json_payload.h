#pragma once
// Where an API answer is decoded: large bodies off the UI thread, small ones in place.
#include "catalog/json/lenient_json.h"
#include "common/worker_pool.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QThread>
#include <functional>

namespace vindrel::catalog {

// True once a trivial job has run on the worker pool; memoised per thread (the first call's
// pending result, failure included, is shared by every later call on that thread).
QCoro::Task<bool> probeBackgroundWorkers();

namespace detail {
bool onApplicationThread();
} // namespace detail

template <class T> using PayloadDecoder = std::function<ParseResult<T>(const QByteArray& payload)>;

// Decodes the payload with the decoder: on a short-lived worker when the body has at least
// options.backgroundThresholdBytes bytes and the probe found workers, else on this thread.
//
// Only the application (UI) thread hands work to a worker. A caller that already runs on a
// background thread decodes in place: a pool job that waited for a further pool job could
// starve a small pool (every thread waiting for a job that has no thread left to run on).
template <class T>
QCoro::Task<ParseResult<T>> decodeJsonPayload(ParsePayloadType, qint64 bodySize,
                                              ParseOptions options, PayloadDecoder<T> decoder,
                                              QByteArray payload) {
    bool offload = false;
    if (bodySize >= options.backgroundThresholdBytes &&
        options.backgroundMode == BackgroundParsingMode::automatic && detail::onApplicationThread())
        offload = co_await probeBackgroundWorkers();
    if (!offload)
        co_return decoder(payload);
    QFuture<ParseResult<T>> job =
        WorkerPool::shared().run([decoder, payload] { return decoder(payload); });
    co_return co_await job;
}

} // namespace vindrel::catalog
