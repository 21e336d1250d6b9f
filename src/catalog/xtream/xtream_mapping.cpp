// Xtream list and detail records as catalog entries, categories and details.
#include "catalog/xtream/xtream_client.h"

#include "catalog/xtream/xtream_text.h"
#include "common/text.h"

#include <algorithm>
#include <climits>

namespace vindrel::catalog {

namespace {

// A missing id becomes an empty string, which mapItems and mapCategories take as the sign to leave
// the record out.
QString idText(std::optional<qint64> id) {
    return id ? numberText(*id) : QString();
}

// Tries the candidates in the order given and takes the first with text left after trimming: {" ",
// "Dune"} gives "Dune". When none has text, the placeholder is returned.
QString nameOr(std::initializer_list<std::optional<QString>> candidates) {
    for (const std::optional<QString>& c : candidates)
        if (std::optional<QString> t = nonEmptyText(c))
            return *t;
    return kUnnamedEntry;
}

// The records that carry an id, as entries of `type` with their category; `fill` sets the
// rest.
template <class Record, class Fill>
QList<CatalogItem> mapItems(const QList<Record>& records, ContentType type,
                            std::optional<qint64> Record::*id, Fill fill) {
    QList<CatalogItem> out;
    out.reserve(records.size());
    for (const Record& r : records) {
        CatalogItem i;
        // The id comes through a member pointer because live and VOD records keep it in stream_id
        // and series records in series_id.
        i.id = idText(r.*id);
        if (i.id.isEmpty())
            continue;
        i.content_type = type;
        i.category_id = nonEmptyText(r.category_id);
        fill(r, i);
        out.append(std::move(i));
    }
    return out;
}

} // namespace

// Keeps the order of the records and does not merge repeated ids.
QList<CatalogCategory> mapCategories(const QList<XtreamCategory>& records) {
    QList<CatalogCategory> out;
    out.reserve(records.size());
    for (const XtreamCategory& r : records) {
        CatalogCategory c;
        c.id = idText(r.category_id);
        if (c.id.isEmpty())
            continue;
        c.name = nameOr({r.category_name});
        out.append(std::move(c));
    }
    return out;
}

QList<CatalogItem> mapLiveItems(const QList<XtreamLiveItem>& records) {
    return mapItems(records, ContentType::live, &XtreamLiveItem::stream_id,
                    [](const XtreamLiveItem& r, CatalogItem& i) {
                        i.name = nameOr({r.name});
                        i.icon = nonEmptyText(r.stream_icon);
                        i.direct_source = nonEmptyText(r.direct_source);
                        i.tvg_id = nonEmptyText(r.epg_channel_id);
                        // Only a present number above 0 turns the archive on; a missing, zero or
                        // negative one leaves it off.
                        i.archive_enabled = r.tv_archive.value_or(0) > 0;
                        // The record holds 64 bits and the entry an int, so the value is clamped
                        // before the cast: 5000000000 becomes 2147483647. A missing duration
                        // leaves the entry's own default in place.
                        if (r.tv_archive_duration)
                            i.archive_duration_days =
                                int(std::clamp<qint64>(*r.tv_archive_duration, INT_MIN, INT_MAX));
                    });
}

QList<CatalogItem> mapVodItems(const QList<XtreamVodItem>& records) {
    return mapItems(records, ContentType::vod, &XtreamVodItem::stream_id,
                    [](const XtreamVodItem& r, CatalogItem& i) {
                        // The title stands in only when the name is missing or blank.
                        i.name = nameOr({r.name, r.title});
                        i.icon = nonEmptyText(r.stream_icon);
                        // textOrNull drops only a missing rating, so a rating of 0 still reaches
                        // the entry as text.
                        i.rating = textOrNull(r.rating);
                        i.extension = nonEmptyText(r.container_extension);
                        i.direct_source = nonEmptyText(r.direct_source);
                    });
}

QList<CatalogItem> mapSeriesItems(const QList<XtreamSeriesItem>& records) {
    return mapItems(records, ContentType::series, &XtreamSeriesItem::series_id,
                    [](const XtreamSeriesItem& r, CatalogItem& i) {
                        i.name = nameOr({r.name, r.title});
                        i.icon = nonEmptyText(r.cover);
                        // The backdrop is a fallback, so it must be looked up after the cover has
                        // been tried.
                        if (!i.icon)
                            i.icon = firstNonEmptyText(r.backdrop_path);
                        i.description = nonEmptyText(r.plot);
                        i.rating = textOrNull(r.rating);
                        i.runtime = textOrNull(r.episode_run_time);
                    });
}

// Each detail is filled from its preferred source first, and every later source is tried only
// while the field is still empty. Reordering the steps changes which source wins.
ContentDetails movieDetailsOf(const VodInfo& v) {
    ContentDetails d;
    d.description = nonEmptyText(v.info.plot);
    if (!d.description)
        d.description = nonEmptyText(v.info.description);
    d.year = nonEmptyText(v.movie_data.year);
    // The year is taken in UTC so that it does not depend on the machine's time zone: 2020-01-01
    // 00:30 at +02:00 is still 2019 in UTC.
    if (!d.year && v.info.release_date)
        d.year = QString::number(v.info.release_date->toUTC().date().year());
    d.genre = nonEmptyText(v.info.genre);
    d.rating = textOrNull(v.info.rating);
    d.duration = nonEmptyText(v.info.duration);
    // A ready-made duration text wins over the run time in minutes, and that wins over the length
    // in seconds.
    if (!d.duration)
        d.duration = minutesText(v.info.episode_run_time);
    if (!d.duration)
        d.duration = secondsAsMinutesText(v.info.duration_secs);
    d.posterUrl = nonEmptyText(v.info.cover_big);
    if (!d.posterUrl)
        d.posterUrl = nonEmptyText(v.info.movie_image);
    if (!d.posterUrl)
        d.posterUrl = firstNonEmptyText(v.info.backdrop_path);
    return d;
}

} // namespace vindrel::catalog
