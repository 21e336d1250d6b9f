/*
 * Builds playlist and XMLTV guide text from an options struct and running counters, one piece per
 * next() call, so equal options give equal bytes on each run. The factory functions near the end
 * pick a generator and return it as a BodyGenerator; gzipped() and truncated() wrap another
 * generator and pull from it on demand. Progress lives inside each generator, which runs once from
 * start to end and cannot rewind. Playlists and guides both write channel ids as "ch" plus a
 * number, so entries of one can be matched with the other.
 */
#include "fixture_provider/generators.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <zlib.h>

namespace vindrel::fixture {

namespace {

// A soft limit: the text generators check it before each entry or step, so a piece can run past it
// by part of one. GzipGenerator also grows its output in steps of this size.
constexpr std::size_t kPiece = 32 * 1024;

void appendf(std::string& out, const char* format, auto... args) {
    char buffer[2048];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    // snprintf returns the length the full text would need, not what it stored, so the count is
    // capped at the 2047 characters the buffer can hold; longer text is cut. A negative result, an
    // encoding error, appends nothing.
    if (n > 0)
        out.append(buffer, std::min<std::size_t>(std::size_t(n), sizeof buffer - 1));
}

using u64 = unsigned long long;

void appendNumber(std::string& out, u64 value) {
    // The largest 64-bit value has 20 digits, so to_chars cannot run out of room and its error
    // code needs no check.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Overwrites exactly `width` characters in place, filling from the right: 7 at width 2 gives "07".
// Digits that do not fit are lost from the left, so 123 at width 2 gives "23". The caller provides
// the room.
void appendDigits(char* at, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
}

class PlaylistGenerator final : public BodyGenerator {
  public:
    explicit PlaylistGenerator(PlaylistOptions o)
        : o_(std::move(o)), eol_(o_.crlf ? "\r\n" : "\n") {}

    bool next(std::string& out) override {
        // The header goes out even with zero entries: the first call then returns true with the
        // header alone, and the second returns false.
        if (!headerDone_) {
            headerDone_ = true;
            if (o_.bom)
                out += "\xEF\xBB\xBF";
            out += "#EXTM3U";
            if (!o_.guideUrl.empty())
                out += " url-tvg=\"" + o_.guideUrl + "\"";
            out += eol_;
        } else if (i_ >= o_.entries) {
            return false;
        }
        // Measured from what out already holds, because generateAll passes the same growing string
        // to each call. With a fixed limit, no entries would be added once out had passed it, and
        // that loop would not end.
        const std::size_t target = out.size() + kPiece;
        while (i_ < o_.entries && out.size() < target)
            entry(out, i_++);
        return true;
    }

  private:
    // The last digit of i picks the kind: 9 is a movie, 8 an episode, 0 to 7 a live channel. The
    // group number also follows i, so with the default 10 groups all movies fall in "Movies 9" and
    // all episodes in "Series 8".
    void entry(std::string& out, u64 i) {
        // max keeps a `groups` of 0 from dividing by zero; all entries then share group 0.
        const u64 group = i % std::max<u64>(o_.groups, 1);
        const std::string& base = o_.baseUrl;
        auto n = [&out](u64 v) { appendNumber(out, v); };
        if (i % 10 == 9) {
            out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"Movie ";
            n(i);
            out += " (2024)\" tvg-logo=\"" + base + "/images/posters/w600/movie-";
            n(i);
            out += "-poster.jpg\" group-title=\"Movies ";
            n(group);
            out += "\",Movie ";
            n(i);
            out += " (2024)";
            out += eol_;
            out += base + "/movie/fixture_user/fixture_pass/";
            n(i);
            out += ".mkv";
            out += eol_;
        } else if (i % 10 == 8) {
            // Entry 38 becomes show 3, episode 38, and entry 108 becomes show 10, episode 8. One
            // entry in ten is an episode, so each show number appears once.
            out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"Show ";
            n(i / 10);
            out += " S01 E";
            n(i % 100);
            out += "\" tvg-logo=\"" + base + "/images/posters/w600/show-";
            n(i / 10);
            out += "-poster.jpg\" group-title=\"Series ";
            n(group);
            out += "\",Show ";
            n(i / 10);
            out += " S01 E";
            n(i % 100);
            out += eol_;
            out += base + "/series/fixture_user/fixture_pass/";
            n(i);
            out += ".mp4";
            out += eol_;
        } else {
            // Ids repeat after `channels` entries while names do not: with 100 channels, entries 5
            // and 105 both carry "ch5" but are named "Channel 5" and "Channel 105".
            const u64 channel = i % std::max<u64>(o_.channels, 1);
            // The comma also lands inside the quoted tvg-name, so a reader that splits the line at
            // its first comma gets the wrong title. The divisors 13, 3, 7 and 11 share no factor,
            // so a long enough playlist has the extras in all combinations; entry 0 has all four.
            const char* comma = i % 13 == 0 ? ", Late" : "";
            out += "#EXTINF:-1 tvg-id=\"ch";
            n(channel);
            out += "\" tvg-name=\"Channel ";
            n(i);
            out += comma;
            out += "\" tvg-logo=\"" + base + "/images/logos/channels/square/ch";
            n(channel);
            out += "-logo.png\" tvg-country=\"ES\" tvg-language=\"Spanish\" group-title=\"Live ";
            n(group);
            out += '"';
            if (i % 3 == 0)
                out += " catchup=\"default\" catchup-days=\"3\" "
                       "catchup-source=\"?utc={utc}&lutc={lutc}\"";
            out += ",Channel ";
            n(i);
            out += comma;
            out += " HD";
            out += eol_;
            // This line comes between #EXTINF and its URL, so a reader has to keep the entry open
            // across it.
            if (i % 7 == 0) {
                out += "#EXTVLCOPT:http-user-agent=FixturePlayer/1.0";
                out += eol_;
            }
            out += base + "/live/fixture_user/fixture_pass/";
            n(i);
            out += ".ts";
            if (i % 11 == 0)
                out += "|User-Agent=Fixture%20Agent&Referer=" + base + "/";
            out += eol_;
        }
    }

    // o_ must stay declared before eol_: members are initialized in this order, and eol_ is chosen
    // from o_.crlf after the options have been moved in.
    PlaylistOptions o_;
    const char* eol_;
    bool headerDone_ = false;
    u64 i_ = 0;
};

// The splitmix64 steps: neighbouring inputs give unrelated results, and nothing but the input
// matters. The first addition keeps 0 from mapping to 0. Changing a constant changes titles,
// posters and groups throughout the realistic playlist.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Words of titles and group names, by script; picked by hash so the body is the same
// on every run.
const char* const kLatinWords[] = {
    "El",      "último",  "Corazón", "salvaje",  "Noche",   "de",       "verano",  "La",
    "casa",    "Papel",   "Océano",  "Misión",   "Ángeles", "perdidos", "Über",    "die",
    "Straße",  "Fenêtre", "sur",     "Été",      "Coração", "Ação",     "Niño",    "Señor",
    "Crónica", "Düşler",  "Güneş",   "İstanbul", "Black",   "River",    "Kingdom", "Empire"};
const char* const kCyrillicWords[] = {"Тайна",     "ночь",   "Москва", "Война",   "и",
                                      "мир",       "Звёзды", "Брат",   "Легенда", "Дорога",
                                      "Последний", "герой",  "Зима",   "Огонь",   "Город"};
const char* const kGreekWords[] = {"Η",       "Νύχτα", "του", "Ήλιος",  "Θάλασσα",
                                   "Ιστορία", "Αγάπη", "και", "Πόλεμος"};
const char* const kArabicWords[] = {"الحب",    "في",   "زمن",   "القاهرة", "ليلة",
                                    "الصحراء", "رحلة", "البحر", "حكاية"};
const char* const kCjkWords[] = {"東京", "物語", "夜",   "の",   "星空", "龍",
                                 "秘密", "愛情", "城市", "사랑", "서울", "이야기"};
struct Script {
    const char* const* words;
    std::size_t count;
    const char* prefix; // of group names
};
// Rows are picked by remainder, so adding or removing one reassigns scripts and group names across
// the whole realistic body. The Latin rows share their words and differ only in prefix.
const Script kScripts[] = {
    {kLatinWords, std::size(kLatinWords), "ES"},       {kLatinWords, std::size(kLatinWords), "FR"},
    {kLatinWords, std::size(kLatinWords), "DE"},       {kLatinWords, std::size(kLatinWords), "TR"},
    {kCyrillicWords, std::size(kCyrillicWords), "RU"}, {kGreekWords, std::size(kGreekWords), "GR"},
    {kArabicWords, std::size(kArabicWords), "AR"},     {kCjkWords, std::size(kCjkWords), "ASIA"}};
const char* const kGenres[] = {"Acción",   "Drama",    "Comedia",    "Terror",  "Animación",
                               "Suspense", "Romance",  "Documental", "Familia", "Aventura",
                               "Crimen",   "Historia", "Fantasía",   "Western", "Música"};
const char* const kLiveGenres[] = {"Deportes",     "Noticias",     "Infantil",  "Música",
                                   "Generalistas", "Documentales", "Regionales"};

void appendWords(std::string& out, const Script& script, std::uint64_t seed, int words) {
    for (int w = 0; w < words; ++w) {
        if (w)
            out += ' ';
        // Callers pass a seed that is already hashed. With plain entry numbers, the words of seed
        // 6 would be those of seed 5 shifted by one. A word can occur twice in a title.
        out += script.words[mix(seed + std::uint64_t(w)) % script.count];
    }
}

// Writes the lowest digit first, so 0x1a2 with 3 digits gives "2a1"; the order is of no matter for
// a made-up file name. The value is rotated rather than shifted, so asking for more than 16 digits
// repeats them instead of adding zeros.
void appendHex(std::string& out, std::uint64_t value, int digits) {
    static const char kHex[] = "0123456789abcdef";
    for (int d = 0; d < digits; ++d) {
        out += kHex[value & 15];
        value = value >> 4 | value << 60;
    }
}

// A large provider's playlist: see PlaylistShape::realistic.
class RealisticPlaylistGenerator final : public BodyGenerator {
  public:
    explicit RealisticPlaylistGenerator(PlaylistOptions o)
        : o_(std::move(o)), eol_(o_.crlf ? "\r\n" : "\n") {
        // Splits the categories by kind, with the rounding left to movies: 563 gives 84 live, 197
        // series and 282 movie groups. The floor of 3 and the max calls keep each count at 1 or
        // more, which entry() needs because it takes remainders by them.
        const std::uint64_t all = std::max<std::uint64_t>(o_.categories, 3);
        live_ = std::max<std::uint64_t>(1, all * 15 / 100);
        series_ = std::max<std::uint64_t>(1, all * 35 / 100);
        vod_ = all - live_ - series_;
        if (o_.guideUrl.empty())
            o_.guideUrl = o_.baseUrl + "/guide.xml.gz";
    }

    bool next(std::string& out) override {
        if (!headerDone_) {
            headerDone_ = true;
            if (o_.bom)
                out += "\xEF\xBB\xBF";
            out += "#EXTM3U url-tvg=\"" + o_.guideUrl + "\" x-tvg-url=\"" + o_.guideUrl + "\"";
            out += eol_;
        } else if (i_ >= o_.entries) {
            return false;
        }
        const std::size_t target = out.size() + kPiece;
        while (i_ < o_.entries && out.size() < target)
            entry(out, i_++);
        return true;
    }

  private:
    // Group names: "<country>| <genre> <n>", with the script of the country.
    void group(std::string& out, const char* kind, std::uint64_t index, const char* const* genres,
               std::size_t genreCount) {
        // The index picks the country first and the genre after each full round of countries:
        // index 10 with kind " VOD" gives row 2 and genre 1, "DE VOD| Drama 10". The index at the
        // end keeps names distinct when a genre comes round again.
        const Script& script = kScripts[index % std::size(kScripts)];
        out += script.prefix;
        out += kind;
        out += "| ";
        out += genres[index / std::size(kScripts) % genreCount];
        out += ' ';
        appendNumber(out, index);
    }

    // Two 16-digit halves make a 32-digit name that depends on h alone, so entries that pass the
    // same hash share a poster.
    void poster(std::string& out, std::uint64_t h) {
        out += o_.baseUrl;
        out += "/images/t/p/w600_and_h900_bestv2/posters/";
        appendHex(out, h, 16);
        appendHex(out, mix(h), 16);
        out += ".jpg";
    }

    void entry(std::string& out, std::uint64_t i) {
        // One hash feeds the varied choices of an entry: remainders pick script and group, shifted
        // bits the year and file extension. An entry can thus be produced from its number without
        // looking at the ones before it.
        const std::uint64_t h = mix(i);
        const Script& script = kScripts[h % std::size(kScripts)];
        const unsigned kind = unsigned(i % 20); // 0..1 live, 2..11 movies, 12..19 episodes
        auto n = [&out](std::uint64_t v) { appendNumber(out, v); };
        if (kind < 2) {
            // Only entries with i % 20 of 0 or 1 get here, so not all ids below `channels` need
            // occur: with 100 channels the ids are ch0, ch1, ch20, ch21 and so on up to ch81, ten
            // in all.
            const std::uint64_t channel = i % std::max<std::uint64_t>(o_.channels, 1);
            std::string name;
            name += script.prefix;
            name += ": ";
            appendWords(name, script, h, 2);
            name += " ";
            appendNumber(name, i);
            name += h % 3 == 0 ? " FHD" : " HD";
            out += "#EXTINF:-1 tvg-id=\"ch";
            n(channel);
            out += "\" tvg-name=\"" + name + "\" tvg-logo=\"" + o_.baseUrl +
                   "/images/logos/channels/square/ch";
            n(channel);
            out += "-logo.png\" group-title=\"";
            group(out, "", h % live_, kLiveGenres, std::size(kLiveGenres));
            out += '"';
            if (i % 6 == 0)
                out += " catchup=\"default\" catchup-days=\"7\"";
            out += "," + name + eol_;
            out += o_.baseUrl + "/live/provider_user_004217/provider_pass_9f31c8d2a7/";
            n(i);
            out += ".ts";
            out += eol_;
        } else if (kind < 12) {
            std::string title;
            appendWords(title, script, h, 2 + int(h >> 8) % 3);
            title += " (";
            // The remainder is 0 to 64, so years run from 1960 to 2024.
            appendNumber(title, 1960 + (h >> 16) % 65);
            title += ')';
            out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"" + title + "\" tvg-logo=\"";
            poster(out, h);
            out += "\" group-title=\"";
            group(out, " VOD", h % vod_, kGenres, std::size(kGenres));
            out += "\"," + title + eol_;
            out += o_.baseUrl + "/movie/provider_user_004217/provider_pass_9f31c8d2a7/";
            n(i);
            out += (h >> 20) % 4 == 0 ? ".mp4" : ".mkv";
            out += eol_;
        } else {
            // Episodes of one show are neighbours: ten per show.
            const std::uint64_t show = i / 10;
            // Title, poster and group come from the show's hash, not the entry's, which is what
            // makes the episodes of a show agree. Entry 12 belongs to show 1 and becomes S02 E03;
            // entry 19 is E10 of the same show.
            const std::uint64_t sh = mix(show);
            const Script& showScript = kScripts[sh % std::size(kScripts)];
            std::string title;
            appendWords(title, showScript, sh, 2 + int(sh >> 8) % 2);
            char episode[24];
            std::snprintf(episode, sizeof episode, " S%02u E%02u", unsigned(1 + show % 6),
                          unsigned(1 + i % 10));
            title += episode;
            out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"" + title + "\" tvg-logo=\"";
            poster(out, sh);
            out += "\" group-title=\"";
            group(out, " SERIES", sh % series_, kGenres, std::size(kGenres));
            out += "\"," + title + eol_;
            out += o_.baseUrl + "/series/provider_user_004217/provider_pass_9f31c8d2a7/";
            n(i);
            out += ".mkv";
            out += eol_;
        }
    }

    PlaylistOptions o_;
    const char* eol_;
    std::uint64_t live_ = 1, vod_ = 1, series_ = 1;
    bool headerDone_ = false;
    std::uint64_t i_ = 0;
};

// Civil date from days since 1970-01-01.
void civilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    // Moves day 0 to 1 March of year 0. With years starting in March, the leap day comes last and
    // the month lengths follow one formula. Day 0 of the input gives era 4, year 369 of it, day
    // 306 and so 1 January 1970.
    z += 719468;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so negative values are
    // shifted first to round down; doe then stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year.
    y = int(yy + (m <= 2));
}

// Writes the guide as a small state machine: each step() emits the header, one channel, one
// programme or the footer, then moves stage_ on. All channels come before the first programme, and
// programmes run channel by channel.
class GuideGenerator final : public BodyGenerator {
  public:
    explicit GuideGenerator(GuideOptions o) : o_(std::move(o)) {}

