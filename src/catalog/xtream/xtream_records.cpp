/*
 * Turns the JSON bodies of Xtream answers into typed records, gathering warnings in a ParseContext
 * on the way. List answers are mapped one object at a time, while detail answers are mapped from
 * their root, which is first replaced by an empty object if it is unusable. Each mapper passes the
 * context and the current JSON path to the shared readers, so a problem can be reported at its
 * place. Calls whose result is dropped matter only for what they do to that context. Texts go
 * through the capping helpers here before they are stored, and fields that could not be read stay
 * empty optionals.
 */
#include "catalog/xtream/xtream_records.h"

#include "catalog/core/catalog_limits.h"
#include "catalog/xtream/xtream_text.h"
#include "common/errors.h"

namespace vindrel::catalog {

namespace {

// Every text of an answer is read capped: a provider's one name of hundreds of megabytes
// would otherwise be stored, indexed and shown whole.
std::optional<QString> cappedText(const JsonValue& o, std::string_view key, ParseContext& c,
                                  const JsonPath& parent) {
    // A JSON string is cut straight from the parser's buffer, so an oversized one is never
    // converted to a QString as a whole. Values of other kinds, and missing ones, go through
    // readText and are capped afterwards.
    const JsonValue* v = jsonMember(o, key);
    if (v && v->IsString())
        return cappedXtreamText(v->GetString(), qsizetype(v->GetStringLength()));
    std::optional<QString> text = readText(o, key, c, parent);
    if (text)
        *text = cappedXtreamText(std::move(*text));
    return text;
}

std::optional<QStringList> cappedTextList(const JsonValue& o, std::string_view key, ParseContext& c,
                                          const JsonPath& parent) {
    std::optional<QStringList> list = readTextList(o, key, c, parent);
    if (list) {
        // The list is shortened before its texts are capped, so no work is spent on entries that
        // are dropped anyway.
        if (list->size() > kMaxXtreamListTexts)
            list->resize(kMaxXtreamListTexts);
        for (QString& text : *list)
            text = cappedXtreamText(std::move(text));
    }
    return list;
}

} // namespace

XtreamCategory mapXtreamCategory(const JsonValue& o, ParseContext& c, const JsonPath& p) {
    XtreamCategory r;
    r.category_id = readInteger(o, "category_id", c, p);
    r.category_name = cappedText(o, "category_name", c, p);
    readInteger(o, "parent_id", c, p);
    return r;
}

XtreamLiveItem mapXtreamLiveItem(const JsonValue& o, ParseContext& c, const JsonPath& p) {
    XtreamLiveItem r;
    readInteger(o, "num", c, p);
    r.name = cappedText(o, "name", c, p);
    cappedText(o, "stream_type", c, p);
    // A record without an id is still returned; mapLiveItems is what leaves it out later.
    r.stream_id = readInteger(o, "stream_id", c, p);
    r.stream_icon = cappedText(o, "stream_icon", c, p);
    r.epg_channel_id = cappedText(o, "epg_channel_id", c, p);
    readDateTime(o, "added", c, p);
    readInteger(o, "custom_sid", c, p);
    r.tv_archive = readInteger(o, "tv_archive", c, p);
    r.direct_source = cappedText(o, "direct_source", c, p);
    r.tv_archive_duration = readInteger(o, "tv_archive_duration", c, p);
    // Only this single id is kept. The category_ids list below is read and dropped, so an entry
    // carries at most one category.
    r.category_id = readInteger(o, "category_id", c, p);
    readIntegerList(o, "category_ids", c, p);
    cappedText(o, "thumbnail", c, p);
    return r;
}

XtreamVodItem mapXtreamVodItem(const JsonValue& o, ParseContext& c, const JsonPath& p) {
    XtreamVodItem r;
    readInteger(o, "num", c, p);
    // Both name and title are kept because mapVodItems falls back to the title when the name is
    // blank.
    r.name = cappedText(o, "name", c, p);
    r.title = cappedText(o, "title", c, p);
    cappedText(o, "year", c, p);
    cappedText(o, "stream_type", c, p);
    r.stream_id = readInteger(o, "stream_id", c, p);
    r.stream_icon = cappedText(o, "stream_icon", c, p);
    r.rating = readFloating(o, "rating", c, p);
    readFloating(o, "rating_5based", c, p);
    readDateTime(o, "added", c, p);
    r.category_id = readInteger(o, "category_id", c, p);
    readIntegerList(o, "category_ids", c, p);
    r.container_extension = cappedText(o, "container_extension", c, p);
    cappedText(o, "custom_sid", c, p);
    r.direct_source = cappedText(o, "direct_source", c, p);
    return r;
}

XtreamSeriesItem mapXtreamSeriesItem(const JsonValue& o, ParseContext& c, const JsonPath& p) {
    XtreamSeriesItem r;
    readInteger(o, "num", c, p);
    r.name = cappedText(o, "name", c, p);
    r.title = cappedText(o, "title", c, p);
    cappedText(o, "year", c, p);
    cappedText(o, "stream_type", c, p);
    // Series are identified by series_id, not by stream_id as live and VOD records are.
    r.series_id = readInteger(o, "series_id", c, p);
    r.cover = cappedText(o, "cover", c, p);
    r.plot = cappedText(o, "plot", c, p);
    cappedText(o, "cast", c, p);
    cappedText(o, "director", c, p);
    cappedText(o, "genre", c, p);
    // The release date may come under three spellings. It is read at the path "releaseDate"
    // whichever one was sent, and the value is not stored in a list record.
    const AliasValue release =
        resolveAliases(o, {"release_date", "releaseDate", "releasedate"}, c, p);
    const JsonPath releasePath = p.key("releaseDate");
    readDateTimeValue(release.value, c, releasePath);
    readDateTime(o, "last_modified", c, p);
    r.rating = readFloating(o, "rating", c, p);
    readFloating(o, "rating_5based", c, p);
    // Kept as a list because mapSeriesItems uses its first entry as the icon when there is no
    // cover.
    r.backdrop_path = cappedTextList(o, "backdrop_path", c, p);
    cappedText(o, "youtube_trailer", c, p);
    r.episode_run_time = readInteger(o, "episode_run_time", c, p);
    r.category_id = readInteger(o, "category_id", c, p);
    readIntegerList(o, "category_ids", c, p);
    return r;
}

ParseResult<QList<XtreamCategory>> decodeXtreamCategories(QByteArrayView body) {
    // Counted as they are read: millions of categories are refused before they are held.
    const qsizetype most = catalogLimits().categoriesPerList;
    ParseContext context;
    QList<XtreamCategory> records;
    // The first callback maps and stores one category. The last one empties the list, and since
    // the limit is checked against records.size(), the count starts again from zero with it.
    visitObjectList(
        body, context,
        [&](const JsonValue& o, ParseContext& c, const JsonPath& p) {
            // Checked before appending, so the list never grows past the limit: with a limit of 3,
            // the fourth object throws and the answer is refused rather than shortened.
            if (records.size() >= most)
                throw UserFacingError(tooManyCategoriesText());
            records.append(mapXtreamCategory(o, c, p));
        },
        [&] { records.clear(); });
    ParseResult<QList<XtreamCategory>> result;
    result.value = std::move(records);
    // Taken after the visit, because the warnings are added to the context while the records are
    // being read.
    result.warnings = context.warnings();
    return result;
}
ParseResult<QList<XtreamLiveItem>> decodeXtreamLiveStreams(QByteArrayView body) {
    return decodeObjectList<XtreamLiveItem>(body, mapXtreamLiveItem);
}
ParseResult<QList<XtreamVodItem>> decodeXtreamVodStreams(QByteArrayView body) {
    return decodeObjectList<XtreamVodItem>(body, mapXtreamVodItem);
}
ParseResult<QList<XtreamSeriesItem>> decodeXtreamSeries(QByteArrayView body) {
    return decodeObjectList<XtreamSeriesItem>(body, mapXtreamSeriesItem);
}

} // namespace vindrel::catalog

