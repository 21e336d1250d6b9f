#pragma once
// The player page's view-model: one source playing on one video controller
// at a time, the failure ladder when opens or playback fail, progress saves,
// the next episode, the favorite state and the application lifecycle.
// Everything runs on the UI thread.
#include "catalog/core/records.h"
#include "common/clock.h"
#include "playback/player_catalog.h"
#include "playback/player_timings.h"
#include "playback/video_controller.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
#include <functional>
#include <memory>
#include <optional>

namespace vindrel::catalog {
class ProviderHttpClient;
}

namespace vindrel::playback {

// The process-wide number of open player pages.
class PlayerOpenCount : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PlayerOpenCount)
    QML_SINGLETON
    Q_PROPERTY(int value READ value NOTIFY valueChanged)
  public:
    static PlayerOpenCount& instance();
    // QML shares the process-wide instance.
    static PlayerOpenCount* create(QQmlEngine*, QJSEngine*);
    int value() const { return value_; }
    void add(int delta) {
        value_ += delta;
        emit valueChanged();
    }
  signals:
    void valueChanged();

  private:
    PlayerOpenCount() = default;
    int value_ = 0;
};

struct PlayerServices {
    std::shared_ptr<PlayerCatalog> catalog;
    // None: the installed platform.
    VideoPlatform* platform = nullptr;
    // "vindrel/screen_awake" and the window's full-screen state; none does nothing.
    std::function<void(bool)> setKeepScreenOn;
    std::function<void(bool)> setWindowFullScreen;
    // Asks a failed URL for its status; none skips the question.
    std::shared_ptr<catalog::ProviderHttpClient> statusClient;
    const Clock* clock = nullptr;
    PlayerTimings timings;
};

struct PlayerInputs {
    catalog::CatalogItem item;
    std::optional<catalog::CatalogEpisode> episode;
    catalog::PlaybackSource source;
    std::optional<qint64> startPositionMs;
};

enum class AppLifecycle { hidden, paused, resumed, inactive };

class PlayerScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the player page opener creates it")
    Q_PROPERTY(QString title READ title NOTIFY sourceChanged)
    Q_PROPERTY(bool isLive READ isLive NOTIFY sourceChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isBuffering READ isBuffering NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorTextOrEmpty NOTIFY stateChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY extrasChanged)
    Q_PROPERTY(bool hasNextEpisode READ hasNextEpisode NOTIFY extrasChanged)
    Q_PROPERTY(bool isUserPaused READ isUserPaused NOTIFY stateChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageChanged)
    Q_PROPERTY(QObject* videoSource READ videoSource NOTIFY videoSourceChanged)
    Q_PROPERTY(QSize videoSize READ videoSize NOTIFY videoSizeChanged)
  public:
    PlayerScreen(PlayerServices services, PlayerInputs inputs, QObject* parent = nullptr);
    ~PlayerScreen() override;

    // Runs the first open and loads the extras; called once the page has drawn.
    Q_INVOKABLE void pageShown();
    // The error view's "Reintentar".
    Q_INVOKABLE void retry();
    Q_INVOKABLE void leave();
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void toggleFavorite();
    Q_INVOKABLE void playNextEpisode();
    // The window's QWindow::Visibility: minimised or hidden counts as the
    // application being hidden; anything else as resumed.
    Q_INVOKABLE void windowVisibilityChanged(int visibility);
    void onLifecycleChange(AppLifecycle state);
    // Releases everything; the page is gone. Repeatable.
    void dispose();

    QCoro::Task<void> start();
    QCoro::Task<void> openSource(QString url, std::optional<qint64> startMs);
    QCoro::Task<void> handleOpenFailure(QString text, std::optional<qint64> startMs, QString reason,
                                        QString url, bool timedOut);
    void scheduleRetry(const QString& reason);
    QString exhaustedErrorText() const;
    void onPlaybackError(const QString& text);
    void saveProgress(VideoController* controller = nullptr, bool force = false);
    QCoro::Task<void> loadExtras();
    QCoro::Task<void> playNextEpisodeFlow();
    QCoro::Task<void> leaveFlow();
    // Completes when every save started so far has finished.
    QFuture<void> pendingSave() const { return pendingSave_; }

    // Pops the page; set by the opener.
    std::function<void()> closePage;

    // State, for the page and for tests.
    QString title() const { return source_.title; }
    bool isLive() const { return source_.content_type == catalog::ContentType::live; }
    bool isLoading() const { return isLoading_; }
    bool isBuffering() const { return isBuffering_; }
    bool hasError() const { return errorText_.has_value(); }
    const std::optional<QString>& errorText() const { return errorText_; }
    QString errorTextOrEmpty() const { return errorText_.value_or(QString()); }
    bool isFavorite() const { return isFavorite_; }
    bool hasNextEpisode() const { return nextEpisode_.has_value() && episode_.has_value(); }
    bool isUserPaused() const { return isUserPaused_; }
    bool isRetryPending() const { return isRetryPending_; }
    bool isOpening() const { return isOpening_; }
    bool isBackgrounded() const { return isBackgrounded_; }
    bool isShown() const { return shown_; }
    int retryCount() const { return retryCount_; }
    const std::optional<int>& lastStatusCode() const { return lastStatusCode_; }
    const QString& currentUrl() const { return currentUrl_; }
    const catalog::PlaybackSource& source() const { return source_; }
    const std::optional<catalog::CatalogEpisode>& episode() const { return episode_; }
    const std::optional<catalog::CatalogEpisode>& nextEpisode() const { return nextEpisode_; }
    bool usePlatformView() const { return usePlatformView_; }
    bool hlsFallbackTried() const { return hlsFallbackTried_; }
    bool keepAwakeOn() const { return keepAwakeOn_; }
    const QList<AudioTrack>& audioTracks() const { return audioTracks_; }
    VideoController* controller() const { return controller_; }
    QObject* videoSource() const { return controller_ ? controller_->videoSource() : nullptr; }
    QSize videoSize() const { return controller_ ? controller_->value().size : QSize(); }
    QString messageText() const { return messageText_; }

  signals:
    void sourceChanged();
    void stateChanged();
    void extrasChanged();
    void messageChanged();
    void videoSourceChanged();
    void videoSizeChanged();
    // One diagnostic line of the player ("[PLAYER] ...").
    void diagnostic(const QString& line);
    // A retry was armed: its number, the limit and the delay.
    void retryScheduled(int number, int limit, qint64 delayMs);
    // An open finished successfully.
    void opened();

  private:
    void setKeepAwake(bool on);
    void recordStatusCode(const QString& text);
    void log(const QString& line);
    void onControllerUpdate();
    void detachController();
    void cancelTimers();
    void showMessage(const QString& text);
    bool shouldTryPlatformView(const QString& text, bool timedOut) const;
    int retryLimit() const { return isLive() ? kLiveRetryLimit : kOtherRetryLimit; }

    PlayerServices services_;
    const Clock& clock_;
    VideoPlatform* platform_;
    const catalog::CatalogItem item_;
    const std::optional<qint64> startPositionMs_;

    VideoController* controller_ = nullptr;
    catalog::PlaybackSource source_;
    std::optional<catalog::CatalogEpisode> episode_;
    std::optional<catalog::CatalogEpisode> nextEpisode_;
    bool isFavorite_ = false;
    QString currentUrl_;
    std::optional<QString> errorText_;
    std::optional<int> lastStatusCode_;
    int retryCount_ = 0;
    bool isOpening_ = false;
    bool isLoading_ = true;
    bool isBuffering_ = false;
    bool isBackgrounded_ = false;
    bool isRetryPending_ = false;
    bool isUserPaused_ = false;
    bool hlsFallbackTried_ = false;
    bool platformViewTried_ = false;
    bool usePlatformView_ = false;
    bool alternateIdentityInUse_ = false;
    bool keepAwakeOn_ = false;
    bool isLeaving_ = false;
    bool shown_ = true;
    bool started_ = false;
    bool disposed_ = false;
    QList<AudioTrack> audioTracks_;
    std::optional<qint64> lastProgressSaveAt_;
    QFuture<void> pendingSave_;
    QString messageText_;
    // What the listener saw last, so it acts on changes only.
    int seenErrorCount_ = 0;
    bool seenCompleted_ = false;

    QTimer retryTimer_;
    QTimer stableTimer_;
    QTimer messageTimer_;
};

} // namespace vindrel::playback
