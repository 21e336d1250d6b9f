#pragma once
// The details dialog of one movie: the details load, the facts, the favorite
// button and its failure bar. The opening screen supplies the loader, the
// favorite toggle, and what "Reproducir" does (the dialog closes with "play").
#include "catalog/core/content_details.h"
#include "catalog/core/records.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vindrel::shell {
class Navigator;
}

namespace vindrel::screens {

// The details dialog, pushed as a route over a catalog screen.
inline const QUrl kContentDetailsDialogSource{
    QStringLiteral("qrc:/Vindrel/Screens/ContentDetailsDialog.qml")};

class ContentDetailsDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by a catalog screen")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY detailsChanged)
    Q_PROPERTY(QString description READ description NOTIFY detailsChanged)
    Q_PROPERTY(QString ratingText READ ratingText NOTIFY detailsChanged)
    Q_PROPERTY(QString posterUrl READ posterUrl NOTIFY detailsChanged)
    Q_PROPERTY(QString year READ year NOTIFY detailsChanged)
    Q_PROPERTY(QString duration READ duration NOTIFY detailsChanged)
    Q_PROPERTY(QString category READ category CONSTANT)
    Q_PROPERTY(QString genre READ genre NOTIFY detailsChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY isFavoriteChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageTextChanged)

  public:
    static constexpr qreal kMaxWidth = 760;
    static constexpr qreal kMaxHeightFraction = 0.86;
    static constexpr qreal kPosterDecodeWidth = 480;
    static constexpr std::chrono::milliseconds kMessageBarTime{4000};

    using DetailsLoader = std::function<QCoro::Task<catalog::ContentDetails>()>;
    using FavoriteToggle = std::function<QCoro::Task<bool>()>;

    ContentDetailsDialogModel(catalog::CatalogItem item, std::optional<QString> categoryName,
                              DetailsLoader loadDetails, bool isFavorite,
                              FavoriteToggle toggleFavorite, QObject* parent = nullptr);

    // Starts the details load; its answer is dropped once the dialog closed.
    void start();
    // The dialog went away: later answers change nothing.
    void close() { closed_ = true; }

    QString name() const { return item_.name; }
    bool loaded() const { return loaded_; }
    QString description() const;
    QString ratingText() const;
    QString posterUrl() const;
    QString year() const;
    QString duration() const;
    QString category() const;
    QString genre() const;
    bool isFavorite() const { return isFavorite_; }
    QString messageText() const { return messageText_; }
    void setMessageBarTime(std::chrono::milliseconds time) { messageTimer_.setInterval(time); }

    // Layout rules of the dialog.
    Q_INVOKABLE static qreal posterWidth(qreal contentWidth) {
        return contentWidth >= 520 ? 210 : 116;
    }
    Q_INVOKABLE static qreal posterHeight(qreal contentWidth) {
        return posterWidth(contentWidth) * 1.48;
    }

    Q_INVOKABLE void toggleFavorite();
    QCoro::Task<void> toggleFavoriteFlow();

  signals:
    void detailsChanged();
    void isFavoriteChanged();
    void messageTextChanged();

  private:
    QCoro::Task<void> loadDetails();
    void showMessage(const QString& text);

    catalog::CatalogItem item_;
    std::optional<QString> categoryName_;
    DetailsLoader loader_;
    FavoriteToggle toggle_;
    std::optional<catalog::ContentDetails> details_;
    bool loaded_ = false;
    bool isFavorite_ = false;
    bool closed_ = false;
    QString messageText_;
    QTimer messageTimer_;
};

// Shows the dialog over the screen until it closes, its message bar for
// messageBarTime; true when the user chose to play.
QCoro::Task<bool> showContentDetailsDialog(shell::Navigator& navigator,
                                           std::unique_ptr<ContentDetailsDialogModel> dialog,
                                           std::chrono::milliseconds messageBarTime);

} // namespace vindrel::screens
