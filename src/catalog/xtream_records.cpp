/*
 * Turns the JSON bodies of Xtream list answers into typed records. A decode function hands its
 * mapper to decodeObjectList, and the mapper builds one record from one object, passing the same
 * context and path to its reads. A read whose result is assigned is kept; a bare read runs only
 * for its check, so it is not dead code. The mappers hold no state between objects.
 */
#include "catalog/xtream_records.h"

namespace vindrel::catalog {

XtreamCategory mapXtreamCategory(const JsonValue& o, ParseContext& c, const JsonPath& p) {
    XtreamCategory r;
    r.category_id = readInteger(o, "category_id", c, p);
    r.category_name = readText(o, "category_name", c, p);
    readInteger(o, "parent_id", c, p);
    return r;
}

// The category kept is the single category_id. The category_ids list is checked and dropped, so an
// item with category_id 5 and category_ids 5 and 9 is stored under 5 alone.
XtreamLiveItem mapXtreamLiveItem(const JsonValue& o, ParseContext& c, const JsonPath& p) {
    XtreamLiveItem r;
    readInteger(o, "num", c, p);
    r.name = readText(o, "name", c, p);
    readText(o, "stream_type", c, p);
    r.stream_id = readInteger(o, "stream_id", c, p);
    r.stream_icon = readText(o, "stream_icon", c, p);
    r.epg_channel_id = readText(o, "epg_channel_id", c, p);
    readDateTime(o, "added", c, p);
    // The same key is read as text in mapXtreamVodItem, so the two mappers cannot share one rule
    // for it.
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
    // Both name and title are stored as read; choosing between them is left to the user of the
    // record.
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
    // One date goes by three spellings, so it is resolved to a single value first and then checked
    // once as a date.
    const AliasValue release =
        resolveAliases(o, {"release_date", "releaseDate", "releasedate"}, c, p);
    // The path ends in releaseDate whichever spelling supplied the value.
    const JsonPath releasePath = p.key("releaseDate");
    readDateTimeValue(release.value, c, releasePath);
    readDateTime(o, "last_modified", c, p);
    r.rating = readFloating(o, "rating", c, p);
    readFloating(o, "rating_5based", c, p);
    // This list is stored whole as read, unlike category_ids below, which is only checked.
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