namespace vindrel::catalog {

namespace {

// The root of a detail answer as an object: an empty one when it is none or not an object.
const JsonValue& rootObject(const JsonValue* root, ParseContext& c) {
    // A default path stands for the root of the answer.
    const JsonPath path;
    const JsonValue* o = asObjectValue(root, c, path);
    // Returning a reference spares the callers a null check: on an empty object their member
    // lookups find nothing and the fields stay empty. The reference may point into the parsed
    // answer, so it must not outlive it.
    return o ? *o : emptyJsonObject();
}

// Shared by the series check and the VOD mapper; only the VOD mapper keeps the date.
std::optional<QDateTime> readReleaseDate(const JsonValue& o, ParseContext& c, const JsonPath& p) {
    const AliasValue release =
        resolveAliases(o, {"release_date", "releaseDate", "releasedate"}, c, p);
    const JsonPath at = p.key("releaseDate");
    return readDateTimeValue(release.value, c, at);
}

// Maps one episode whatever the shape of the list around it, so mapSeriesInfo can use it both for
// season lists and for loose episodes.
SeriesInfoEpisode mapEpisode(const JsonValue& o, ParseContext& c, const JsonPath& p) {
    SeriesInfoEpisode e;
    e.id = readInteger(o, "id", c, p);
    e.episode_num = readInteger(o, "episode_num", c, p);
    e.title = cappedText(o, "title", c, p);
    e.container_extension = cappedText(o, "container_extension", c, p);
    const JsonPath infoPath = p.key("info");
    // Without a usable info object the two durations stay empty, but the rest of the episode is
    // still read.
    if (const JsonValue* info = asObject(o, "info", c, p)) {
        e.info.duration_secs = readInteger(*info, "duration_secs", c, infoPath);
        e.info.duration = cappedText(*info, "duration", c, infoPath);
        readInteger(*info, "tmdb_id", c, infoPath);
        readDateTime(*info, "release_date", c, infoPath);
        cappedText(*info, "plot", c, infoPath);
        cappedText(*info, "movie_image", c, infoPath);
        readInteger(*info, "bitrate", c, infoPath);
        readFloating(*info, "rating", c, infoPath);
        readInteger(*info, "season", c, infoPath);
        cappedText(*info, "cover_big", c, infoPath);
    }
    // The episode's own season is kept beside the key of its group, and the two may differ.
    // Nothing here reconciles them.
    e.season = readInteger(o, "season", c, p);
    e.direct_source = cappedText(o, "direct_source", c, p);
    cappedTextList(o, "subtitles", c, p);
    cappedText(o, "custom_sid", c, p);
    readDateTime(o, "added", c, p);
    return e;
}

// Maps the episodes of one season in list order. The index goes into the path so that a warning
// can name the episode it concerns.
QList<SeriesInfoEpisode> mapEpisodeList(const JsonValue* list, ParseContext& c,
                                        const JsonPath& listPath) {
    QList<SeriesInfoEpisode> out;
    const QList<const JsonValue*> items = readObjectListValue(list, c, listPath);
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const JsonPath at = listPath.index(i);
        out.append(mapEpisode(*items[i], c, at));
    }
    return out;
}

// Stores nothing: its only effect is on the context. Season groups are built from "episodes"
// alone, so a season listed here without episodes there does not show up in SeriesInfo.
void checkSeasons(const JsonValue& root, ParseContext& c) {
    const JsonPath rootPath;
    const JsonPath seasonsPath = rootPath.key("seasons");
    const QList<const JsonValue*> seasons = readObjectList(root, "seasons", c, rootPath);
    for (qsizetype i = 0; i < seasons.size(); ++i) {
        const JsonPath p = seasonsPath.index(i);
        const JsonValue& s = *seasons[i];
        readDateTime(s, "air_date", c, p);
        readInteger(s, "episode_count", c, p);
        readInteger(s, "id", c, p);
        cappedText(s, "name", c, p);
        cappedText(s, "overview", c, p);
        readInteger(s, "season_number", c, p);
        readFloating(s, "vote_average", c, p);
        cappedText(s, "cover", c, p);
        cappedText(s, "cover_big", c, p);
    }
}

// SeriesInfo has no field for these details, so all values read here are dropped. The caller
// passes the address of an object already replaced by rootObject, never a null pointer.
void checkSeriesDetails(const JsonValue* root, ParseContext& c) {
    const JsonValue& info = readObjectField(root, "info", c);
    const JsonPath rootPath;
    const JsonPath p = rootPath.key("info");
    readReleaseDate(info, c, p);
    for (const char* key : {"name", "title", "year", "cover", "plot", "cast", "director", "genre"})
        cappedText(info, key, c, p);
    readDateTime(info, "last_modified", c, p);
    readFloating(info, "rating", c, p);
    readFloating(info, "rating_5based", c, p);
    cappedTextList(info, "backdrop_path", c, p);
    cappedText(info, "youtube_trailer", c, p);
    readInteger(info, "episode_run_time", c, p);
    readInteger(info, "category_id", c, p);
    readIntegerList(info, "category_ids", c, p);
}

// Builds both kinds of programme listing with one body. Fields common to both are read the same
// way, and the type parameter decides at compile time about the rest.
template <class Listing> QList<Listing> mapListings(const JsonValue* root, ParseContext& c) {
    QList<Listing> out;
    const JsonValue& o = rootObject(root, c);
    const JsonPath rootPath;
    const JsonPath listPath = rootPath.key("epg_listings");
    const JsonValue* member = jsonMember(o, "epg_listings");
    // A missing member simply means no listings, and it returns before the list reader is called.
    if (!member)
        return out;
    const QList<const JsonValue*> items = readObjectListValue(member, c, listPath);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const JsonPath p = listPath.index(i);
        const JsonValue& l = *items[i];
        Listing r;
        readInteger(l, "id", c, p);
        readInteger(l, "epg_id", c, p);
        r.title = cappedText(l, "title", c, p);
        cappedText(l, "lang", c, p);
        r.start = readDateTime(l, "start", c, p);
        // The end may come under any of three names, and the path says "end" for each of them. The
        // separate stop_timestamp field below is still read on its own, so one member can fill two
        // fields.
        const AliasValue end = resolveAliases(l, {"end", "stop", "stop_timestamp"}, c, p);
        const JsonPath endPath = p.key("end");
        r.end = readDateTimeValue(end.value, c, endPath);
        r.description = cappedText(l, "description", c, p);
        cappedText(l, "channel_id", c, p);
        r.start_timestamp = readDateTime(l, "start_timestamp", c, p);
        r.stop_timestamp = readDateTime(l, "stop_timestamp", c, p);
        // This has to be "if constexpr": only ShortEpgListing has stop and only EpgTableListing
        // has has_archive, so an ordinary if would not compile for either type.
        if constexpr (std::is_same_v<Listing, ShortEpgListing>) {
            const JsonPath stopPath = p.key("stop");
            const JsonValue* stop = jsonMember(l, "stop");
            // Here "stop" is preferred, then "end", then "stop_timestamp". A listing with "end" at
            // 20:00 and "stop" at 20:05 gets 20:05 as its stop, and one with only "end" gets that
            // time. If none is present, the reader is handed a null pointer.
            if (!stop)
                stop = jsonMember(l, "end");
            if (!stop)
                stop = jsonMember(l, "stop_timestamp");
            r.stop = readDateTimeValue(stop, c, stopPath);
        } else {
            r.has_archive = readBoolean(l, "has_archive", c, p);
            readBoolean(l, "now_playing", c, p);
        }
        out.append(std::move(r));
    }
    return out;
}

} // namespace

