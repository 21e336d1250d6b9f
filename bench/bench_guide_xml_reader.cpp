// Which streaming XML reader the guide importer uses: expat (through XmltvParser) or
// QXmlStreamReader doing the same work, on the same generated guide held in memory; and
// expat in pieces side by side (XmltvPieceReader), as the import reads it.
// Usage: bench_guide_xml_reader [megabytes of XML, default 200]
#include "catalog/http/gzip_stream.h"
#include "catalog/xmltv/xmltv_parser.h"
#include "catalog/xmltv/xmltv_piece_reader.h"
#include "common/text.h"
#include "fixture_provider/generators.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QXmlStreamReader>
#include <atomic>
#include <cstdio>

using namespace vindrel;
using namespace vindrel::catalog;

namespace {

// Times three XML readers on one generated guide held in memory, then a plain inflate of its gzip
// form. Everything is generated before the clock starts, and each pass takes its input in chunks
// of 256 KiB, as a download would deliver it. main runs the passes one after another on a single
// timer, and each returns a count that goes to report. The programme counts also check that the
// readers apply the same rules: if they differ, the rates are not comparable and the exit code is
// 1.
constexpr qsizetype kChunk = 256 * 1024;

// The importer's rules written on QXmlStreamReader, for comparison only.
qint64 readWithQt(const QByteArray& xml, const GuideWindow& window) {
    // The reader and the state below live outside the chunk loop because a chunk can end anywhere,
    // even in the middle of a title.
    QXmlStreamReader reader;
    qint64 kept = 0;
    bool inProgramme = false, accepted = false, inTitle = false, inDesc = false;
    QString channel, title, desc, titleText, descText;
    std::optional<qint64> start, stop;
    // The time parser takes UTF-8, so the attribute is converted first. The string_view points
    // into utf8, which has to live until the parser returns.
    auto timeOf = [](QStringView text) -> std::optional<qint64> {
        const QByteArray utf8 = text.toUtf8();
        return parseXmltvTimeMs(std::string_view(utf8.constData(), size_t(utf8.size())));
    };
    // mid shortens the last chunk by itself; the sliced calls in the other passes need an explicit
    // min because their range must lie inside the array.
    for (qsizetype at = 0; at < xml.size(); at += kChunk) {
        reader.addData(xml.mid(at, kChunk));
        while (!reader.atEnd()) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::Invalid) {
                // Running out of data in the middle of the document is not fatal here: the reader
                // resumes where it stopped once addData brings the next chunk.
                if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                    break;
                std::fprintf(stderr, "Qt reader error: %s\n", qPrintable(reader.errorString()));
                // No real count is negative, so -1 also makes the comparison in main fail.
                return -1;
            }
            if (token == QXmlStreamReader::StartElement) {
                const QStringView name = reader.name();
                if (name == u"programme") {
                    const auto attrs = reader.attributes();
                    channel = attrs.value(QLatin1String("channel")).toString();
                    start = timeOf(attrs.value(QLatin1String("start")));
                    stop = timeOf(attrs.value(QLatin1String("stop")));
                    inProgramme = true;
                    // Decided once, at the start tag: the text of a refused programme is never
                    // collected. The dereference of start further down relies on keeps refusing a
                    // programme without one.
                    accepted = !channel.isEmpty() && window.keeps(start, stop);
                    // The end tags only fill an empty title or description, so values left from
                    // the previous programme would block the new ones.
                    title.clear();
                    desc.clear();
                } else if (inProgramme && name == u"title") {
                    inTitle = true;
                    titleText.clear();
                } else if (inProgramme && name == u"desc") {
                    inDesc = true;
                    descText.clear();
                }
            } else if (token == QXmlStreamReader::Characters && accepted) {
                // Text is appended because one element's text may arrive as several Characters
                // tokens.
                if (inTitle)
                    titleText += reader.text();
                if (inDesc)
                    descText += reader.text();
            } else if (token == QXmlStreamReader::EndElement) {
                const QStringView name = reader.name();
                if (name == u"title") {
                    // The first title that is not empty wins: an empty title, then "News", then
                    // "Noticias" gives "News". Descriptions follow the same rule.
                    if (accepted && title.isEmpty())
                        title = trimText(titleText);
                    inTitle = false;
                } else if (name == u"desc") {
                    if (accepted && desc.isEmpty())
                        desc = trimText(descText);
                    inDesc = false;
                } else if (name == u"programme") {
                    // A programme whose titles are all empty is not counted, even when its times
                    // are in the window.
                    if (accepted && !title.isEmpty()) {
                        // The record is built although only the count is used, so that this pass
                        // also pays for making an EpgProgram, which the other readers hand to
                        // their sinks.
                        EpgProgram p{
                            channel,
                            title,
                            QDateTime::fromMSecsSinceEpoch(*start, Qt::UTC),
                            stop ? std::optional(QDateTime::fromMSecsSinceEpoch(*stop, Qt::UTC))
                                 : std::nullopt,
                            desc.isEmpty() ? std::nullopt : std::optional(desc),
                            std::nullopt};
                        ++kept;
                    }
                    inProgramme = accepted = false;
                }
            }
        }
    }
    return kept;
}

