#pragma once
// Small helpers shared by the import benchmarks.
#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>

namespace vindrel::bench {

// Peak resident memory of this process so far, in MB.
inline double peakMemoryMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

inline const char* verdict(bool ok) {
    return ok ? "ok" : "OVER TARGET";
}

} // namespace vindrel::bench
