#pragma once
// Media files made by the ffmpeg program once per test process, in a
// temporary folder: a test pattern MP4 with a tone, a red MP4, a red-over-blue
// MP4 that shows which way up it is drawn, an MKV with two
// audio tracks and three text subtitles, an MPEG-TS and an HLS folder.
#include <QByteArray>
#include <QString>

namespace vindrel::test {

struct MediaFixtures {
    QString folder;
    QString movieMp4;    // testsrc2 + sine, faststart, 8 s
    QString longMp4;     // 60 s, small, for drops in the middle
    QString redMp4;      // solid red, 3 s
    QString halvesMp4;   // 640x360, upper half red, lower half blue, 10 s
    QString tracksMkv;   // audio spa, eng; subtitles eng, spa titled, spa forced
    QString liveTs;      // 20 s MPEG-TS
    QString hlsPlaylist; // hls/index.m3u8 with 2 s segments

    static QByteArray read(const QString& path);
};

// Generates the files at first use; fails the process when ffmpeg is missing.
const MediaFixtures& mediaFixtures();

} // namespace vindrel::test