    bool next(std::string& out) override {
        if (stage_ == Stage::done)
            return false;
        const std::size_t target = out.size() + kPiece;
        while (out.size() < target && stage_ != Stage::done)
            step(out);
        return true;
    }

    // Static and free of generator state, so programmesForSize can measure a sample with the same
    // code that writes the guide.
    static void programme(std::string& out, const GuideOptions& o, u64 channel, u64 k) {
        // Each stop equals the next start. With start 0, 30-minute programmes and offset 60, k = 2
        // runs from "19700101020000 +0100" to "19700101023000 +0100".
        const std::int64_t start = o.startEpochSeconds + std::int64_t(k) * o.programmeMinutes * 60;
        out += "  <programme start=\"";
        out += xmltvTime(start, o.utcOffsetMinutes);
        out += "\" stop=\"";
        out += xmltvTime(start + o.programmeMinutes * 60, o.utcOffsetMinutes);
        out += "\" channel=\"ch";
        appendNumber(out, channel);
        out += "\">\n    <title lang=\"es\">Programa";
        // XML predefines only five entities and &nbsp; is not among them, so this option tests how
        // a reader copes with a name the document does not declare.
        out += o.undeclaredEntities ? "&nbsp;" : " ";
        appendNumber(out, k);
        out += "</title>\n    <title lang=\"en\">Programme ";
        appendNumber(out, k);
        out += "</title>\n    <desc lang=\"es\">Episodio ";
        appendNumber(out, k);
        out += " del canal ";
        appendNumber(out, channel);
        out += ": una descripci\xC3\xB3n de ejemplo con &amp; y &lt;signos&gt; para que el texto "
               "tenga un largo "
               "realista.</desc>\n    <category lang=\"es\">Entretenimiento</category>\n  "
               "</programme>\n";
    }