qint64 readWithExpat(const QByteArray& xml, const GuideWindow& window) {
    qint64 kept = 0;
    // The sink drops each programme after counting it, so the rate covers reading and record
    // building but no storage.
    XmltvParser parser([&](EpgProgram&&) { ++kept; }, GuideFilter{window, {}});
    for (qsizetype at = 0; at < xml.size(); at += kChunk)
        parser.feed(QByteArrayView(xml).sliced(at, std::min(kChunk, xml.size() - at)));
    // Called after the last chunk to tell the parser that the input has ended; the count is read
    // only afterwards.
    parser.finish();
    return kept;
}

qint64 readInPieces(const QByteArray& xml, const GuideWindow& window) {
    std::atomic<qint64> kept = 0; // the sink runs on the reader's merging thread
    XmltvPieceReader reader([&](EpgProgram&&) { ++kept; }, GuideFilter{window, {}});
    for (qsizetype at = 0; at < xml.size(); at += kChunk)
        reader.feed(QByteArrayView(xml).sliced(at, std::min(kChunk, xml.size() - at)));
    // Must come before the load below: until the reader has finished, the merging thread may still
    // be adding to the count.
    reader.finish();
    return kept.load();
}

// Returns the inflated size, not the packed one, so that its rate is in uncompressed MB/s like
// those of the readers.
qint64 inflateOnly(const QByteArray& packed) {
    qint64 bytes = 0;
    GzipAutoInflater inflater([&](QByteArrayView b) { bytes += b.size(); });
    for (qsizetype at = 0; at < packed.size(); at += kChunk)
        inflater.feed(QByteArrayView(packed).sliced(at, std::min(kChunk, packed.size() - at)));
    inflater.finish();
    return bytes;
}

// 200,000,000 bytes in 500 ms print as 200 / 0.5 = 400 MB/s. A pass under one millisecond prints
// 0.0 instead of dividing by zero.
void report(const char* name, qint64 bytes, qint64 ms, qint64 kept) {
    std::printf("  %-28s %8.1f MB/s  (%lld ms, %lld programmes kept)\n", name,
                ms ? bytes / 1e6 / (ms / 1e3) : 0.0, (long long)ms, (long long)kept);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;

    fixture::GuideOptions options;
    options.channels = 1000;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    options.programmesPerChannel =
        fixture::programmesForSize(options, quint64(megabytes) * 1000 * 1000);
    const qint64 spanSeconds = qint64(options.programmesPerChannel) * options.programmeMinutes * 60;
    // Puts the present in the middle of the guide, where the window lies. With 672 programmes of
    // 30 minutes the span is 1,209,600 s, or 14 days, and the guide starts 7 days ago.
    options.startEpochSeconds = now - spanSeconds / 2;
    const std::string generated = fixture::generateAll(*fixture::guideGenerator(options));
    const QByteArray xml = QByteArray::fromStdString(generated);
    // A second generator with the same options feeds the compressor, since the first one has been
    // read to its end.
    const std::string packedText =
        fixture::generateAll(*fixture::gzipped(fixture::guideGenerator(options), 6));
    const QByteArray packed = QByteArray::fromStdString(packedText);
    const GuideWindow window = GuideWindow::around(QDateTime::fromSecsSinceEpoch(now), 7);

    std::printf("guide: %.1f MB of XML (%.1f MB gzip), %llu channels x %llu programmes\n",
                xml.size() / 1e6, packed.size() / 1e6, (unsigned long long)options.channels,
                (unsigned long long)options.programmesPerChannel);
    QElapsedTimer timer;
    timer.start();
    const qint64 expatKept = readWithExpat(xml, window);
    // restart returns the time of the pass just done and starts the next one, so a pass must
    // follow its report directly; anything slow put between them would count towards the next
    // pass.
    report("expat (XmltvParser)", xml.size(), timer.restart(), expatKept);
    const qint64 piecesKept = readInPieces(xml, window);
    const std::string piecesName =
        "expat in pieces, " + std::to_string(XmltvPieceReader::defaultReaders()) + " readers";
    report(piecesName.c_str(), xml.size(), timer.restart(), piecesKept);
    const qint64 qtKept = readWithQt(xml, window);
    report("QXmlStreamReader", xml.size(), timer.restart(), qtKept);
    const qint64 inflated = inflateOnly(packed);
    report("gzip inflate only", inflated, timer.restart(), 0);
    if (expatKept != qtKept || expatKept != piecesKept) {
        std::fprintf(stderr, "readers disagree: %lld vs %lld vs %lld\n", (long long)expatKept,
                     (long long)qtKept, (long long)piecesKept);
        return 1;
    }
    return 0;
}
