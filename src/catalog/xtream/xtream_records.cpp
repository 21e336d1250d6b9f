#include "catalog/xtream/xtream_records.h"

namespace vindrel::catalog {

XtreamCategory mapXtreamCategory(const JsonValue& o, ParseContext& c, const JsonPath& p) {
    XtreamCategory r;
    r.category_id = readInteger(o, "category_id", c, p);
    r.category_name = readText(o, "category_name", c, p);
    readInteger(o, "parent_id", c, p);
    return r;
}

XtreamLiveItem mapXtreamLiveItem(const JsonValue& o, ParseContext& c, const JsonPath& p) {
    XtreamLiveItem r;
    readInteger(o, "num", c, p);
    r.name = readText(o, "name", c, p);
    readText(o, "stream_type", c, p);
    r.stream_id = readInteger(o, "stream_id", c, p);
    r.stream_icon = readText(o, "stream_icon", c, p);
    r.epg_channel_id = readText(o, "epg_channel_id", c, p);
    readDateTime(o, "added", c, p);
    readInteger(o, "custom_sid", c, p);
    r.tv_archive = readInteger(o, "tv_archive", c, p);
    r.direct_source = readText(o, "direct_source", c, p);
    r.tv_archive_duration = readInteger(o, "tv_archive_duration", c, p);
    r.category_id = readInteger(o, "category_id", c, p);
    readIntegerList(o, "category_ids", c, p);
    readText(o, "thumbnail", c, p);
    return r;
}

XtreamVodItem mapXtreamVodItem(const JsonValue& o, ParseContext& c, const JsonPath& p) {
    XtreamVodItem r;
    readInteger(o, "num", c, p);
    r.name = readText(o, "name", c, p);
    r.title = readText(o, "title", c, p);
    readText(o, "year", c, p);
    readText(o, "stream_type", c, p);
    r.stream_id = readInteger(o, "stream_id", c, p);
    r.stream_icon = readText(o, "stream_icon", c, p);
    r.rating = readFloating(o, "rating", c, p);
    readFloating(o, "rating_5based", c, p);
    readDateTime(o, "added", c, p);
    r.category_id = readInteger(o, "category_id", c, p);
    readIntegerList(o, "category_ids", c, p);
    r.container_extension = readText(o, "container_extension", c, p);
    readText(o, "custom_sid", c, p);
    r.direct_source = readText(o, "direct_source", c, p);
    return r;
}

XtreamSeriesItem mapXtreamSeriesItem(const JsonValue& o, ParseContext& c, const JsonPath& p) {
    XtreamSeriesItem r;
    readInteger(o, "num", c, p);
    r.name = readText(o, "name", c, p);
    r.title = readText(o, "title", c, p);
    readText(o, "year", c, p);
    readText(o, "stream_type", c, p);
    r.series_id = readInteger(o, "series_id", c, p);
    r.cover = readText(o, "cover", c, p);
    r.plot = readText(o, "plot", c, p);
    readText(o, "cast", c, p);
    readText(o, "director", c, p);
    readText(o, "genre", c, p);
    const AliasValue release =
        resolveAliases(o, {"release_date", "releaseDate", "releasedate"}, c, p);
    const JsonPath releasePath = p.key("releaseDate");
    readDateTimeValue(release.value, c, releasePath);
    readDateTime(o, "last_modified", c, p);
    r.rating = readFloating(o, "rating", c, p);
    readFloating(o, "rating_5based", c, p);
    r.backdrop_path = readTextList(o, "backdrop_path", c, p);
    readText(o, "youtube_trailer", c, p);
    r.episode_run_time = readInteger(o, "episode_run_time", c, p);
    r.category_id = readInteger(o, "category_id", c, p);
    readIntegerList(o, "category_ids", c, p);
    return r;
}

ParseResult<QList<XtreamCategory>> decodeXtreamCategories(QByteArrayView body) {
    return decodeObjectList<XtreamCategory>(body, mapXtreamCategory);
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
    const JsonPath path;
    const JsonValue* o = asObjectValue(root, c, path);
    return o ? *o : emptyJsonObject();
}

std::optional<QDateTime> readReleaseDate(const JsonValue& o, ParseContext& c, const JsonPath& p) {
    const AliasValue release =
        resolveAliases(o, {"release_date", "releaseDate", "releasedate"}, c, p);
    const JsonPath at = p.key("releaseDate");
    return readDateTimeValue(release.value, c, at);
}

SeriesInfoEpisode mapEpisode(const JsonValue& o, ParseContext& c, const JsonPath& p) {
    SeriesInfoEpisode e;
    e.id = readInteger(o, "id", c, p);
    e.episode_num = readInteger(o, "episode_num", c, p);
    e.title = readText(o, "title", c, p);
    e.container_extension = readText(o, "container_extension", c, p);
    const JsonPath infoPath = p.key("info");
    if (const JsonValue* info = asObject(o, "info", c, p)) {
        e.info.duration_secs = readInteger(*info, "duration_secs", c, infoPath);
        e.info.duration = readText(*info, "duration", c, infoPath);
        readInteger(*info, "tmdb_id", c, infoPath);
        readDateTime(*info, "release_date", c, infoPath);
        readText(*info, "plot", c, infoPath);
        readText(*info, "movie_image", c, infoPath);
        readInteger(*info, "bitrate", c, infoPath);
        readFloating(*info, "rating", c, infoPath);
        readInteger(*info, "season", c, infoPath);
        readText(*info, "cover_big", c, infoPath);
    }
    e.season = readInteger(o, "season", c, p);
    e.direct_source = readText(o, "direct_source", c, p);
    readTextList(o, "subtitles", c, p);
    readText(o, "custom_sid", c, p);
    readDateTime(o, "added", c, p);
    return e;
}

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
        readText(s, "name", c, p);
        readText(s, "overview", c, p);
        readInteger(s, "season_number", c, p);
        readFloating(s, "vote_average", c, p);
        readText(s, "cover", c, p);
        readText(s, "cover_big", c, p);
    }
}

