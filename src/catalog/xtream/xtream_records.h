/*
 * Declares the plain records that stand between the JSON answers and the catalog entries, with the
 * functions that fill them. A decode function takes a whole body and returns the records with the
 * warnings gathered, while a map function works on JSON already parsed and adds to the caller's
 * context. Nearly all fields are optional, so a missing value stays distinct from a zero, a false
 * or an empty text. The records own their texts, so they stay valid after the body is gone.
 */
#pragma once
// Typed records of the Xtream Codes list answers and their lenient mappers.
//
// Only the kept fields are stored; the checked fields are read with their rule so that shape
// problems show up as warnings, and then dropped.
#include "catalog/json/lenient_json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace vindrel::catalog {

struct XtreamCategory {
    // Without it mapCategories leaves the category out, as nothing could refer to it.
    std::optional<qint64> category_id;
    std::optional<QString> category_name;
};

struct XtreamLiveItem {
    std::optional<QString> name;
    std::optional<qint64> stream_id;
    std::optional<QString> stream_icon;
    std::optional<QString> epg_channel_id;
    // A number, not a flag: mapLiveItems takes any value above 0 as an available archive.
    std::optional<qint64> tv_archive;
    std::optional<QString> direct_source;
    // Kept at full width as sent; it is narrowed to the range of int only when the catalog entry
    // is made.
    std::optional<qint64> tv_archive_duration;
    std::optional<qint64> category_id;
};

struct XtreamVodItem {
    std::optional<qint64> stream_id;
    std::optional<QString> name;
    // Used as the name when name is missing or blank.
    std::optional<QString> title;
    std::optional<QString> stream_icon;
    std::optional<double> rating;
    std::optional<qint64> category_id;
    std::optional<QString> container_extension;
    std::optional<QString> direct_source;
};

struct XtreamSeriesItem {
    std::optional<QString> name;
    std::optional<QString> title;
    std::optional<qint64> series_id;
    std::optional<QString> cover;
    std::optional<QString> plot;
    std::optional<double> rating;
    // Cut to at most kMaxXtreamListTexts texts, each of them capped.
    std::optional<QStringList> backdrop_path;
    std::optional<qint64> episode_run_time;
    std::optional<qint64> category_id;
};

// ---- detail answers ----

struct SeriesEpisodeInfo {
    // Read independently of the duration text, so either one may be present without the other.
    std::optional<qint64> duration_secs;
    std::optional<QString> duration;
};

struct SeriesInfoEpisode {
    std::optional<qint64> id;
    std::optional<qint64> episode_num;
    std::optional<QString> title;
    std::optional<QString> container_extension;
    SeriesEpisodeInfo info;
    // The season the episode itself states, which may differ from the key of the group it is in.
    std::optional<qint64> season;
    std::optional<QString> direct_source;
};

// Episodes grouped by season key, in the answer's order.
struct SeriesSeasonEpisodes {
    // The member name from an object of seasons, or the position from 1 when the seasons came as a
    // list. It is text and need not be a number.
    QString key;
    QList<SeriesInfoEpisode> episodes;
};

struct SeriesInfo {
    QList<SeriesSeasonEpisodes> episodes;
};

// Holds alternative sources for one detail side by side, such as plot and description or cover_big
// and movie_image; movieDetailsOf sets their order of preference.
struct VodInfoDetails {
    std::optional<QString> cover_big;
    std::optional<QString> movie_image;
    std::optional<QDateTime> release_date;
    // Read as minutes by movieDetailsOf, unlike duration_secs.
    std::optional<qint64> episode_run_time;
    std::optional<QString> description;
    std::optional<QString> plot;
    std::optional<QString> genre;
    std::optional<QStringList> backdrop_path;
    std::optional<qint64> duration_secs;
    std::optional<QString> duration;
    std::optional<double> rating;
};

struct VodInfoMovieData {
    std::optional<QString> year;
};

struct VodInfo {
    VodInfoDetails info;
    VodInfoMovieData movie_data;
};

struct ShortEpgListing {
    std::optional<QString> title;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    std::optional<QString> description;
    std::optional<QDateTime> start_timestamp;
    std::optional<QDateTime> stop_timestamp;
    // Looked up under "stop" first, then "end", then "stop_timestamp", so it can differ from end
    // when an answer sends both.
    std::optional<QDateTime> stop;
};

struct EpgTableListing {
    std::optional<QString> title;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    std::optional<QString> description;
    std::optional<QDateTime> start_timestamp;
    std::optional<QDateTime> stop_timestamp;
    // Empty when the listing does not say, which is not the same as false.
    std::optional<bool> has_archive;
};

struct XtreamUserInfo {
    std::optional<bool> auth;
};

struct XtreamAccountInfo {
    XtreamUserInfo user_info;
};

// The root may be null or not an object; the mappers then return a record with nothing filled in.
SeriesInfo mapSeriesInfo(const JsonValue* root, ParseContext& c);
VodInfo mapVodInfo(const JsonValue* root, ParseContext& c);
QList<ShortEpgListing> mapShortEpg(const JsonValue* root, ParseContext& c);
QList<EpgTableListing> mapEpgTable(const JsonValue* root, ParseContext& c);
XtreamAccountInfo mapAccountInfo(const JsonValue* root, ParseContext& c);

ParseResult<SeriesInfo> decodeSeriesInfo(QByteArrayView body);
ParseResult<VodInfo> decodeVodInfo(QByteArrayView body);
ParseResult<QList<ShortEpgListing>> decodeShortEpg(QByteArrayView body);
ParseResult<QList<EpgTableListing>> decodeEpgTable(QByteArrayView body);
ParseResult<XtreamAccountInfo> decodeAccountInfo(QByteArrayView body);

// ---- list answers ----

XtreamCategory mapXtreamCategory(const JsonValue& o, ParseContext& c, const JsonPath& path);
// Maps a single list element. The path is that element's place in the answer and serves to locate
// warnings.
XtreamLiveItem mapXtreamLiveItem(const JsonValue& o, ParseContext& c, const JsonPath& path);
XtreamVodItem mapXtreamVodItem(const JsonValue& o, ParseContext& c, const JsonPath& path);
XtreamSeriesItem mapXtreamSeriesItem(const JsonValue& o, ParseContext& c, const JsonPath& path);

// Whole answers (root read as an object list at "$").
ParseResult<QList<XtreamCategory>> decodeXtreamCategories(QByteArrayView body);
// Records without an id are still in the result; they are dropped only when mapped to catalog
// entries.
ParseResult<QList<XtreamLiveItem>> decodeXtreamLiveStreams(QByteArrayView body);
ParseResult<QList<XtreamVodItem>> decodeXtreamVodStreams(QByteArrayView body);
ParseResult<QList<XtreamSeriesItem>> decodeXtreamSeries(QByteArrayView body);

} // namespace vindrel::catalog