// Accepts episodes as an object of season lists, as a list of seasons, or as a flat list of
// episodes, and brings all of them to groups with a text key.
SeriesInfo mapSeriesInfo(const JsonValue* root, ParseContext& c) {
    SeriesInfo out;
    const JsonValue& o = rootObject(root, c);
    const JsonPath rootPath;
    const JsonPath episodesPath = rootPath.key("episodes");
    // Both checks run before the episodes are looked at, because the returns below would otherwise
    // skip them and lose their warnings.
    checkSeasons(o, c);
    checkSeriesDetails(&o, c);
    const JsonValue* episodes = jsonMember(o, "episodes");
    if (!episodes)
        return out;
    if (episodes->IsObject()) {
        // Members are visited in the order they were sent. Each one makes a group, even when its
        // list turns out to have no episodes.
        for (auto m = episodes->MemberBegin(); m != episodes->MemberEnd(); ++m) {
            // The view is built with the stored length, not up to the first null character, so the
            // key is taken whole.
            const std::string_view key(m->name.GetString(), m->name.GetStringLength());
            const JsonPath seasonPath = episodesPath.key(key);
            out.episodes.append({QString::fromUtf8(key.data(), qsizetype(key.size())),
                                 mapEpisodeList(&m->value, c, seasonPath)});
        }
        return out;
    }
    if (episodes->IsArray()) {
        // Seasons sent as a list of season lists (or one flat list of episodes): keyed by
        // their position from 1, each episode's own season number still wins.
        c.warn("season_list_normalized", episodesPath, nullptr,
               QStringLiteral("Season lists were read as seasons keyed by position."));
        // Gathers episodes that stand directly in the list, outside any season.
        QList<SeriesInfoEpisode> flat;
        for (rapidjson::SizeType i = 0; i < episodes->Size(); ++i) {
            const JsonValue& e = (*episodes)[i];
            const JsonPath at = episodesPath.index(qsizetype(i));
            // Tells a season from an episode. A season is an array, or an object without an "id"
            // whose first member is itself an object, such as {"1": {...}, "2": {...}}. An object
            // with an "id", such as {"id": 7, "title": "Pilot"}, is an episode. Anything else is
            // passed over.
            if (e.IsArray() || (e.IsObject() && !jsonMember(e, "id") && e.MemberCount() > 0 &&
                                e.MemberBegin()->value.IsObject())) {
                // The key follows the position in the whole list, counting skipped elements too:
                // in [[...], null, [...]] the two seasons get the keys "1" and "3".
                out.episodes.append({QString::number(i + 1), mapEpisodeList(&e, c, at)});
            } else if (e.IsObject()) {
                flat.append(mapEpisode(e, c, at));
            }
        }
        // Loose episodes share one group, added after the season groups. With no loose episodes no
        // such group is made.
        if (!flat.isEmpty())
            out.episodes.append({QStringLiteral("1"), flat});
        return out;
    }
    // Reached when "episodes" is present but neither an object nor an array, for instance a
    // string. The series is then returned without episodes instead of failing.
    c.warn("invalid_map", episodesPath, episodes, QStringLiteral("Expected an object/map value."));
    return out;
}

