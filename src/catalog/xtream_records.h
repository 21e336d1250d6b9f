#pragma once
// Typed records of the Xtream Codes list answers and their lenient mappers.
//
// Only the kept fields are stored; the checked fields are read with their rule so that shape
// problems show up as warnings, and then dropped.
#include "catalog/lenient_json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace vindrel::catalog {

struct XtreamCategory {
    std::optional<qint64> category_id;
    std::optional<QString> category_name;
};

struct XtreamLiveItem {
    std::optional<QString> name;
    std::optional<qint64> stream_id;
    std::optional<QString> stream_icon;
    std::optional<QString> epg_channel_id;
    std::optional<qint64> tv_archive;
    std::optional<QString> direct_source;
    std::optional<qint64> tv_archive_duration;
    std::optional<qint64> category_id;
};

struct XtreamVodItem {
    std::optional<qint64> stream_id;
    std::optional<QString> name;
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
    std::optional<QStringList> backdrop_path;
    std::optional<qint64> episode_run_time;
    std::optional<qint64> category_id;
};

XtreamCategory mapXtreamCategory(const JsonValue& o, ParseContext& c, const JsonPath& path);
XtreamLiveItem mapXtreamLiveItem(const JsonValue& o, ParseContext& c, const JsonPath& path);
XtreamVodItem mapXtreamVodItem(const JsonValue& o, ParseContext& c, const JsonPath& path);
XtreamSeriesItem mapXtreamSeriesItem(const JsonValue& o, ParseContext& c, const JsonPath& path);

// Whole answers (root read as an object list at "$").
ParseResult<QList<XtreamCategory>> decodeXtreamCategories(QByteArrayView body);
ParseResult<QList<XtreamLiveItem>> decodeXtreamLiveStreams(QByteArrayView body);
ParseResult<QList<XtreamVodItem>> decodeXtreamVodStreams(QByteArrayView body);
ParseResult<QList<XtreamSeriesItem>> decodeXtreamSeries(QByteArrayView body);

} // namespace vindrel::catalog
