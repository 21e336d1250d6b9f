// The rules of media preparation that need no server: the ffmpeg argument
// list, byte ranges, the local address, log readings and the clean-up of
// folders that earlier runs left.
#include "cast/byte_range.h"
#include "cast/lan_address.h"
#include "cast/remux_arguments.h"
#include "cast/stale_cast_folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vindrel;
using namespace vindrel::cast;
using namespace std::chrono_literals;

using OptRange = std::optional<ByteRange>;
// Lets the optional range travel through the test table. The alias is needed because the table and
// QFETCH name the type by a single word.
Q_DECLARE_METATYPE(OptRange)

namespace {

// The lists are compared item by item, so order matters as much as content. ffmpeg applies options
// to the next file named, so these must come before "-i".
const QStringList kInputOptions = {"-hide_banner",
                                   "-loglevel",
                                   "info",
                                   "-y",
                                   "-rw_timeout",
                                   "30000000",
                                   "-reconnect",
                                   "1",
                                   "-reconnect_streamed",
                                   "1",
                                   "-reconnect_on_network_error",
                                   "1",
                                   "-reconnect_on_http_error",
                                   "5xx",
                                   "-reconnect_delay_max",
                                   "5"};
// The question mark in "0:a:0?" makes the audio track optional, so a source without sound still
// converts. Video is copied and just the audio is encoded again. The fragmented MP4 flags allow
// the file to be read while it is still being written.
const QStringList kOutputOptions = {"-map",
                                    "0:v:0",
                                    "-map",
                                    "0:a:0?",
                                    "-map_metadata",
                                    "-1",
                                    "-map_chapters",
                                    "-1",
                                    "-c:v",
                                    "copy",
                                    "-c:a",
                                    "aac",
                                    "-b:a",
                                    "192k",
                                    "-sn",
                                    "-dn",
                                    "-f",
                                    "mp4",
                                    "-movflags",
                                    "frag_keyframe+empty_moov+default_base_moof",
                                    "-frag_duration",
                                    "2000000",
                                    "-flush_packets",
                                    "1"};

// A short write counts as a failure. The file is closed and flushed when the function returns, so
// the bytes are on disk before the next step.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// All but the last test call functions on plain values; the clean-up test alone works on real
// folders, both of them temporary.
class TestCastMediaRules : public QObject {
    Q_OBJECT

  private slots:
    void argumentList() {
        catalog::HeaderMap headers;
        headers.insert(QStringLiteral("Referer"), QStringLiteral("http://portal/"));
        // The value holds a line break followed by what looks like another header. With the break
        // removed it becomes "BoxX-Injected: 1", part of the same value.
        headers.insert(QStringLiteral("User-Agent"), QStringLiteral("Box\r\nX-Injected: 1"));
        // Spaces and shell characters must arrive untouched as one list item; nothing here is
        // quoted or escaped.
        const QString url = QStringLiteral("http://h/movie/u/p/9.mkv?token=a b;$(rm -rf)");
        const QStringList args =
            buildRemuxArguments(headers, 90500ms, url, QStringLiteral("/tmp/x/media.mp4"));
        // Every provider value stays one argument; line breaks inside a header
        // are gone, so the block holds exactly the two headers given.
        QStringList expected = kInputOptions;
        // 90500 ms become "90.500" seconds. The start stands before "-i", which makes ffmpeg seek
        // in the input instead of decoding and dropping everything up to that point.
        expected << "-headers"
                 << "Referer: http://portal/\r\nUser-Agent: BoxX-Injected: 1\r\n"
                 << "-ss"
                 << "90.500"
                 << "-i" << url;
        expected << kOutputOptions << "/tmp/x/media.mp4";
        QCOMPARE(args, expected);

        const QStringList plain = buildRemuxArguments({}, 0s, url, QStringLiteral("/o.mp4"));
        QVERIFY(!plain.contains(QStringLiteral("-ss")));
        QVERIFY(!plain.contains(QStringLiteral("-headers")));
        // With no headers and a zero start, "-i" follows the fixed options directly, so neither
        // option leaves an empty value behind.
        QCOMPARE(plain.mid(kInputOptions.size(), 2), (QStringList{"-i", url}));
    }

