#pragma once
// The favorites screen: every favorite of the active provider in three
// sections (channels, movies, series) with what plays now on the channels.
// Each load takes a new generation and answers of older loads are dropped;
// the lists and the programme lines shown stay until the new answers arrive.
#include "catalog/core/records.h"
#include "screens/focus_dwell.h"
#include "screens/play_flow.h"
#include "screens/screen_services.h"
#include "screens/tile_list_model.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>

namespace vindrel::screens {

struct FavoritesTimings {
    std::chrono::milliseconds guideCheck{30000};
    std::chrono::milliseconds messageBar{4000};
};

class FavoritesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the home screen")
    // "loading" (no answer yet), "failed", "empty" or "listed".
    Q_PROPERTY(QString body READ body NOTIFY itemsChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY itemsChanged)
    // Tile rows (tile_rows.h), each keyed "<type>:<id>".
    Q_PROPERTY(vindrel::shell::RowListModel* channels READ channelList CONSTANT)
    Q_PROPERTY(vindrel::shell::RowListModel* movies READ movieList CONSTANT)
    Q_PROPERTY(vindrel::shell::RowListModel* series READ seriesList CONSTANT)
    // "live", "vod" or "series": the first section shown, which holds the initial focus.
    Q_PROPERTY(QString focusSection READ focusSection NOTIFY itemsChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageTextChanged)
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)

  public:
    explicit FavoritesModel(ScreenServices services, QObject* parent = nullptr);
    ~FavoritesModel() override;

    void setTimings(const FavoritesTimings& timings);

    QString body() const;
    QString errorText() const { return errorText_.value_or(QString()); }
    shell::RowListModel* channelList() { return &channels_; }
    shell::RowListModel* movieList() { return &movies_; }
    shell::RowListModel* seriesList() { return &series_; }
    QString focusSection() const;
    QString messageText() const { return messageText_; }
    int generation() const { return generation_; }
    const std::optional<QList<catalog::CatalogItem>>& items() const { return items_; }
    const QHash<QString, catalog::EpgProgram>& nowPlaying() const { return nowPlaying_; }

    // Opening: the first load and the guide timer.
    Q_INVOKABLE void start();
    // The page is gone: nothing more is applied or opened.
    void close();
    void load();
    QCoro::Task<void> loadFlow(int generation);
    QCoro::Task<void> loadNowPlaying(QList<catalog::CatalogItem> items, int generation);
    // The guide timer's check: a programme that has ended asks again.
    void refreshGuide();

    // A cell of a section ("live", "vod", "series") was selected or rested on.
    Q_INVOKABLE void openItem(const QString& section, int index);
    Q_INVOKABLE void onFocusDwell(const QString& section, int index);
    // A tile has gained (resting) or lost the focus or the pointer; a series
    // tile that keeps it for the dwell time runs onFocusDwell once.
    Q_INVOKABLE void onTileResting(const QString& section, int index, bool resting);
    FocusDwell& focusDwell() { return dwell_; }
    QCoro::Task<void> openItemFlow(catalog::CatalogItem item);
    QCoro::Task<void> showMovieDetails(catalog::CatalogItem item);
    QCoro::Task<void> play(catalog::CatalogItem item);
    QCoro::Task<bool> toggleFavorite(catalog::CatalogItem item);
    void showErrorMessageBar(const QString& text);

    std::optional<catalog::CatalogItem> itemAt(const QString& section, int index) const;

  signals:
    void itemsChanged();
    void generationChanged();
    void messageTextChanged();
    // A load (items and, for channels, what plays now) has been applied; for tests.
    void itemsApplied();
    void nowPlayingApplied();

  private:
    void applyRows();
    PlayContext playContext();

    ScreenServices services_;
    bool closed_ = false;
    int generation_ = 0;
    std::optional<QList<catalog::CatalogItem>> items_;
    std::optional<QString> errorText_;
    QHash<QString, catalog::EpgProgram> nowPlaying_;
    TileListModel channels_;
    TileListModel movies_;
    TileListModel series_;
    FocusDwell dwell_;
    QTimer guideTimer_;
    QTimer messageTimer_;
    QString messageText_;
};

inline const QUrl kFavoritesScreenSource{
    QStringLiteral("qrc:/Vindrel/Screens/FavoritesScreen.qml")};

// Pushes the favorites screen and completes when it has closed.
QCoro::Task<void> openFavoritesScreen(ScreenServices services);

} // namespace vindrel::screens
