// Attribute handling of the playlist grammar on hostile lines: one "#EXTINF" line with a
// great many attributes, and a playlist header with a great many attributes that reach every
// entry. Both must stay linear in the text.
// Usage: bench_m3u_attributes [attributes, default 350000] [header entries, default 20000]
#include "catalog/m3u/m3u_parser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace vindrel::catalog;

namespace {

double parseSeconds(const QByteArray& body, qint64* entries) {
    QElapsedTimer timer;
    timer.start();
    M3uPlaylistParser parser([entries](M3uEntry&& entry) { *entries += !entry.id.isEmpty(); });
    parser.feed(body);
    parser.finish();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 attributes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 350000;
    const qint64 headerEntries = argc > 2 ? QByteArray(argv[2]).toLongLong() : 20000;

    QByteArray line = "#EXTM3U\n#EXTINF:-1";
    for (qint64 i = 0; i < attributes; ++i)
        line += " k" + QByteArray::number(i) + "=\"v\"";
    line += ",Uno\nhttp://127.0.0.1/1.ts\n";
    qint64 entries = 0;
    double s = parseSeconds(line, &entries);
    std::printf("one line of %lld attributes (%.1f MB): %.3f s\n", (long long)attributes,
                line.size() / 1e6, s);

    QByteArray header = "#EXTM3U";
    for (qint64 i = 0; i < headerEntries; ++i)
        header += " h" + QByteArray::number(i) + "=\"v\"";
    header += "\n";
    for (qint64 i = 0; i < headerEntries; ++i)
        header += "#EXTINF:-1 tvg-id=\"" + QByteArray::number(i) + "\",E\nhttp://127.0.0.1/" +
                  QByteArray::number(i) + ".ts\n";
    entries = 0;
    s = parseSeconds(header, &entries);
    std::printf("header of %lld attributes over %lld entries (%.1f MB): %.3f s\n",
                (long long)headerEntries, (long long)entries, header.size() / 1e6, s);
    return 0;
}