  private:
    enum class Stage { header, channels, programmes, footer, done };

    void step(std::string& out) {
        switch (stage_) {
        case Stage::header:
            out +=
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
                "<tv generator-info-name=\"fixture_provider\">\n";
            // Zero counts must skip their stage: the checks below increment first and compare for
            // equality, so a count of 0 would not match until the counter wrapped around.
            stage_ = o_.channels ? Stage::channels : Stage::footer;
            break;
        case Stage::channels:
            appendf(out,
                    "  <channel id=\"ch%llu\">\n    <display-name>Channel %llu</display-name>\n"
                    "    <icon src=\"http://127.0.0.1/logos/ch%llu.png\"/>\n  </channel>\n",
                    u64(c_), u64(c_), u64(c_));
            if (++c_ == o_.channels) {
                // The programme stage counts channels with the same counter, so it has to start
                // again from 0.
                c_ = 0;
                stage_ = o_.programmesPerChannel ? Stage::programmes : Stage::footer;
            }
            break;
        case Stage::programmes:
            programme(out, o_, c_, k_);
            if (++k_ == o_.programmesPerChannel) {
                k_ = 0;
                if (++c_ == o_.channels)
                    stage_ = Stage::footer;
            }
            break;
        case Stage::footer:
            out += "</tv>\n";
            stage_ = Stage::done;
            break;
        case Stage::done:
            break;
        }
    }

