#pragma once
// Generated media at the provider's stream URLs, so the player plays offline:
//   /live/<user>/<pass>/<id>.ts     a looping live MPEG-TS, paced at its own bit rate
//   /live/<user>/<pass>/<id>.m3u8   an HLS channel (playlist and segments beside it)
//   /movie|series/<user>/<pass>/<id>.<ext>   the test movie (MP4), with byte ranges
//   /timeshift/<user>/<pass>/<minutes>/<time>/<id>.ts   a past programme: the live stream
// The files are made by the ffmpeg program at the first media request.
#include <string>
#include <vector>

namespace vindrel::fixture {

class FixtureProvider;

struct MediaFiles {
    std::string folder;
    std::string movie;       // movie.mp4, 30 s, 640x360, faststart
    std::string live;        // live.ts, 10 s
    std::string hlsPlaylist; // hls/index.m3u8 with 2 s segments seg<N>.ts
};

// Generates the files once per process; throws when ffmpeg fails.
const MediaFiles& mediaFiles();

void addMediaRoutes(FixtureProvider& provider);

// Makes the files and reads them in now, so the first media request is answered
// as fast as the next ones (for timings).
void preloadMedia();

// The timeshift paths asked for so far, in order, by every provider of the process.
std::vector<std::string> timeshiftRequests();

} // namespace vindrel::fixture
