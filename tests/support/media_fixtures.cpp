/*
 * Makes the media files that playback tests use by running the ffmpeg command line into a
 * temporary folder, so no binaries need storing. The first mediaFixtures() call runs generate(),
 * which makes the files one after another and records their paths; later calls return the same
 * set. A step that fails throws std::runtime_error, so callers never get a partly filled set.
 */
#include "support/media_fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

namespace vindrel::test {

namespace {

// -y overwrites an existing output instead of asking, and -v error limits stderr to real errors,
// which become the exception text. A program that cannot start or runs past 120 seconds makes
// waitForFinished() false and throws too.
void ffmpeg(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error")} +
                      arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + process.readAllStandardError().toStdString());
}

// A short write counts as a failure, just like a file that cannot be opened.
void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// One SubRip cue lasting 30 seconds, longer than the 6 second clip it goes into, so the text
// covers the whole clip. The blank line ends the cue.
QByteArray subtitles(const QString& line) {
    return QStringLiteral("1\n00:00:00,000 --> 00:00:30,000\n%1\n\n").arg(line).toUtf8();
}

// A keyframe at least every 10 frames is one per second at the 10 fps used here, which keeps seeks
// short and lets HLS cut on whole seconds. These lists are built during static initialization, so
// mediaFixtures() must not be called from another file's static initializer.
const QStringList kH264{QStringLiteral("-c:v"),     QStringLiteral("libx264"),
                        QStringLiteral("-preset"),  QStringLiteral("ultrafast"),
                        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                        QStringLiteral("-g"),       QStringLiteral("10")};
const QStringList kAac{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                       QStringLiteral("48k")};

// Two ffmpeg inputs of equal length, video first and tone second. "320x240" and 8 give 80 frames
// at 10 fps and 8 seconds of sound.
QStringList pattern(const QString& size, int seconds) {
    return {QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=%1:rate=10:duration=%2").arg(size).arg(seconds),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds)};
}

MediaFixtures generate() {
    // Static, so the folder outlives this call and is removed when the program exits; the returned
    // paths hold until then.
    static QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder for media");
    MediaFixtures m;
    m.folder = dir.path();
    auto path = [&](const QString& name) { return dir.filePath(name); };

    m.movieMp4 = path(QStringLiteral("movie.mp4"));
    // +faststart moves the MP4 index to the front, so a player can begin before it has the whole
    // file.
    ffmpeg(pattern(QStringLiteral("320x240"), 8) + kH264 + kAac +
           QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart"), m.movieMp4});

    m.longMp4 = path(QStringLiteral("long.mp4"));
    ffmpeg(pattern(QStringLiteral("160x120"), 60) + kH264 + kAac +
           QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart"), m.longMp4});

    m.redMp4 = path(QStringLiteral("red.mp4"));
    // No audio input here, so kAac is left out.
    ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("color=c=red:size=320x240:rate=10:duration=3")} +
           kH264 +
           QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart"), m.redMp4});

    // Which way up a frame is drawn: red above, blue below.
    m.halvesMp4 = path(QStringLiteral("halves.mp4"));
    // The filled box starts at y=180 and is 180 high, exactly the lower half of the 360 line
    // picture.
    ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("color=c=red:size=640x360:rate=10:duration=10"),
                       QStringLiteral("-vf"),
                       QStringLiteral("drawbox=x=0:y=180:w=640:h=180:color=blue:t=fill")} +
           kH264 +
           QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart"), m.halvesMp4});

    // These files must exist before the next ffmpeg run, which takes them as inputs 3 to 5.
    writeFile(path(QStringLiteral("eng.srt")), subtitles(QStringLiteral("Hello")));
    writeFile(path(QStringLiteral("spa.srt")), subtitles(QStringLiteral("Hola")));
    writeFile(path(QStringLiteral("forced.srt")), subtitles(QStringLiteral("Cartel")));
    m.tracksMkv = path(QStringLiteral("tracks.mkv"));
    // Explicit maps are needed because ffmpeg by default picks only one stream of each type.
    // Inputs count from 0 in the order given, while the metadata indexes count output streams per
    // type: audio 0 is the 440 Hz tone in Spanish, audio 1 the 880 Hz tone in English. The
    // subtitles are English, Spanish titled "Completo", and a forced Spanish one, so language
    // alone does not tell the last two apart.
    ffmpeg(QStringList{
               QStringLiteral("-f"),   QStringLiteral("lavfi"),
               QStringLiteral("-i"),   QStringLiteral("testsrc2=size=160x120:rate=10:duration=6"),
               QStringLiteral("-f"),   QStringLiteral("lavfi"),
               QStringLiteral("-i"),   QStringLiteral("sine=frequency=440:duration=6"),
               QStringLiteral("-f"),   QStringLiteral("lavfi"),
               QStringLiteral("-i"),   QStringLiteral("sine=frequency=880:duration=6"),
               QStringLiteral("-i"),   path(QStringLiteral("eng.srt")),
               QStringLiteral("-i"),   path(QStringLiteral("spa.srt")),
               QStringLiteral("-i"),   path(QStringLiteral("forced.srt")),
               QStringLiteral("-map"), QStringLiteral("0:v"),
               QStringLiteral("-map"), QStringLiteral("1:a"),
               QStringLiteral("-map"), QStringLiteral("2:a"),
               QStringLiteral("-map"), QStringLiteral("3:s"),
               QStringLiteral("-map"), QStringLiteral("4:s"),
               QStringLiteral("-map"), QStringLiteral("5:s")} +
           kH264 + kAac +
           QStringList{QStringLiteral("-c:s"), QStringLiteral("srt"),
                       QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=spa"),
                       QStringLiteral("-metadata:s:a:1"), QStringLiteral("language=eng"),
                       QStringLiteral("-metadata:s:s:0"), QStringLiteral("language=eng"),
                       QStringLiteral("-metadata:s:s:1"), QStringLiteral("language=spa"),
                       QStringLiteral("-metadata:s:s:1"), QStringLiteral("title=Completo"),
                       QStringLiteral("-metadata:s:s:2"), QStringLiteral("language=spa"),
                       QStringLiteral("-disposition:s:2"), QStringLiteral("forced"), m.tracksMkv});

    m.liveTs = path(QStringLiteral("live.ts"));
    ffmpeg(pattern(QStringLiteral("160x120"), 20) + kH264 + kAac +
           QStringList{QStringLiteral("-f"), QStringLiteral("mpegts"), m.liveTs});

    // ffmpeg does not create the output folder itself.
    QDir(dir.path()).mkpath(QStringLiteral("hls"));
    m.hlsPlaylist = path(QStringLiteral("hls/index.m3u8"));
    // Six seconds cut every 2 give three segments, seg0.ts to seg2.ts; the vod type keeps them all
    // in the playlist and marks it as ended.
    ffmpeg(pattern(QStringLiteral("160x120"), 6) + kH264 + kAac +
           QStringList{QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"),
                       QStringLiteral("2"), QStringLiteral("-hls_playlist_type"),
                       QStringLiteral("vod"), QStringLiteral("-hls_segment_filename"),
                       path(QStringLiteral("hls/seg%d.ts")), m.hlsPlaylist});
    return m;
}

} // namespace

// An empty file gives an empty array; only a failed open throws.
QByteArray MediaFixtures::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

const MediaFixtures& mediaFixtures() {
    // Initialized once, even with several threads calling. If generate() throws, the next call
    // runs it again in the same folder, where -y replaces leftovers.
    static const MediaFixtures fixtures = generate();
    return fixtures;
}

} // namespace vindrel::test