// Keeps what movieDetailsOf needs, including several sources for the same detail. Choosing between
// them is left to that function.
VodInfo mapVodInfo(const JsonValue* root, ParseContext& c) {
    VodInfo out;
    const JsonValue& o = rootObject(root, c);
    const JsonPath rootPath;
    {
        // Each section has its own block, so that p always names the section being read. The
        // section comes as a reference, so its fields can be read without a null check.
        const JsonValue& info = readObjectField(&o, "info", c);
        const JsonPath p = rootPath.key("info");
        VodInfoDetails& d = out.info;
        cappedText(info, "kinopoisk_url", c, p);
        readInteger(info, "tmdb_id", c, p);
        cappedText(info, "name", c, p);
        cappedText(info, "o_name", c, p);
        d.cover_big = cappedText(info, "cover_big", c, p);
        d.movie_image = cappedText(info, "movie_image", c, p);
        // Stored as a full date; movieDetailsOf takes the year from it when movie_data has none.
        d.release_date = readReleaseDate(info, c, p);
        d.episode_run_time = readInteger(info, "episode_run_time", c, p);
        cappedText(info, "youtube_trailer", c, p);
        cappedText(info, "director", c, p);
        cappedText(info, "actors", c, p);
        cappedText(info, "cast", c, p);
        // Kept beside the plot as its fallback.
        d.description = cappedText(info, "description", c, p);
        d.plot = cappedText(info, "plot", c, p);
        cappedText(info, "age", c, p);
        cappedText(info, "mpaa_rating", c, p);
        readInteger(info, "rating_count_kinopoisk", c, p);
        cappedText(info, "country", c, p);
        d.genre = cappedText(info, "genre", c, p);
        d.backdrop_path = cappedTextList(info, "backdrop_path", c, p);
        // One of three independent sources for the running time, with duration and
        // episode_run_time. They are stored as sent and not compared or converted here.
        d.duration_secs = readInteger(info, "duration_secs", c, p);
        d.duration = cappedText(info, "duration", c, p);
        readInteger(info, "bitrate", c, p);
        d.rating = readFloating(info, "rating", c, p);
        cappedTextList(info, "subtitles", c, p);
    }
    {
        const JsonValue& data = readObjectField(&o, "movie_data", c);
        const JsonPath p = rootPath.key("movie_data");
        readInteger(data, "stream_id", c, p);
        cappedText(data, "name", c, p);
        cappedText(data, "title", c, p);
        // The only field kept from this section, and the first choice for the year shown.
        out.movie_data.year = cappedText(data, "year", c, p);
        readDateTime(data, "added", c, p);
        readInteger(data, "category_id", c, p);
        readIntegerList(data, "category_ids", c, p);
        cappedText(data, "container_extension", c, p);
        cappedText(data, "custom_sid", c, p);
        cappedText(data, "direct_source", c, p);
    }
    return out;
}