void checkSeriesDetails(const JsonValue* root, ParseContext& c) {
    const JsonValue& info = readObjectField(root, "info", c);
    const JsonPath rootPath;
    const JsonPath p = rootPath.key("info");
    readReleaseDate(info, c, p);
    for (const char* key : {"name", "title", "year", "cover", "plot", "cast", "director", "genre"})
        readText(info, key, c, p);
    readDateTime(info, "last_modified", c, p);
    readFloating(info, "rating", c, p);
    readFloating(info, "rating_5based", c, p);
    readTextList(info, "backdrop_path", c, p);
    readText(info, "youtube_trailer", c, p);
    readInteger(info, "episode_run_time", c, p);
    readInteger(info, "category_id", c, p);
    readIntegerList(info, "category_ids", c, p);
}

template <class Listing> QList<Listing> mapListings(const JsonValue* root, ParseContext& c) {
    QList<Listing> out;
    const JsonValue& o = rootObject(root, c);
    const JsonPath rootPath;
    const JsonPath listPath = rootPath.key("epg_listings");
    const JsonValue* member = jsonMember(o, "epg_listings");
    if (!member)
        return out;
    const QList<const JsonValue*> items = readObjectListValue(member, c, listPath);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const JsonPath p = listPath.index(i);
        const JsonValue& l = *items[i];
        Listing r;
        readInteger(l, "id", c, p);
        readInteger(l, "epg_id", c, p);
        r.title = readText(l, "title", c, p);
        readText(l, "lang", c, p);
        r.start = readDateTime(l, "start", c, p);
        const AliasValue end = resolveAliases(l, {"end", "stop", "stop_timestamp"}, c, p);
        const JsonPath endPath = p.key("end");
        r.end = readDateTimeValue(end.value, c, endPath);
        r.description = readText(l, "description", c, p);
        readText(l, "channel_id", c, p);
        r.start_timestamp = readDateTime(l, "start_timestamp", c, p);
        r.stop_timestamp = readDateTime(l, "stop_timestamp", c, p);
        if constexpr (std::is_same_v<Listing, ShortEpgListing>) {
            const JsonPath stopPath = p.key("stop");
            const JsonValue* stop = jsonMember(l, "stop");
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

SeriesInfo mapSeriesInfo(const JsonValue* root, ParseContext& c) {
    SeriesInfo out;
    const JsonValue& o = rootObject(root, c);
    const JsonPath rootPath;
    const JsonPath episodesPath = rootPath.key("episodes");
    checkSeasons(o, c);
    checkSeriesDetails(&o, c);
    const JsonValue* episodes = jsonMember(o, "episodes");
    if (!episodes)
        return out;
    if (episodes->IsObject()) {
        for (auto m = episodes->MemberBegin(); m != episodes->MemberEnd(); ++m) {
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
        QList<SeriesInfoEpisode> flat;
        for (rapidjson::SizeType i = 0; i < episodes->Size(); ++i) {
            const JsonValue& e = (*episodes)[i];
            const JsonPath at = episodesPath.index(qsizetype(i));
            if (e.IsArray() || (e.IsObject() && !jsonMember(e, "id") && e.MemberCount() > 0 &&
                                e.MemberBegin()->value.IsObject())) {
                out.episodes.append({QString::number(i + 1), mapEpisodeList(&e, c, at)});
            } else if (e.IsObject()) {
                flat.append(mapEpisode(e, c, at));
            }
        }
        if (!flat.isEmpty())
            out.episodes.append({QStringLiteral("1"), flat});
        return out;
    }
    c.warn("invalid_map", episodesPath, episodes, QStringLiteral("Expected an object/map value."));
    return out;
}

VodInfo mapVodInfo(const JsonValue* root, ParseContext& c) {
    VodInfo out;
    const JsonValue& o = rootObject(root, c);
    const JsonPath rootPath;
    {
        const JsonValue& info = readObjectField(&o, "info", c);
        const JsonPath p = rootPath.key("info");
        VodInfoDetails& d = out.info;
        readText(info, "kinopoisk_url", c, p);
        readInteger(info, "tmdb_id", c, p);
        readText(info, "name", c, p);
        readText(info, "o_name", c, p);
        d.cover_big = readText(info, "cover_big", c, p);
        d.movie_image = readText(info, "movie_image", c, p);
        d.release_date = readReleaseDate(info, c, p);
        d.episode_run_time = readInteger(info, "episode_run_time", c, p);
        readText(info, "youtube_trailer", c, p);
        readText(info, "director", c, p);
        readText(info, "actors", c, p);
        readText(info, "cast", c, p);
        d.description = readText(info, "description", c, p);
        d.plot = readText(info, "plot", c, p);
        readText(info, "age", c, p);
        readText(info, "mpaa_rating", c, p);
        readInteger(info, "rating_count_kinopoisk", c, p);
        readText(info, "country", c, p);
        d.genre = readText(info, "genre", c, p);
        d.backdrop_path = readTextList(info, "backdrop_path", c, p);
        d.duration_secs = readInteger(info, "duration_secs", c, p);
        d.duration = readText(info, "duration", c, p);
        readInteger(info, "bitrate", c, p);
        d.rating = readFloating(info, "rating", c, p);
        readTextList(info, "subtitles", c, p);
    }
    {
        const JsonValue& data = readObjectField(&o, "movie_data", c);
        const JsonPath p = rootPath.key("movie_data");
        readInteger(data, "stream_id", c, p);
        readText(data, "name", c, p);
        readText(data, "title", c, p);
        out.movie_data.year = readText(data, "year", c, p);
        readDateTime(data, "added", c, p);
        readInteger(data, "category_id", c, p);
        readIntegerList(data, "category_ids", c, p);
        readText(data, "container_extension", c, p);
        readText(data, "custom_sid", c, p);
        readText(data, "direct_source", c, p);
    }
    return out;
}

QList<ShortEpgListing> mapShortEpg(const JsonValue* root, ParseContext& c) {
    return mapListings<ShortEpgListing>(root, c);
}

QList<EpgTableListing> mapEpgTable(const JsonValue* root, ParseContext& c) {
    return mapListings<EpgTableListing>(root, c);
}

XtreamAccountInfo mapAccountInfo(const JsonValue* root, ParseContext& c) {
    XtreamAccountInfo out;
    const JsonValue& o = rootObject(root, c);
    const JsonPath rootPath;
    {
        const JsonValue& user = readObjectField(&o, "user_info", c);
        const JsonPath p = rootPath.key("user_info");
        readText(user, "username", c, p);
        readText(user, "password", c, p);
        readText(user, "message", c, p);
        out.user_info.auth = readBoolean(user, "auth", c, p);
        readText(user, "status", c, p);
        readDateTime(user, "exp_date", c, p);
        readBoolean(user, "is_trial", c, p);
        readInteger(user, "active_cons", c, p);
        readDateTime(user, "created_at", c, p);
        readInteger(user, "max_connections", c, p);
        readTextList(user, "allowed_output_formats", c, p);
    }
    {
        const JsonValue& server = readObjectField(&o, "server_info", c);
        const JsonPath p = rootPath.key("server_info");
        readBoolean(server, "xui", c, p);
        readText(server, "version", c, p);
        readInteger(server, "revision", c, p);
        readText(server, "url", c, p);
        readInteger(server, "port", c, p);
        readInteger(server, "https_port", c, p);
        readText(server, "server_protocol", c, p);
        readInteger(server, "rtmp_port", c, p);
        readDateTime(server, "timestamp_now", c, p);
        readDateTime(server, "time_now", c, p);
        readText(server, "timezone", c, p);
    }
    return out;
}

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
