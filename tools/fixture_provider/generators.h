#pragma once
// Generated provider bodies, produced piece by piece so that very large playlists and
// guides never sit in memory.
#include <cstdint>
#include <memory>
#include <string>

namespace vindrel::fixture {

class BodyGenerator {
  public:
    virtual ~BodyGenerator() = default;
    // Appends the next piece (tens of KiB) to out; false when the body is complete
    // and nothing was appended.
    virtual bool next(std::string& out) = 0;
};

// Playlist of `entries` entries. Nine in ten are live channels whose tvg-id is "ch<n>"
// with n below `channels`; the rest are movies (".mkv") and series episodes. Some
// carry "#EXTVLCOPT:" headers, "|" options, quoted commas and catch-up attributes.
//
// The realistic shape is a large provider's catalog instead: mostly movies and series
// episodes, a tenth live channels (still "ch<n>"), `categories` group names, titles and
// group names in several scripts (Latin with accents, Cyrillic, Greek, Arabic, CJK), long
// poster URLs, and the header's url-tvg (this server's guide unless guideUrl is set).
// `groups` is not used there.
enum class PlaylistShape { simple, realistic };
struct PlaylistOptions {
    PlaylistShape shape = PlaylistShape::simple;
    std::uint64_t categories = 563; // realistic shape only
    std::uint64_t entries = 100;
    std::uint64_t groups = 10;
    std::uint64_t channels = 100;
    std::string baseUrl = "http://127.0.0.1";
    std::string guideUrl; // url-tvg of the header; none when empty
    bool crlf = false;
    bool bom = false;
};
std::unique_ptr<BodyGenerator> playlistGenerator(const PlaylistOptions& options);

// Guide of `channels` channels "ch0".."ch<n-1>", each with `programmesPerChannel`
// back-to-back programmes from `startEpochSeconds`, times written with the offset.
struct GuideOptions {
    std::uint64_t channels = 10;
    std::int64_t startEpochSeconds = 0;
    int programmeMinutes = 30;
    std::uint64_t programmesPerChannel = 48;
    int utcOffsetMinutes = 60;
    bool undeclaredEntities = false; // titles carry "&nbsp;"
};
std::unique_ptr<BodyGenerator> guideGenerator(const GuideOptions& options);
// Programmes per channel that make the guide about `bytes` long.
std::uint64_t programmesForSize(const GuideOptions& options, std::uint64_t bytes);

// Streaming gzip of another generator's output.
std::unique_ptr<BodyGenerator> gzipped(std::unique_ptr<BodyGenerator> inner, int level = 1);

// Only the first `bytes` bytes of another generator's output.
std::unique_ptr<BodyGenerator> truncated(std::unique_ptr<BodyGenerator> inner, std::uint64_t bytes);

// The whole body, for small fixtures.
std::string generateAll(BodyGenerator& generator);

// "YYYYMMDDhhmmss +hhmm" of an instant shown at the given offset.
std::string xmltvTime(std::int64_t epochSeconds, int utcOffsetMinutes);

} // namespace vindrel::fixture