// Gives the template a plain function with a fixed signature, which decodeShortEpg can hand to
// decodeJson.
QList<ShortEpgListing> mapShortEpg(const JsonValue* root, ParseContext& c) {
    return mapListings<ShortEpgListing>(root, c);
}

QList<EpgTableListing> mapEpgTable(const JsonValue* root, ParseContext& c) {
    return mapListings<EpgTableListing>(root, c);
}

// Of the whole account answer only the auth flag is kept. The user name, password and server data
// are read and dropped, so they do not travel further in the record.
XtreamAccountInfo mapAccountInfo(const JsonValue* root, ParseContext& c) {
    XtreamAccountInfo out;
    const JsonValue& o = rootObject(root, c);
    const JsonPath rootPath;
    {
        const JsonValue& user = readObjectField(&o, "user_info", c);
        const JsonPath p = rootPath.key("user_info");
        cappedText(user, "username", c, p);
        cappedText(user, "password", c, p);
        cappedText(user, "message", c, p);
        // Stays empty when no value could be read, so callers can tell a missing flag from an
        // explicit false.
        out.user_info.auth = readBoolean(user, "auth", c, p);
        cappedText(user, "status", c, p);
        readDateTime(user, "exp_date", c, p);
        readBoolean(user, "is_trial", c, p);
        readInteger(user, "active_cons", c, p);
        readDateTime(user, "created_at", c, p);
        readInteger(user, "max_connections", c, p);
        cappedTextList(user, "allowed_output_formats", c, p);
    }
    {
        // Nothing of this section reaches the result; an answer without it still gives the same
        // record.
        const JsonValue& server = readObjectField(&o, "server_info", c);
        const JsonPath p = rootPath.key("server_info");
        readBoolean(server, "xui", c, p);
        cappedText(server, "version", c, p);
        readInteger(server, "revision", c, p);
        cappedText(server, "url", c, p);
        readInteger(server, "port", c, p);
        readInteger(server, "https_port", c, p);
        cappedText(server, "server_protocol", c, p);
        readInteger(server, "rtmp_port", c, p);
        readDateTime(server, "timestamp_now", c, p);
        readDateTime(server, "time_now", c, p);
        cappedText(server, "timezone", c, p);
    }
    return out;
}

// The decode functions for detail answers pair a body with its root mapper, and decodeJson
// supplies the root and the context the mapper works on.
ParseResult<SeriesInfo> decodeSeriesInfo(QByteArrayView body) {
    return decodeJson<SeriesInfo>(body, mapSeriesInfo);
}
ParseResult<VodInfo> decodeVodInfo(QByteArrayView body) {
    return decodeJson<VodInfo>(body, mapVodInfo);
}
ParseResult<QList<ShortEpgListing>> decodeShortEpg(QByteArrayView body) {
    return decodeJson<QList<ShortEpgListing>>(body, mapShortEpg);
}
ParseResult<QList<EpgTableListing>> decodeEpgTable(QByteArrayView body) {
    return decodeJson<QList<EpgTableListing>>(body, mapEpgTable);
}
ParseResult<XtreamAccountInfo> decodeAccountInfo(QByteArrayView body) {
    return decodeJson<XtreamAccountInfo>(body, mapAccountInfo);
}

} // namespace vindrel::catalog
