#pragma once
// What sorts a playlist entry into series, film or live channel, and the
// endings kept as its extension: the exact reader and the fast one use these
// same lists. Words are compared without ASCII case, endings in lower case.
#include <array>
#include <string_view>

namespace vindrel::catalog {

// Words are runs of ASCII letters, digits and "_".
inline constexpr bool isAsciiWordChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

// A word of the group, the title or the path that makes the entry a series.
inline constexpr std::array<std::string_view, 7> kM3uSeriesWords = {
    "series", "serie", "season", "temporada", "episode", "episodio", "capitulo"};
// Likewise a film, when no series word is there.
inline constexpr std::array<std::string_view, 8> kM3uVodWords = {
    "vod", "movie", "movies", "pelicula", "peliculas", "cine", "film", "films"};
// A path ending that makes the entry a film when no word decided it.
inline constexpr std::array<std::string_view, 7> kM3uVodEndings = {".mp4", ".mkv", ".avi", ".mov",
                                                                   ".wmv", ".flv", ".webm"};
// The path endings kept as the entry's extension (without the dot).
inline constexpr std::array<std::string_view, 7> kM3uExtensionEndings = {
    ".m3u8", ".ts", ".mp4", ".mkv", ".avi", ".mov", ".webm"};

} // namespace vindrel::catalog
