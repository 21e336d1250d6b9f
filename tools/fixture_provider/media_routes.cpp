/*
 * Makes test video with ffmpeg on first demand and serves it as a movie, an endless live stream
 * and an HLS channel. One static holds the generated files for the whole process, and a second one
 * holds the movie and live bytes in memory, while HLS files are read from disk at each request.
 * Timeshift requests are noted in a log under a mutex and then handed to the live handler. Every
 * provider in the process shares the files, the loaded bytes and the log.
 */
#include "fixture_provider/media_routes.h"

#include "fixture_provider/fixture_provider.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace vindrel::fixture {

namespace {

// Runs ffmpeg with an argument list (no shell).
void ffmpeg(std::vector<std::string> args) {
    // The list is taken by value so the program name, which becomes argv[0], and the common
    // options can go in front of the caller's arguments.
    args.insert(args.begin(), {"ffmpeg", "-y", "-v", "error"});
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not change from here until the
    // process is started.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Searches PATH for the program and returns an error number directly, so zero is the only
    // success.
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("fixture provider: ffmpeg cannot be started");
    int status = 0;
    // Blocks until ffmpeg ends. A process killed by a signal counts as failed too, since it has no
    // exit code to trust.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("fixture provider: ffmpeg failed");
}

std::vector<std::string> pattern(const std::string& size, int seconds) {
    const std::string d = std::to_string(seconds);
    // With 25 frames a second, a key frame every 25 frames gives one per second, so the two-second
    // HLS segments can be cut exactly on a key frame. Picture and tone get the same duration, so
    // both end together.
    return {"-f",       "lavfi",   "-i",      "testsrc2=size=" + size + ":rate=25:duration=" + d,
            "-f",       "lavfi",   "-i",      "sine=frequency=440:sample_rate=48000:duration=" + d,
            "-c:v",     "libx264", "-preset", "ultrafast",
            "-pix_fmt", "yuv420p", "-g",      "25",
            "-c:a",     "aac",     "-b:a",    "64k"};
}

// Appends the output options to the shared inputs. Order matters: ffmpeg applies options to the
// file name after them, so the output path comes last.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

MediaFiles generate() {
    // A writable array, because mkdtemp replaces the X characters in place with the name it made.
    char folder[] = "/tmp/vindrel-media-XXXXXX";
    if (!mkdtemp(folder))
        throw std::runtime_error("fixture provider: no temporary folder");
    MediaFiles m;
    m.folder = folder;
    m.movie = m.folder + "/movie.mp4";
    // faststart puts the movie's index at the front of the file, so a player can begin before it
    // has the end.
    ffmpeg(pattern("640x360", 30) + std::vector<std::string>{"-movflags", "+faststart", m.movie});
    m.live = m.folder + "/live.ts";
    ffmpeg(pattern("640x360", 10) + std::vector<std::string>{"-f", "mpegts", m.live});
    const std::string hls = m.folder + "/hls";
    // The folder has to exist before ffmpeg writes the playlist and segments into it.
    if (mkdir(hls.c_str(), 0700) != 0)
        throw std::runtime_error("fixture provider: no HLS folder");
    m.hlsPlaylist = hls + "/index.m3u8";
    // Ten seconds cut every two seconds gives five segments, seg0.ts to seg4.ts. The vod type
    // keeps them all in the playlist.
    ffmpeg(pattern("640x360", 10) +
           std::vector<std::string>{"-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod",
                                    "-hls_segment_filename", hls + "/seg%d.ts", m.hlsPlaylist});
    return m;
}

// Returns null when the file cannot be opened; callers turn that into an error status.
std::shared_ptr<const std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    std::ostringstream data;
    data << in.rdbuf();
    return std::make_shared<const std::string>(data.str());
}

struct LoadedMedia {
    std::shared_ptr<const std::string> movie;
    std::shared_ptr<const std::string> live;
    // Must equal the duration given to ffmpeg for live.ts, since the sending pace is worked out
    // from it.
    double liveSeconds = 10;
};

const LoadedMedia& loaded() {
    static std::once_flag once;
    static LoadedMedia media;
    // If making the files throws, the flag stays unset and the next call tries again. A file that
    // cannot be opened is different: its null pointer stays for the life of the process.
    std::call_once(once, [] {
        const MediaFiles& files = mediaFiles();
        media.movie = readFile(files.movie);
        media.live = readFile(files.live);
    });
    return media;
}

struct TimeshiftLog {
    std::mutex mutex;
    std::vector<std::string> paths;
};