    // The "finished" flag tells whether the file has its final size. An empty result means that no
    // usable range was asked for. Both ends of a range are inclusive.
    void byteRanges_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<OptRange>("range");
        const OptRange none;
        QTest::newRow("no header") << QString() << true << none;
        QTest::newRow("other unit") << "items=0-5" << true << none;
        QTest::newRow("first 100") << "bytes=0-99" << true << OptRange(ByteRange{0, 99});
        QTest::newRow("open end") << "bytes=1000-" << false << OptRange(ByteRange{1000, {}});
        // Spaces around the numbers are ignored and the second range is dropped, leaving 5 to 9.
        QTest::newRow("first range only")
            << "bytes= 5-9 ,20-30" << true << OptRange(ByteRange{5, 9});
        QTest::newRow("end before start") << "bytes=100-50" << true << none;
        // An end that cannot be read is treated as an open end, while an end before the start
        // cancels the whole range.
        QTest::newRow("end not a number") << "bytes=7-x" << true << OptRange(ByteRange{7, {}});
        QTest::newRow("no dash") << "bytes=7" << true << none;
        // A suffix counts from the end: the last 500 of 1000 bytes are 500 to 999.
        QTest::newRow("suffix, finished") << "bytes=-500" << true << OptRange(ByteRange{500, 999});
        QTest::newRow("suffix beyond the file")
            << "bytes=-5000" << true << OptRange(ByteRange{0, 999});
        // During conversion the end of the file is not known yet, so "the last 500 bytes" has no
        // meaning.
        QTest::newRow("suffix while converting") << "bytes=-500" << false << none;
        QTest::newRow("suffix of zero") << "bytes=-0" << true << none;
    }

    void byteRanges() {
        QFETCH(QString, header);
        QFETCH(bool, finished);
        QFETCH(OptRange, range);
        // A null QString stands for an absent header, which is not the same as a header with empty
        // text.
        const std::optional<std::string> value =
            header.isNull() ? std::nullopt : std::optional(header.toStdString());
        QCOMPARE(parseByteRange(value, finished, 1000), range);
    }

    void lanAddress() {
        QCOMPARE(chooseLanAddress({"169.254.1.2", "172.20.0.5", "192.168.1.10"}),
                 QStringLiteral("172.20.0.5"));
        QCOMPARE(chooseLanAddress({"127.0.0.1", "10.0.0.7"}), QStringLiteral("10.0.0.7"));
        // 172.32 lies just outside the private block 172.16 to 172.31. With no usable address the
        // function throws instead of returning an empty text.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, chooseLanAddress({"172.32.0.1"}));
        QVERIFY(isPrivateLanAddress(QStringLiteral("172.31.255.1")));
        QVERIFY(!isPrivateLanAddress(QStringLiteral("172.15.0.1")));
        QVERIFY(!isPrivateLanAddress(QStringLiteral("172.16.0")));
    }

    void logReadings() {
        // 1 h 30 min are 5400 s, and the fraction .52 means 520 ms, not 52.
        QCOMPARE(durationFromLog(QStringLiteral("  Duration: 01:30:00.52, start: 0.000000")),
                 std::optional<Duration>(5400520ms));
        QVERIFY(!durationFromLog(QStringLiteral("Duration: N/A, bitrate: N/A")));
        QCOMPARE(statisticsTime(QStringLiteral(
                     "frame=  60 fps=0.0 q=-1.0 size=  256kB time=00:00:12.34 bitrate=170kbits/s")),
                 std::optional(12340ms));
        // A negative time, reported before the first real output, gives no value rather than a
        // false position.
        QVERIFY(!statisticsTime(QStringLiteral("size= 0kB time=-00:00:00.05")));
    }

    void cleanUpNeverFollowsALink() {
        QTemporaryDir root;
        QTemporaryDir elsewhere;
        const QString keep = elsewhere.filePath(QStringLiteral("keep.txt"));
        QVERIFY(writeFile(keep, "another folder's file"));
        // The link carries the prefix of a stale folder, so its name alone would mark it for
        // removal. Following it would delete keep.txt in the other folder.
        QVERIFY(QFile::link(elsewhere.path(), root.filePath(QStringLiteral("vindrel_cast_link"))));
        QDir(root.path()).mkpath(QStringLiteral("vindrel_cast_old/sub"));
        QVERIFY(writeFile(root.filePath(QStringLiteral("vindrel_cast_old/sub/media.mp4")), "x"));
        // A link inside a stale folder goes as a link.
        QVERIFY(
            QFile::link(elsewhere.path(), root.filePath(QStringLiteral("vindrel_cast_old/inner"))));
        // The next two entries must survive for different reasons: one is a folder without the
        // prefix, the other has the prefix but is a plain file.
        QDir(root.path()).mkpath(QStringLiteral("someone_else"));
        QVERIFY(writeFile(root.filePath(QStringLiteral("vindrel_cast_file")), "not a folder"));

        cleanStaleCastFolders(root.path());

        // Checked through the real path, so the result does not depend on what became of the
        // links.
        QVERIFY(QFile::exists(keep));
        QCOMPARE(readAll(keep), QByteArray("another folder's file"));
        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("vindrel_cast_old"))));
        QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("someone_else"))));
        QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("vindrel_cast_file"))));
    }

  private:
    // A file that cannot be opened reads as empty, which fails the comparison with the expected
    // text.
    static QByteArray readAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestCastMediaRules)
#include "tst_cast_media_rules.moc"
