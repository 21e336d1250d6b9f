/*
 * Creates the shared pool on first use, with two to four threads.
 */
#include "common/worker_pool.h"

#include <QThread>
#include <algorithm>

namespace vindrel {

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool(std::clamp(QThread::idealThreadCount(), 2, 4));
    return pool;
}

} // namespace vindrel