TimeshiftLog& timeshiftLog() {
    static TimeshiftLog log;
    return log;
}

} // namespace

std::vector<std::string> timeshiftRequests() {
    // The copy for the caller is made while the lock is still held, so a request arriving
    // meanwhile cannot change the list under it.
    std::lock_guard lock(timeshiftLog().mutex);
    return timeshiftLog().paths;
}

const MediaFiles& mediaFiles() {
    // Concurrent first callers wait here for one ffmpeg run. If it throws, the static stays unset
    // and a later call starts over.
    static const MediaFiles files = generate();
    return files;
}

void preloadMedia() {
    loaded();
}

void addMediaRoutes(FixtureProvider& provider) {
    httplib::Server& server = provider.server();

    // The id and extension only have to fit the pattern; each such address gets the same MP4.
    server.Get(R"(/(movie|series)/[^/]+/[^/]+/\d+\.\w+)",
               [](const httplib::Request&, httplib::Response& res) {
                   const auto& media = loaded();
                   if (!media.movie) {
                       res.status = 500;
                       return;
                   }
                   // set_content answers Range requests with 206 and the asked bytes.
                   res.set_content(*media.movie, "video/mp4");
               });

    const auto liveStream = [&server](const httplib::Request&, httplib::Response& res) {
        const auto& media = loaded();
        if (!media.live) {
            res.status = 500;
            return;
        }
        // The provider below keeps its own share of the bytes, as it runs long after this handler
        // has returned.
        auto data = media.live;
        // For a file of 1,000,000 bytes this is 100,000 bytes a second: a burst of 200,000 bytes,
        // then pieces of 1316 bytes with pauses of 13,160 microseconds.
        const double bytesPerSecond = double(data->size()) / media.liveSeconds;
        // Two seconds at once so a player starts quickly, then the stream's own pace.
        const size_t burst = size_t(bytesPerSecond * 2);
        // Then in small pieces, as a live server's data comes: seven transport packets,
        // a datagram's worth. Large pieces a second apart left a reader waiting in one
        // read for most of a second, which no real stream does.
        const size_t piece = 7 * 188;
        const auto pause = std::chrono::microseconds(int64_t(1e6 * double(piece) / bytesPerSecond));
        res.set_chunked_content_provider("video/mp2t", [data, burst, piece, pause, &server](
                                                           size_t offset, httplib::DataSink& sink) {
            // The stream has no end of its own, so this check lets its connection finish when the
            // server stops.
            if (!server.is_running())
                return false;
            if (offset >= burst)
                std::this_thread::sleep_for(pause);
            // The offset counts all bytes sent, and the remainder wraps it back into the file. The
            // last piece is cut short at the file's end: with 1,000,000 bytes, the one at 998,844
            // has 1156 bytes, and the next starts again at 0.
            const size_t at = offset % data->size();
            const size_t n = std::min(piece, data->size() - at);
            return sink.write(data->data() + at, n);
        });
    };
    server.Get(R"(/live/[^/]+/[^/]+/\d+\.ts)", liveStream);
    // A past programme plays the same looping stream; the path is kept for tests.
    server.Get(R"(/timeshift/[^/]+/[^/]+/\d+/[^/]+/\d+\.ts)",
               [liveStream](const httplib::Request& req, httplib::Response& res) {
                   {
                       // The inner block frees the lock before the live handler runs, which may
                       // have to wait for ffmpeg on a first request.
                       std::lock_guard lock(timeshiftLog().mutex);
                       timeshiftLog().paths.push_back(req.path);
                   }
                   liveStream(req, res);
               });

    server.Get(R"(/live/[^/]+/[^/]+/(\d+\.m3u8|seg\d+\.ts))", [](const httplib::Request& req,
                                                                 httplib::Response& res) {
        const std::string name = req.matches[1];
        const std::string folder = mediaFiles().folder + "/hls/";
        // Any numbered playlist, such as 7.m3u8, reads index.m3u8, while seg3.ts reads the file of
        // that name. A segment that was not made, such as seg9.ts, gives 404.
        const auto data =
            readFile(folder + (name.find(".m3u8") != std::string::npos ? "index.m3u8" : name));
        if (!data) {
            res.status = 404;
            return;
        }
        res.set_content(*data, name.find(".m3u8") != std::string::npos
                                   ? "application/vnd.apple.mpegurl"
                                   : "video/mp2t");
    });
}

} // namespace vindrel::fixture
