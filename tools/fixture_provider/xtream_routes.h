#pragma once
// GET /player_api.php: a local Xtream Codes server with a generated catalog.
//
// Actions: (none: account), get_live_categories, get_vod_categories, get_series_categories,
// get_live_streams, get_vod_streams, get_series, get_series_info (series_id), get_vod_info
// (vod_id), get_short_epg (stream_id, limit), get_simple_data_table (stream_id).
//
// The answers carry the quirks of real servers: ids and numbers as text, booleans as "1",
// categories sent as an object keyed "1", "2", ... (categoriesAsObject), seasons keyed by
// number in document order (or as a list of season lists), "info": [] for movies with an odd
// id, base64 short-guide titles, plain one-word titles in the guide table, and an HTML error
// page with status 200 for the action named in htmlErrorAction. Wrong credentials give
// {"user_info":{"auth":0}} for the account request and status 401 for every other action.
#include "fixture_provider/fixture_provider.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace vindrel::fixture {

struct XtreamFixtureOptions {
    std::string username = "demo";
    std::string password = "demo";
    std::uint64_t liveStreams = 200;
    std::uint64_t vodStreams = 500;
    std::uint64_t series = 100;
    std::uint64_t categoriesPerType = 10;
    std::uint64_t seasons = 3;
    std::uint64_t episodesPerSeason = 8;
    bool idsAsText = true;
    bool boolsAsText = true;
    bool categoriesAsObject = false;
    bool episodesAsSeasonLists = false;
    bool base64Titles = true;
    std::string htmlErrorAction; // this action answers an HTML page with status 200
    enum class Account { active, authAsText, rejected, expired };
    Account account = Account::active;
    // Fixed bodies by action ("" is the account request), served as they are.
    std::map<std::string, std::string> answers;
    // Runs on the server's thread before every answer, with the action and its id
    // parameter (series_id, vod_id or stream_id); returns a status code to answer
    // with an empty body instead, or 0 to go on. Tests count, hold or fail requests here.
    std::function<int(const std::string& action, const std::string& id)> intercept;
};

void addXtreamRoutes(FixtureProvider& provider, const XtreamFixtureOptions& options);
void addXtreamRoutes(FixtureProvider& provider); // the default catalog

// "YYYY-MM-DD HH:MM:SS" of an instant in UTC shifted by offsetMinutes.
std::string xtreamTimeText(std::int64_t epochSeconds, int offsetMinutes);
std::string base64Text(const std::string& bytes);

} // namespace vindrel::fixture
