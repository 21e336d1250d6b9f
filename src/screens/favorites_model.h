#pragma once
// The favorites screen: every favorite of the active provider in three
// sections (channels, movies, series) with what plays now on the channels.
// Each load takes a new generation and answers of older loads are dropped;
// the lists and the programme lines shown stay until the new answers arrive.
#include "catalog/core/records.h"
#include "screens/focus_dwell.h"
#include "screens/play_flow.h"
#include "screens/screen_services.h"
#include "shell/kit/row_list_model.h"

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

// One favorite cell.
struct FavoriteRow {
    QString key; // "<type>:<id>"
    QString name;
    QString image;
    QString ratingText;
    QString programLine;
    QString itemType;
    bool operator==(const FavoriteRow&) const = default;
};

class FavoritesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the home screen")
    // "loading" (no answer yet), "failed", "empty" or "listed".
    Q_PROPERTY(QString body READ body NOTIFY itemsChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY itemsChanged)
    // Roles key, name, image, ratingText, programLine, itemType.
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
    // Grid geometry of "channels" or "posters" (see gridGeometry).
    Q_INVOKABLE QVariantMap geometry(const QString& grid, qreal availableWidth,
                                     qreal layoutWidth) const;
    // A section's title and title colour ("live", "vod", "series").
    Q_INVOKABLE static QString sectionTitle(const QString& section);
    Q_INVOKABLE static QString sectionColor(const QString& section);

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
    shell::RowList<FavoriteRow> channels_;
    shell::RowList<FavoriteRow> movies_;
    shell::RowList<FavoriteRow> series_;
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
