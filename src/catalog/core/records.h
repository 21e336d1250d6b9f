#pragma once
// Plain value records that the provider catalog hands to the rest of the system.
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <chrono>
#include <optional>

namespace vindrel::catalog {

enum class ContentType { live, vod, series };

// Every loop over the kinds walks them in this order.
inline constexpr ContentType kContentTypes[] = {ContentType::live, ContentType::vod,
                                                ContentType::series};

// "live", "vod", "series": the database, query and stream URL form.
QString contentTypeText(ContentType type);
// The first kind whose text equals the stored one exactly; none otherwise.
std::optional<ContentType> contentTypeFromText(const QString& text);

using OptText = std::optional<QString>;

struct CatalogItem {
    QString id;
    QString name;
    ContentType content_type = ContentType::live;
    OptText icon;
    OptText category_id;
    OptText description;
    OptText rating;
    OptText runtime;
    OptText extension;
    OptText direct_source;
    OptText tvg_id;
    OptText user_agent;
    OptText referrer;
    bool archive_enabled = false;
    std::optional<int> archive_duration_days;
    OptText catchup_mode;
    OptText catchup_source;
    std::optional<int> catchup_days;

    bool operator==(const CatalogItem&) const = default;
};

struct CatalogCategory {
    QString id;
    QString name;
    bool operator==(const CatalogCategory&) const = default;
};

struct CatalogEpisode {
    QString id;
    QString title;
    int season = 0;
    int episode_number = 0;
    OptText runtime;
    OptText extension;
    OptText direct_source;
    bool operator==(const CatalogEpisode&) const = default;
};

struct EpgProgram {
    QString stream_id;
    QString title;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    OptText description;
    std::optional<bool> has_archive;

    bool hasArchive() const { return has_archive.value_or(false); }
    bool operator==(const EpgProgram&) const = default;
};

struct ContinueWatchingEntry {
    CatalogItem item;
    std::optional<CatalogEpisode> episode;
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds duration{0};
};

struct CatalogPage {
    QList<CatalogItem> items;
    int total = 0;
};

struct EpisodePage {
    QList<CatalogEpisode> items;
    int total = 0;
    int offset = 0;
};

struct FavoriteEntry {
    QString stream_id;
};

struct HomeCounts {
    int favorites = 0;
    int live = 0;
    int series = 0;
    int vod = 0;
    bool operator==(const HomeCounts&) const = default;
};

struct CatalogProgress {
    QString message;
    std::optional<double> fraction;
};

using HeaderMap = QMap<QString, QString>;

struct PlaybackSource {
    QString url;
    QString title;
    ContentType content_type = ContentType::live;
    HeaderMap headers;
    OptText fallback_url;
    std::optional<HeaderMap> alternate_headers;

    // The same source with the alternate headers in place of the primary ones.
    PlaybackSource withAlternateHeaders() const;
};

struct StreamCredentials {
    QString username;
    QString password;
};

} // namespace vindrel::catalog