    GuideOptions o_;
    Stage stage_ = Stage::header;
    u64 c_ = 0;
    u64 k_ = 0;
};

class GzipGenerator final : public BodyGenerator {
  public:
    GzipGenerator(std::unique_ptr<BodyGenerator> inner, int level) : inner_(std::move(inner)) {
        // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its
        // own format. z_ starts zeroed, which selects zlib's default allocators. zlib's state
        // keeps a pointer to z_, so this object must not be moved in memory.
        if (deflateInit2(&z_, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("zlib: cannot start deflate");
    }
    ~GzipGenerator() override { deflateEnd(&z_); }

    bool next(std::string& out) override {
        if (finished_)
            return false;
        const std::size_t start = out.size();
        // Deflate may swallow a whole piece without output; an empty piece would end the body.
        while (!finished_ && out.size() == start)
            deflatePiece(out);
        return true;
    }

  private:
    void deflatePiece(std::string& out) {
        plain_.clear();
        // A false here means plain_ is empty and the input is over; Z_FINISH then flushes what
        // deflate still holds and writes the trailer. An empty inner body therefore still gives a
        // complete gzip stream.
        const bool more = inner_->next(plain_);
        z_.next_in = reinterpret_cast<Bytef*>(plain_.data());
        z_.avail_in = uInt(plain_.size());
        const int flush = more ? Z_NO_FLUSH : Z_FINISH;
        int rc;
        // A full output buffer may mean more is waiting, so deflate is called until it leaves
        // room, and at the end until it reports Z_STREAM_END. Leaving earlier would lose input,
        // since plain_ is cleared on the next call. Each round resizes out to the bytes really
        // written.
        do {
            const std::size_t before = out.size();
            out.resize(before + kPiece);
            z_.next_out = reinterpret_cast<Bytef*>(out.data() + before);
            z_.avail_out = uInt(kPiece);
            rc = deflate(&z_, flush);
            out.resize(before + kPiece - z_.avail_out);
        } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (!more)
            finished_ = true;
    }

    std::unique_ptr<BodyGenerator> inner_;
    z_stream z_{};
    std::string plain_;
    bool finished_ = false;
};

class TruncatedGenerator final : public BodyGenerator {
  public:
    TruncatedGenerator(std::unique_ptr<BodyGenerator> inner, std::uint64_t bytes)
        : inner_(std::move(inner)), left_(bytes) {}
    bool next(std::string& out) override {
        if (left_ == 0)
            return false;
        // The inner piece goes to its own string, as it can be longer than what is left: with 1000
        // bytes left and a piece of 33000, 1000 are copied and the next call returns false. An
        // inner body shorter than the limit ends as usual.
        std::string piece;
        if (!inner_->next(piece))
            return false;
        const std::size_t take = std::size_t(std::min<std::uint64_t>(left_, piece.size()));
        out.append(piece, 0, take);
        left_ -= take;
        return true;
    }

  private:
    std::unique_ptr<BodyGenerator> inner_;
    std::uint64_t left_;
};

} // namespace

std::string xmltvTime(std::int64_t epochSeconds, int utcOffsetMinutes) {
    const std::int64_t local = epochSeconds + std::int64_t(utcOffsetMinutes) * 60;
    std::int64_t days = local / 86400;
    std::int64_t rest = local % 86400;
    // Division truncates toward zero, so instants before 1970 need a correction: -1 second gives
    // day 0 and rest -1, which becomes day -1 and 86399, or 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    const int offset = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
    // Filled with spaces so that position 14, between the time and the sign, needs no write of its
    // own.
    std::string text(20, ' ');
    appendDigits(text.data(), unsigned(y), 4);
    appendDigits(text.data() + 4, m, 2);
    appendDigits(text.data() + 6, d, 2);
    appendDigits(text.data() + 8, unsigned(rest / 3600), 2);
    appendDigits(text.data() + 10, unsigned(rest / 60 % 60), 2);
    appendDigits(text.data() + 12, unsigned(rest % 60), 2);
    text[15] = utcOffsetMinutes < 0 ? '-' : '+';
    // Hours and minutes are packed into one decimal number: 90 minutes gives 130, written "0130".
    // The sign is written apart, which is why offset is made positive first.
    appendDigits(text.data() + 16, unsigned(offset / 60 * 100 + offset % 60), 4);
    return text;
}

std::unique_ptr<BodyGenerator> playlistGenerator(const PlaylistOptions& options) {
    if (options.shape == PlaylistShape::realistic)
        return std::make_unique<RealisticPlaylistGenerator>(options);
    return std::make_unique<PlaylistGenerator>(options);
}

std::unique_ptr<BodyGenerator> guideGenerator(const GuideOptions& options) {
    return std::make_unique<GuideGenerator>(options);
}

// Divides each channel's share of the bytes by the size of one sample programme: at 400 bytes
// each, 1000000 bytes over 10 channels would give 250. Header, channel list and footer are not
// counted, so the result is approximate, and it is at least 1 even for a target of 0.
std::uint64_t programmesForSize(const GuideOptions& options, std::uint64_t bytes) {
    std::string sample;
    GuideGenerator::programme(sample, options, options.channels, 1000);
    const std::uint64_t perChannel = bytes / std::max<std::uint64_t>(options.channels, 1);
    return std::max<std::uint64_t>(1, perChannel / sample.size());
}

std::unique_ptr<BodyGenerator> gzipped(std::unique_ptr<BodyGenerator> inner, int level) {
    return std::make_unique<GzipGenerator>(std::move(inner), level);
}

// The wrapping order matters: around gzipped() this cuts the compressed stream short, while inside
// it the result is a complete gzip of shortened text.
std::unique_ptr<BodyGenerator> truncated(std::unique_ptr<BodyGenerator> inner,
                                         std::uint64_t bytes) {
    return std::make_unique<TruncatedGenerator>(std::move(inner), bytes);
}

// Relies on next() appending to out rather than replacing it. A generator that was already partly
// read yields only the rest.
std::string generateAll(BodyGenerator& generator) {
    std::string out;
    while (generator.next(out)) {
    }
    return out;
}

} // namespace vindrel::fixture
