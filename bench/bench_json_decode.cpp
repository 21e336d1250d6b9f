// Decoding a get_vod_streams answer of 100,000 items (about 60 MB) into typed records on one
// core: throughput and peak memory against the body size.
//
//   ./dev bench            (or build-bench/bench/bench_json_decode [items] [rounds])
#include "catalog/xtream/xtream_records.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace vindrel::catalog;

namespace {

// Builds a JSON array of made-up films in memory and decodes it again and again to measure speed
// and memory. A first, untimed decode checks that every record arrives without a warning and
// yields the peak memory; the timed rounds come after it. The memory figures come from
// /proc/self/status: the resident size is noted before the body exists, and the peak is reset once
// the body is built, so the difference covers the body and its decoding. The exit code depends on
// the record check and on the best round reaching 150 MB/s, not on the memory figure.
QByteArray vodItem(int i) {
    const QByteArray n = QByteArray::number(i);
    const QByteArray year = QByteArray::number(1970 + i % 55);
    QByteArray item;
    item.reserve(640);
    item += "{\"num\":" + n + ",\"name\":\"Pel\\u00edcula n\\u00famero " + n + " (" + year +
            ")\",\"title\":\"Pel\\u00edcula n\\u00famero " + n + "\",\"year\":\"" + year +
            "\",\"stream_type\":\"movie\",\"stream_id\":" + QByteArray::number(100000 + i) +
            ",\"stream_icon\":\"https:\\/\\/image.tmdb.org\\/t\\/p\\/w600_and_h900_bestv2\\/"
            "poster" +
            n + "abcdefghijklmnopqrstuvwx.jpg\",\"rating\":\"" + QByteArray::number(1 + i % 9) +
            "." + QByteArray::number(i % 10) +
            "\",\"rating_5based\":" + QByteArray::number((i % 50) / 10.0) + ",\"added\":\"" +
            QByteArray::number(1600000000 + i * 37) + "\",\"is_adult\":0,\"category_id\":\"" +
            QByteArray::number(i % 300) + "\",\"category_ids\":[" + QByteArray::number(i % 300) +
            "],\"container_extension\":\"" + (i % 3 ? "mkv" : "mp4") +
            "\",\"custom_sid\":null,\"direct_source\":\"\",\"tmdb\":\"" +
            QByteArray::number(500000 + i) +
            "\",\"trailer\":\"\",\"plot\":\"Una historia de aventuras, amistad y "
            "misterio en la que nada es lo que parece. Episodio de prueba n\\u00famero " +
            n + " con texto suficiente para parecerse a un cat\\u00e1logo real.\"}";
    return item;
}

QByteArray vodBody(int items) {
    QByteArray body;
    // The cast comes before the multiplication because 640 bytes an item would overflow a 32-bit
    // int from about 3.4 million items.
    body.reserve(qsizetype(items) * 640 + 2);
    body += '[';
    for (int i = 0; i < items; ++i) {
        if (i)
            body += ',';
        body += vodItem(i);
    }
    body += ']';
    return body;
}

// Returns a field of the process status in KiB, or -1 if it cannot be read. The name includes the
// colon: for "VmRSS:", the line "VmRSS:   12345 kB" is cut to "12345 kB" and gives 12345.
qint64 statusKiB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Writing 5 to clear_refs makes Linux set the peak resident size (VmHWM) back to the current one.
// On failure main leaves out the memory line.
bool resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace

int main(int argc, char** argv) {
    const int items = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    // Must be read before vodBody runs, or the body would be missing from the peak.
    const qint64 baseKiB = statusKiB("VmRSS:");
    QByteArray body = vodBody(items);
    const double mb = double(body.size()) / 1e6;
    std::printf("body: %d items, %.1f MB\n", items, mb);

    // Peak memory of one decode, the body included, over what the process held before.
    const bool peakKnown = resetPeak();
    qint64 kept = 0;
    {
        ParseResult<QList<XtreamVodItem>> result = decodeXtreamVodStreams(body);
        kept = result.value.size();
        if (kept != items || !result.warnings.isEmpty()) {
            std::printf("unexpected result: %lld records, %lld warnings\n", (long long)kept,
                        (long long)result.warnings.size());
            return 1;
        }
        const qint64 peakKiB = statusKiB("VmHWM:");
        if (peakKnown && peakKiB > 0) {
            // With 20,000 KiB before and a peak of 160,000 KiB, this gives 140,000 * 1024 / 1e6 =
            // 143.4 MB, or 2.39 times a body of 60 MB.
            const double peakMb = double(peakKiB - baseKiB) * 1024 / 1e6;
            std::printf("peak memory: %.1f MB = %.2f x body (limit 3.00)\n", peakMb, peakMb / mb);
        }
    }

    double best = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer clock;
        clock.start();
        ParseResult<QList<XtreamVodItem>> result = decodeXtreamVodStreams(body);
        // Read while result is still alive, so freeing the records is not part of the time.
        const qint64 ns = clock.nsecsElapsed();
        kept += result.value.size();
        const double rate = mb / (double(ns) / 1e9);
        // The best round counts, as the one least disturbed by other load. With no rounds it stays
        // 0 and the target is missed.
        best = std::max(best, rate);
        std::printf("round %d: %.0f ms, %.0f MB/s\n", r + 1, double(ns) / 1e6, rate);
    }
    std::printf("decode get_vod_streams: best %.0f MB/s (target 150 MB/s) %s\n", best,
                best >= 150 ? "OK" : "BELOW TARGET");
    return best >= 150 ? 0 : 1;
}
