/*
 * Imitates the JSON interface of an Xtream Codes server with one handler that picks the answer by
 * the action parameter, after the overrides from the options and the login check. Short answers
 * are built as one string, while the three catalogs are written in batches by a generator and
 * streamed. Items are computed from their index, so equal options and base URL give equal
 * catalogs, with odd values at fixed places to exercise a reader. Ids start at 1000 for live, 5000
 * for series and 100000 for films; the detail and guide answers subtract these to find the index
 * again.
 */
#include "fixture_provider/xtream_routes.h"

#include "fixture_provider/route_params.h"

#include <chrono>
#include <ctime>
#include <memory>

namespace vindrel::fixture {

namespace {

using u64 = std::uint64_t;
using Options = XtreamFixtureOptions;

// Appends to the caller's buffer, as the other writers here do, so a whole batch of items grows in
// one string.
void num(std::string& out, std::int64_t v) {
    out += std::to_string(v);
}

// A number, or the same number as a JSON text when the server sends ids as text.
void maybeText(std::string& out, std::int64_t v, bool asText) {
    if (asText)
        out += '"';
    num(out, v);
    if (asText)
        out += '"';
}

// Booleans go out as 1 or 0, with quotes for servers that send them as text; true and false are
// not used.
void flag(std::string& out, bool v, bool asText) {
    if (asText)
        out += v ? "\"1\"" : "\"0\"";
    else
        out += v ? "1" : "0";
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The base URL with "/" written as "\/", as PHP's encoder does.
std::string escapedBase(const std::string& base) {
    std::string out;
    for (char c : base) {
        if (c == '/')
            out += "\\/";
        else
            out += c;
    }
    return out;
}

// The base must already be escaped for JSON, because it is pasted between quotes unchanged.
void liveItem(std::string& out, const Options& o, const std::string& base, u64 i) {
    // Deals items out to the categories in turn: with 10 categories, items 0 to 9 get 1 to 10 and
    // item 10 gets 1 again. The lower bound of 1 prevents a division by zero when there are no
    // categories.
    const u64 category = i % std::max<u64>(o.categoriesPerType, 1) + 1;
    out += "{\"num\":";
    num(out, std::int64_t(i + 1));
    out += ",\"name\":\"";
    // One channel in fifty, starting with item 49, has an empty name, so readers meet that case in
    // larger lists.
    if (i % 50 != 49) {
        out += "Canal ";
        num(out, std::int64_t(i));
        out += " HD";
    }
    out += "\",\"stream_type\":\"live\",\"stream_id\":";
    maybeText(out, std::int64_t(1000 + i), o.idsAsText);
    out += ",\"stream_icon\":\"" + base + "\\/logos\\/ch";
    num(out, std::int64_t(i));
    out += ".png\",\"epg_channel_id\":\"ch";
    num(out, std::int64_t(i));
    out += "\",\"added\":\"1700000000\",\"is_adult\":";
    flag(out, false, o.boolsAsText);
    out += ",\"category_id\":";
    maybeText(out, std::int64_t(category), o.idsAsText);
    out += ",\"category_ids\":[";
    num(out, std::int64_t(category));
    out += "],\"custom_sid\":\"\",\"tv_archive\":";
    // Items 0, 3, 6 and so on have an archive, and the duration below follows the same test so the
    // two fields agree.
    flag(out, i % 3 == 0, o.boolsAsText);
    out += ",\"direct_source\":\"\",\"tv_archive_duration\":";
    maybeText(out, i % 3 == 0 ? 3 : 0, o.idsAsText);
    out += '}';
}

void vodItem(std::string& out, const Options& o, const std::string& base, u64 i) {
    const u64 category = i % std::max<u64>(o.categoriesPerType, 1) + 1;
    // Runs from 1970 to 2024 and then repeats, so item 55 is back at 1970.
    const std::int64_t year = 1970 + std::int64_t(i % 55);
    out += "{\"num\":";
    num(out, std::int64_t(i + 1));
    // The doubled backslash leaves a JSON escape in the output, so the body stays plain ASCII and
    // the reader has to decode the accent.
    out += ",\"name\":\"Pel\\u00edcula ";
    num(out, std::int64_t(i));
    out += " (";
    num(out, year);
    out += ")\",\"title\":\"Pel\\u00edcula ";
    num(out, std::int64_t(i));
    out += "\",\"year\":\"";
    num(out, year);
    out += "\",\"stream_type\":\"movie\",\"stream_id\":";
    maybeText(out, std::int64_t(100000 + i), o.idsAsText);
    out += ",\"stream_icon\":\"" + base + "\\/posters\\/movie";
    num(out, std::int64_t(i));
    out += ".jpg\",\"rating\":";
    // Ratings come as text from most servers and as numbers from some.
    if (i % 4 == 0) {
        // A bare number from 0 to 9: item 4 gives 4.
        num(out, std::int64_t(i % 10));
    } else {
        // The quoted form has a decimal: item 5 gives "6.5", from 1 + 5 % 9 and 5 % 10.
        out += '"';
        num(out, std::int64_t(1 + i % 9));
        out += '.';
        num(out, std::int64_t(i % 10));
        out += '"';
    }
    out += ",\"rating_5based\":";
    // The fixed .5 that follows completes this number, giving values from 0.5 to 4.5.
    num(out, std::int64_t(i % 5));
    out += ".5,\"added\":\"";
    // Each film is 37 seconds newer than the one before, so sorting by this date follows the
    // index.
    num(out, 1600000000 + std::int64_t(i) * 37);
    out += "\",\"is_adult\":";
    flag(out, false, o.boolsAsText);
    out += ",\"category_id\":";
    maybeText(out, std::int64_t(category), o.idsAsText);
    out += ",\"category_ids\":[";
    num(out, std::int64_t(category));
    out += "],\"container_extension\":\"";
    // Every third film, starting with item 0, is mp4 and the others are mkv.
    out += i % 3 ? "mkv" : "mp4";
    out += "\",\"custom_sid\":null,\"direct_source\":\"\",\"plot\":\"Una historia de prueba "
           "n\\u00famero ";
    num(out, std::int64_t(i));
    out += " para el cat\\u00e1logo local.\"}";
}

void seriesItem(std::string& out, const Options& o, const std::string& base, u64 i) {
    const u64 category = i % std::max<u64>(o.categoriesPerType, 1) + 1;
    out += "{\"num\":";
    num(out, std::int64_t(i + 1));
    out += ",\"name\":\"Serie ";
    num(out, std::int64_t(i));
    out += "\",\"title\":\"Serie ";
    num(out, std::int64_t(i));
    out += "\",\"year\":\"2020\",\"stream_type\":\"series\",\"series_id\":";
    maybeText(out, std::int64_t(5000 + i), o.idsAsText);
    out += ",\"cover\":\"";
    // Every fifth series, starting with item 4, keeps an empty cover text instead of an address.
    if (i % 5 != 4) {
        out += base + "\\/covers\\/serie";
        num(out, std::int64_t(i));
        out += ".jpg";
    }
    out += "\",\"plot\":\"Temporadas de prueba.\",\"cast\":\"\",\"director\":\"\",\"genre\":"
           "\"Drama\",\"releaseDate\":\"2020-01-01\",\"last_modified\":\"1700000000\","
           "\"rating\":\"8\",\"rating_5based\":4,\"backdrop_path\":[\"" +
           base + "\\/backdrops\\/serie";
    num(out, std::int64_t(i));
    out += ".jpg\"],\"youtube_trailer\":\"\",\"episode_run_time\":\"45\",\"category_id\":";
    maybeText(out, std::int64_t(category), o.idsAsText);
    out += ",\"category_ids\":[";
    num(out, std::int64_t(category));
    out += "]}";
}

using ItemWriter = void (*)(std::string&, const Options&, const std::string&, u64);

// A list answer produced a few hundred items at a time.
class ListGenerator final : public BodyGenerator {
  public:
    // Holds its own copies of the options and base, since the body is still being produced after
    // the request handler has returned.
    ListGenerator(Options options, std::string base, u64 count, ItemWriter writer)
        : o_(std::move(options)), base_(std::move(base)), count_(count), writer_(writer) {}

    // Adds one batch per call and returns false only on the call after the last one, with nothing
    // added. A count of 600 gives batches of 256, 256 and 88 items, then false.
    bool next(std::string& out) override {
        if (done_)
            return false;
        // The index is zero only on the first call that writes, so the bracket opens once. With a
        // count of zero, the same call also closes it and the answer is [].
        if (i_ == 0)
            out += '[';
        const u64 end = std::min(count_, i_ + 256);
        for (; i_ < end; ++i_) {
            // Tests the overall index rather than the place in the batch, so the comma between two
            // batches is written too.
            if (i_)
                out += ',';
            writer_(out, o_, base_, i_);
        }
        if (i_ == count_) {
            out += ']';
            done_ = true;
        }
        return true;
    }

  private:
    Options o_;
    std::string base_;
    u64 count_;
    ItemWriter writer_;
    u64 i_ = 0;
    bool done_ = false;
};

// Ids run from 1 to categoriesPerType, the same range the items refer to. In the object form each
// entry is keyed by its id as text, as in {"1":{...}}, and zero categories give an empty list or
// object.
std::string categories(const Options& o, const char* kind) {
    std::string out = o.categoriesAsObject ? "{" : "[";
    for (u64 i = 1; i <= o.categoriesPerType; ++i) {
        if (i > 1)
            out += ',';
        if (o.categoriesAsObject) {
            out += '"';
            num(out, std::int64_t(i));
            out += "\":";
        }
        out += "{\"category_id\":";
        maybeText(out, std::int64_t(i), o.idsAsText);
        out += ",\"category_name\":\"";
        out += kind;
        out += ' ';
        num(out, std::int64_t(i));
        out += "\",\"parent_id\":0}";
    }
    out += o.categoriesAsObject ? "}" : "]";
    return out;
}

// The account state changes only this answer; the other actions look at the name and password
// alone.
std::string account(const Options& o, bool credentialsOk) {
    if (!credentialsOk)
        return "{\"user_info\":{\"auth\":0}}";
    std::string auth;
    std::string status = "Active";
    // Thirty days ahead, unless the expired case below moves it to one day ago.
    std::int64_t expires = nowSeconds() + 30 * 86400;
    // auth holds ready JSON, so the text variant carries its own quotes. The rejected and expired
    // states say 0 although the name and password were right.
    switch (o.account) {
    case Options::Account::active:
        auth = "1";
        break;
    case Options::Account::authAsText:
        auth = "\"1\"";
        break;
    case Options::Account::rejected:
        auth = "0";
        status = "Disabled";
        break;
    case Options::Account::expired:
        auth = "0";
        status = "Expired";
        expires = nowSeconds() - 86400;
        break;
    }
    // Name and password are pasted in as they are, so the options must hold text that needs no
    // JSON escaping.
    std::string out = "{\"user_info\":{\"username\":\"" + o.username + "\",\"password\":\"" +
                      o.password + "\",\"message\":\"\",\"auth\":" + auth + ",\"status\":\"" +
                      status + "\",\"exp_date\":\"";
    num(out, expires);
    out += "\",\"is_trial\":\"0\",\"active_cons\":\"0\",\"created_at\":\"1600000000\","
           "\"max_connections\":\"1\",\"allowed_output_formats\":[\"m3u8\",\"ts\"]},"
           "\"server_info\":{\"url\":\"127.0.0.1\",\"port\":\"8080\",\"https_port\":\"443\","
           "\"server_protocol\":\"http\",\"rtmp_port\":\"0\",\"timezone\":\"Europe/Madrid\","
           "\"timestamp_now\":";
    num(out, nowSeconds());
    // The text is one hour ahead of the UTC number in timestamp_now, with the same shift as the
    // guide texts.
    out += ",\"time_now\":\"" + xtreamTimeText(nowSeconds(), 60) + "\"}}";
    return out;
}

// Writes the season list first and then the episodes grouped by season, both from the same two
// counts. The id is not checked against the number of series, so any number gets an answer.
std::string seriesInfo(const Options& o, std::int64_t seriesId) {
    std::string out = "{\"seasons\":[";
    for (u64 s = 1; s <= o.seasons; ++s) {
        if (s > 1)
            out += ',';
        out += "{\"air_date\":\"2020-01-01\",\"episode_count\":";
        num(out, std::int64_t(o.episodesPerSeason));
        out += ",\"id\":";
        num(out, std::int64_t(s));
        out += ",\"name\":\"Temporada ";
        num(out, std::int64_t(s));
        out += "\",\"season_number\":";
        num(out, std::int64_t(s));
        out += '}';
    }
    out += "],\"info\":{\"name\":\"Serie ";
    // Undoes the offset of the series list, so id 5007 is named Serie 7 in both places.
    num(out, seriesId - 5000);
    out += "\",\"releaseDate\":\"2020-01-01\",\"rating\":\"8\",\"backdrop_path\":[],"
           "\"episode_run_time\":\"45\",\"category_id\":\"1\"},\"episodes\":";
    // Seasons come either as an object keyed by season number or as a plain list of lists, where
    // the season shows only in the position and in each episode's season field.
    out += o.episodesAsSeasonLists ? '[' : '{';
    for (u64 s = 1; s <= o.seasons; ++s) {
        if (s > 1)
            out += ',';
        if (!o.episodesAsSeasonLists) {
            out += '"';
            num(out, std::int64_t(s));
            out += "\":";
        }
        out += '[';
        for (u64 e = 1; e <= o.episodesPerSeason; ++e) {
            if (e > 1)
                out += ',';
            // Series 5007, season 2, episode 3 gives 5007203. Ids stay unique up to 9 seasons of
            // 99 episodes; beyond that they run into a neighbour's range.
            const std::int64_t id = seriesId * 1000 + std::int64_t(s * 100 + e);
            out += "{\"id\":\"";
            num(out, id);
            out += "\",\"episode_num\":";
            maybeText(out, std::int64_t(e), o.idsAsText);
            out += ",\"title\":\"";
            // The second episode of each season has an empty title, so a reader needs a name of
            // its own for it.
            if (e != 2) {
                out += "Episodio ";
                num(out, std::int64_t(e));
            }
            out += "\",\"container_extension\":\"mkv\",\"info\":{\"duration_secs\":";
            // One second more per episode, so 2701 for the first, which makes mixed-up episodes
            // visible.
            num(out, 2700 + std::int64_t(e));
            out += ",\"duration\":\"\"},\"season\":";
            maybeText(out, std::int64_t(s), o.idsAsText);
            out += ",\"direct_source\":\"\"}";
        }
        out += ']';
    }
    out += o.episodesAsSeasonLists ? ']' : '}';
    out += '}';
    return out;
}

std::string vodInfo(const Options&, std::int64_t vodId) {
    std::string out = "{\"info\":";
    // Odd ids get an empty list where an object is expected, the way PHP encodes an empty array.
    // For example, 100003 has no details and 100002 has them.
    if (vodId % 2 != 0) {
        out += "[]";
    } else {
        out += "{\"name\":\"Pel\\u00edcula ";
        num(out, vodId - 100000);
        out += "\",\"cover_big\":\"\",\"movie_image\":\"http:\\/\\/127.0.0.1\\/posters\\/big";
        num(out, vodId);
        out += ".jpg\",\"releasedate\":\"2019-05-01\",\"episode_run_time\":0,"
               "\"plot\":\"Una pel\\u00edcula de prueba.\",\"genre\":\"Aventura\","
               "\"backdrop_path\":[],\"duration_secs\":5400,\"duration\":\"\",\"rating\":7}";
    }
    out += ",\"movie_data\":{\"stream_id\":";
    // The id is a plain number here even when the options ask for ids as text.
    num(out, vodId);
    out += ",\"name\":\"Pel\\u00edcula\",\"year\":\"\",\"container_extension\":\"mkv\"}}";
    return out;
}

// Guide entries around now; the server's texts are an hour ahead of its timestamps.
std::string listings(const Options& o, std::int64_t streamId, std::int64_t limit, bool table) {
    // Film, Kids and Vida are also well-formed base64, so a reader that decodes whatever looks
    // encoded would garble them. Table titles are sent plain even when base64Titles is set.
    static const char* const kPlainTitles[] = {"Film", "Kids", "Vida", "Cinema"};
    const std::int64_t now = nowSeconds();
    // Rounds down to the half hour, and the table starts three hours earlier. At 10:10 UTC the
    // short form begins at 10:00 and the table at 07:00, so its seventh entry is the one on now.
    const std::int64_t first = now - now % 1800 - (table ? 3 * 3600 : 0);
    std::string out = "{\"epg_listings\":[";
    for (std::int64_t k = 0; k < limit; ++k) {
        if (k)
            out += ',';
        const std::int64_t start = first + k * 1800;
        const std::int64_t stop = start + 1800;
        std::string title;
        std::string description = "Programa de prueba";
        if (table) {
            title = kPlainTitles[k % 4];
        } else {
            // Characters 11 to 15 of the time text are the hours and minutes, so a start at 10:00
            // UTC reads 11:00 in the title.
            title = "Noticias de las " + xtreamTimeText(start, 60).substr(11, 5);
            if (o.base64Titles) {
                title = base64Text(title);
                description = base64Text(description);
            }
        }
        out += "{\"id\":\"";
        // Leaves room for 100 entries per stream; the callers ask for at most 50, so ids of
        // different streams do not meet.
        num(out, streamId * 100 + k);
        out += "\",\"epg_id\":\"1\",\"title\":\"" + title + "\",\"lang\":\"es\",\"start\":\"" +
               xtreamTimeText(start, 60) + "\",\"end\":\"" + xtreamTimeText(stop, 60) +
               "\",\"description\":\"" + description + "\",\"channel_id\":\"ch";
        // Gives back the epg_channel_id of the live list: stream 1007 belongs to ch7.
        num(out, streamId - 1000);
        out += "\",\"start_timestamp\":\"";
        num(out, start);
        out += "\",\"stop_timestamp\":\"";
        num(out, stop);
        out += '"';
        if (table) {
            out += ",\"now_playing\":";
            // The start counts and the stop does not, so on a boundary exactly one entry is
            // playing. These flags are numbers whatever boolsAsText says.
            flag(out, start <= now && now < stop, false);
            out += ",\"has_archive\":";
            // An entry has an archive as soon as it has ended, which covers the first six of the
            // table.
            flag(out, stop <= now, false);
        }
        out += '}';
    }
    out += "]}";
    return out;
}

// Sent without setting an error status, so a client has to notice from the content that this is
// not JSON.
const char kHtmlError[] =
    "<!DOCTYPE html><html><head><title>Error</title></head><body><h1>503 Service "
    "Unavailable</h1><p>The server is busy.</p></body></html>";

} // namespace

// Shifts the time first and then formats it as UTC, so the result does not depend on the time zone
// of the machine.
std::string xtreamTimeText(std::int64_t epochSeconds, int offsetMinutes) {
    const std::time_t t = std::time_t(epochSeconds + std::int64_t(offsetMinutes) * 60);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string base64Text(const std::string& bytes) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 rather than size() - 2, which would wrap round to a huge number for texts
    // under two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Each byte is made unsigned first; otherwise one above 127 could be negative and spoil
        // the bits of its neighbours.
        const unsigned v = unsigned(std::uint8_t(bytes[i])) << 16 |
                           unsigned(std::uint8_t(bytes[i + 1])) << 8 | std::uint8_t(bytes[i + 2]);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    // One or two bytes are left over, and padding fills the group to four characters: "M" gives
    // "TQ==" and "Ma" gives "TWE=".
    if (i < bytes.size()) {
        unsigned v = unsigned(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= unsigned(std::uint8_t(bytes[i + 1])) << 8;
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

void addXtreamRoutes(FixtureProvider& provider) {
    addXtreamRoutes(provider, XtreamFixtureOptions());
}

void addXtreamRoutes(FixtureProvider& provider, const XtreamFixtureOptions& options) {
    // One copy of the options is shared by the handler for as long as the route exists, so the
    // caller's object may go. The provider is held by reference and must outlive its routes.
    auto o = std::make_shared<const Options>(options);
    provider.server().Get("/player_api.php", [o, &provider](const httplib::Request& req,
                                                            httplib::Response& res) {
        // httplib would compress on its own for clients that accept it, with brotli when
        // offered: ten times slower than the network here. Answers go out as they are.
        const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        const std::string action = textParam(req, "action");
        const bool credentialsOk =
            textParam(req, "username") == o->username && textParam(req, "password") == o->password;
        // Runs before the login check and any other answer. It gets the first id present, in the
        // order series, film, stream, or an empty text; a status other than 0 is sent at once
        // without a body.
        if (o->intercept) {
            std::string id = textParam(req, "series_id");
            if (id.empty())
                id = textParam(req, "vod_id");
            if (id.empty())
                id = textParam(req, "stream_id");
            if (const int status = o->intercept(action, id); status != 0) {
                res.status = status;
                return;
            }
        }
        // A fixed body for an action wins over the generated one, also with wrong credentials. An
        // entry under the empty action replaces the account answer.
        if (auto it = o->answers.find(action); it != o->answers.end()) {
            res.set_content(it->second, "application/json");
            return;
        }
        // A request without an action has an empty text too, so without the first test an unset
        // option would turn the account answer into the error page.
        if (!o->htmlErrorAction.empty() && action == o->htmlErrorAction) {
            res.set_content(kHtmlError, "text/html; charset=utf-8");
            return;
        }
        // No action means a login: wrong credentials are reported inside the JSON with auth 0,
        // whereas the actions further down answer 401.
        if (action.empty()) {
            res.set_content(account(*o, credentialsOk), "application/json");
            return;
        }
        if (!credentialsOk) {
            res.status = 401;
            res.set_content("{\"user_info\":{\"auth\":0}}", "application/json");
            return;
        }
        // Asked for at each request, because routes can be added before the server has started and
        // has its port.
        const std::string base = escapedBase(provider.baseUrl());
        if (action == "get_live_categories") {
            res.set_content(categories(*o, "Directo"), "application/json");
        } else if (action == "get_vod_categories") {
            res.set_content(categories(*o, "Cine"), "application/json");
        } else if (action == "get_series_categories") {
            res.set_content(categories(*o, "Series"), "application/json");
        } else if (action == "get_live_streams") {
            // Catalogs can be very large, so they are generated while being sent instead of being
            // built whole in memory.
            streamBody(res, "application/json",
                       std::make_shared<ListGenerator>(*o, base, o->liveStreams, liveItem));
        } else if (action == "get_vod_streams") {
            streamBody(res, "application/json",
                       std::make_shared<ListGenerator>(*o, base, o->vodStreams, vodItem));
        } else if (action == "get_series") {
            streamBody(res, "application/json",
                       std::make_shared<ListGenerator>(*o, base, o->series, seriesItem));
        } else if (action == "get_series_info") {
            // A missing or unreadable id falls back to the first series; the film and guide
            // actions do likewise with their first ids.
            res.set_content(seriesInfo(*o, intParam(req, "series_id", 5000)), "application/json");
        } else if (action == "get_vod_info") {
            res.set_content(vodInfo(*o, intParam(req, "vod_id", 100000)), "application/json");
        } else if (action == "get_short_epg") {
            // The limit is held between 0 and 50, and 0 gives an empty list. The default of 4
            // covers two hours.
            res.set_content(listings(*o, intParam(req, "stream_id", 1000),
                                     std::clamp<std::int64_t>(intParam(req, "limit", 4), 0, 50),
                                     false),
                            "application/json");
        } else if (action == "get_simple_data_table") {
            // Twelve half hours make six hours, three before the current half hour and three from
            // its start; a limit parameter is not read here.
            res.set_content(listings(*o, intParam(req, "stream_id", 1000), 12, true),
                            "application/json");
        } else {
            // Unknown actions get an empty list with a normal status rather than an error.
            res.set_content("[]", "application/json");
        }
    });
}

} // namespace vindrel::fixture
