#pragma once
// The series detail screen: header (poster, name, description, favorite
// button), the season list and each opened season's episodes, read page by
// page. Every catalog call waits for the series' shared episode refresh, so a
// refresh already started by the section screen is joined, not repeated.
#include "catalog/core/records.h"
#include "screens/play_flow.h"
#include "screens/screen_services.h"
#include "shell/kit/row_list_model.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>

namespace vindrel::screens {

struct SeriesTimings {
    // The loading panel explains the wait once it has shown this long.
    std::chrono::milliseconds hintDelay{4000};
    std::chrono::milliseconds messageBar{4000};
};

// "Temporada 01": the season number with at least two digits.
QString seasonTitle(int season);

// One row of the season list: a season card, an episode of an open season, or
// an open season's progress bar, error or empty text.
struct SeriesRow {
    QString key;
    QString kind; // "season", "episode", "progress", "error", "empty"
    int season = 0;
    QString title;
    QString subtitle;
    bool expanded = false;
    bool first = false; // the first season's card
    int episodeNumber = 0;
    int episodeIndex = -1; // in its season's list
    bool operator==(const SeriesRow&) const = default;
};

class SeriesDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by a catalog screen")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString image READ image CONSTANT)
    Q_PROPERTY(QString ratingText READ ratingText CONSTANT)
    Q_PROPERTY(QString posterTag READ posterTag CONSTANT)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY isFavoriteChanged)
    // "loading", "error", "empty" or "seasons".
    Q_PROPERTY(QString body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY bodyChanged)
    Q_PROPERTY(bool hintVisible READ hintVisible NOTIFY hintVisibleChanged)
    // Roles key, kind, season, title, subtitle, expanded, first, episodeNumber.
    Q_PROPERTY(vindrel::shell::RowListModel* rows READ rowList CONSTANT)
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageTextChanged)

  public:
    SeriesDetailModel(ScreenServices services, catalog::CatalogItem series,
                      QObject* parent = nullptr);
    ~SeriesDetailModel() override;

    void setTimings(const SeriesTimings& timings);

    QString name() const { return series_.name; }
    QString description() const;
    QString image() const;
    QString ratingText() const;
    QString posterTag() const;
    bool isFavorite() const { return isFavorite_; }
    QString body() const;
    QString errorText() const { return errorText_.value_or(QString()); }
    bool hintVisible() const { return hintVisible_; }
    shell::RowListModel* rowList() { return &rows_; }
    const QList<SeriesRow>& rows() const { return rows_.rows(); }
    QString messageText() const { return messageText_; }
    const QList<int>& seasons() const { return seasons_; }
    bool isLoading() const { return loading_; }
    bool isSeasonLoading(int season) const { return loadingSeasons_.contains(season); }
    std::optional<QList<catalog::CatalogEpisode>> episodesOf(int season) const;

    // The favorite state, at once when the screen is made.
    void loadFavoriteState();
    // After the first frame: the season list.
    Q_INVOKABLE void start();
    // The page is gone: later answers change nothing.
    void close();
    QCoro::Task<void> loadFavorite();
    QCoro::Task<void> loadSeasons();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void toggleFavorite();
    QCoro::Task<void> toggleFavoriteFlow();
    Q_INVOKABLE void toggleSeason(int season);
    QCoro::Task<void> loadSeasonEpisodes(int season);
    // An episode row of the list was selected.
    Q_INVOKABLE void playEpisode(int row);
    // Plays the episode; back from the player, asks the page to focus the
    // episode the player left the series on (it may have gone on to the next).
    QCoro::Task<void> playEpisodeFlow(catalog::CatalogEpisode episode);
    // The row of the episode in the list, or -1 when its season is not open.
    int episodeRow(const catalog::CatalogEpisode& episode) const;
    void showErrorMessageBar(const QString& text);

  signals:
    void isFavoriteChanged();
    void bodyChanged();
    void hintVisibleChanged();
    void messageTextChanged();
    // A season's load ended (episodes stored or its error kept); for tests.
    void seasonLoadEnded(int season);
    // Back from the player: the row (index in rows) that takes the focus.
    void focusRowRequested(int row);

  private:
    void setLoading(bool loading);
    void rebuildRows();
    PlayContext playContext();

    ScreenServices services_;
    const catalog::CatalogItem series_;
    bool closed_ = false;
    bool started_ = false;
    QHash<int, QList<catalog::CatalogEpisode>> episodesBySeason_;
    QSet<int> loadingSeasons_;
    QHash<int, QString> seasonErrors_;
    QSet<int> expandedSeasons_;
    QList<int> seasons_;
    bool loading_ = true;
    bool isFavorite_ = false;
    std::optional<QString> errorText_;
    bool hintVisible_ = false;
    shell::RowList<SeriesRow> rows_;
    QTimer hintTimer_;
    QTimer messageTimer_;
    QString messageText_;
};

inline const QUrl kSeriesDetailScreenSource{
    QStringLiteral("qrc:/Vindrel/Screens/SeriesDetailScreen.qml")};

// Pushes the series page and completes when it has closed.
QCoro::Task<void> openSeriesPage(ScreenServices services, catalog::CatalogItem series);

} // namespace vindrel::screens
