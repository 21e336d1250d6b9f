#pragma once
// The player page's view-model: one source playing on one video controller
// at a time, the failure ladder when opens or playback fail, progress saves,
// the next episode, the favorite state and the application lifecycle.
// Everything runs on the UI thread.
#include "catalog/core/records.h"
#include "catalog/service/catalog_roles.h"
#include "common/clock.h"
#include "playback/channel_guide.h"
#include "playback/failure_ladder.h"
#include "playback/player_timings.h"
#include "playback/seek_preview.h"
#include "playback/track_options.h"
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
namespace vindrel::platform {
class AppLifecycle;
class SecureStore;
} // namespace vindrel::platform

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

struct PlayerInputs;

struct PlayerServices {
    // The open catalog's roles the player uses: favourites and progress, the
    // guide and the playable sources.
    catalog::CatalogRoles catalog;
    // None: the installed platform.
    VideoPlatform* platform = nullptr;
    // "vindrel/screen_awake" and the window's full-screen state; none does nothing.
    std::function<void(bool)> setKeepScreenOn;
    std::function<void(bool)> setWindowFullScreen;
    // Asks a failed URL for its status; none skips the question.
    std::shared_ptr<catalog::ProviderHttpClient> statusClient;
    const Clock* clock = nullptr;
    PlayerTimings timings;
    // Where the preferred subtitle language is kept; none keeps it for the run.
    std::shared_ptr<platform::SecureStore> preferences;
    // Pushes a player page for a catch-up programme and completes when it has
    // closed; none means catch-up cannot be opened from here.
    std::function<QCoro::Task<void>(PlayerInputs)> openCatchupPage;
    // The application's lifecycle as the program's window shows it; none
    // leaves only the page's own window to tell.
    platform::AppLifecycle* lifecycle = nullptr;
};

struct PlayerInputs {
    catalog::CatalogItem item;
    std::optional<catalog::CatalogEpisode> episode;
    catalog::PlaybackSource source;
    std::optional<qint64> startPositionMs;
};

enum class AppLifecycle { hidden, paused, resumed, inactive };

// How a key event reached the page.
enum class KeyPhase { down, repeat, up };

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
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playbackChanged)
    Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY playbackChanged)
    // A film or episode stands at its end: play starts it again.
    Q_PROPERTY(bool hasEnded READ hasEnded NOTIFY playbackChanged)
    // A player is behind the page (it may still be opening).
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY playbackChanged)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsVisibleChanged)
    Q_PROPERTY(bool isFullScreen READ isFullScreen NOTIFY fullScreenChanged)
    Q_PROPERTY(int fitMode READ fitModeValue NOTIFY fitModeChanged)
    Q_PROPERTY(QString toastText READ toastText NOTIFY toastChanged)
    Q_PROPERTY(bool seekPreviewActive READ seekPreviewActive NOTIFY positionChanged)
    Q_PROPERTY(qint64 shownPositionMs READ shownPositionMs NOTIFY positionChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY positionChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY positionChanged)
    Q_PROPERTY(bool hasTracks READ hasTracks NOTIFY tracksChanged)
    Q_PROPERTY(bool trackDialogOpen READ trackDialogOpen NOTIFY trackDialogChanged)
    Q_PROPERTY(bool audioChoiceAvailable READ audioChoiceAvailable NOTIFY tracksChanged)
    Q_PROPERTY(bool subtitleChoiceAvailable READ subtitleChoiceAvailable NOTIFY tracksChanged)
    Q_PROPERTY(vindrel::shell::RowListModel* audioOptions READ audioOptionList CONSTANT)
    Q_PROPERTY(vindrel::shell::RowListModel* subtitleOptions READ subtitleOptionList CONSTANT)
    Q_PROPERTY(QString subtitleText READ subtitleText NOTIFY subtitleTextChanged)
    Q_PROPERTY(vindrel::shell::RowListModel* guideRows READ guideRowList CONSTANT)
    Q_PROPERTY(bool guideLoading READ guideLoading NOTIFY guideChanged)
    // The control that holds the focus, as the page reports it: "slider",
    // "playPause", "nextEpisode", "favorite", "tracks", "aspect",
    // "fullScreen", "back", "main" (the page itself) or empty.
    Q_PROPERTY(QString focusedControl READ focusedControl WRITE setFocusedControl NOTIFY
                   focusedControlChanged)
  public:
    enum FitMode { Contain, Cover, Fill };
    Q_ENUM(FitMode)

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

    // Keys: phase 0 down, 1 repeat, 2 up (KeyPhase). Each answers handled.
    Q_INVOKABLE bool handleKeyEvent(int key, int phase);
    Q_INVOKABLE bool handleSliderKeyEvent(int key, int phase);
    // The button row's own key handler (Up to the slider).
    Q_INVOKABLE bool handleButtonRowKey(int key);
    bool handleKey(int key, KeyPhase phase);
    bool handleShortcutKey(int key);
    bool handleSliderKey(int key, KeyPhase phase);
    // The app bar's back button and every other request to leave.
    Q_INVOKABLE void handleBack();
    // Pointer movement over the page.
    Q_INVOKABLE void pointerMoved();
    // A tap on the picture, a double tap.
    Q_INVOKABLE void toggleControls();
    Q_INVOKABLE void toggleFullScreen() { setFullscreen(!isFullScreen_); }
    Q_INVOKABLE void cycleFitMode();
    // The slider moved by the user.
    Q_INVOKABLE void seekSlider(qint64 positionMs);
    void showControls();
    void hideControls();
    void restartControlsTimer();
    void setFullscreen(bool on);
    void seekBy(qint64 deltaMs);
    std::optional<SeekBounds> seekBounds() const;
    void stepSeekPreview(bool forward);
    void commitSeekPreview();

    // Tracks.
    Q_INVOKABLE void openTrackDialog();
    Q_INVOKABLE void closeTrackDialog();
    Q_INVOKABLE void chooseAudio(const QString& id);
    // An empty id chooses no subtitle.
    Q_INVOKABLE void chooseSubtitle(const QString& id);
    QCoro::Task<void> selectAudioTrack(VideoController* controller, QString id);
    QCoro::Task<void> setupSubtitles(VideoController* controller);
    QCoro::Task<void> selectSubtitle(VideoController* controller, std::optional<QString> id,
                                     bool save = true);
    void startSubtitlePolling(VideoController* controller);
    QCoro::Task<void> pollSubtitleText(VideoController* controller);

    // The live guide and catch-up.
    QCoro::Task<void> loadGuide();
    // The guide row at this index of guideRows.
    Q_INVOKABLE void openCatchupRow(int row);
    QCoro::Task<void> openCatchup(catalog::EpgProgram program);
    // Releases everything; the page is gone. Repeatable.
    void dispose();

    QCoro::Task<void> start();
    // startPaused: the picture is loaded but not played (the user had paused).
    QCoro::Task<void> openSource(QString url, std::optional<qint64> startMs,
                                 bool startPaused = false);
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
    bool isLeaving() const { return isLeaving_; }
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
    // While a channel change releases the previous player, its picture stays.
    QObject* videoSource() const {
        return controller_ ? controller_->videoSource() : leavingSource_.data();
    }
    QSize videoSize() const { return controller_ ? controller_->value().size : QSize(); }
    QString messageText() const { return messageText_; }
    bool isPlaying() const { return controller_ && controller_->value().playing; }
    bool isInitialized() const { return controller_ && controller_->value().initialized; }
    bool hasPlayer() const { return controller_ != nullptr; }
    bool hasEnded() const;
    bool controlsVisible() const { return controlsVisible_; }
    bool isFullScreen() const { return isFullScreen_; }
    FitMode fitMode() const { return fitMode_; }
    int fitModeValue() const { return int(fitMode_); }
    QString toastText() const { return toastText_; }
    bool seekPreviewActive() const { return seekPreview_.active(); }
    const std::optional<qint64>& seekPreviewTarget() const { return seekPreview_.targetSeconds(); }
    qint64 shownPositionMs() const;
    qint64 durationMs() const { return controller_ ? controller_->value().durationMs : 0; }
    QString positionText() const;
    QString durationText() const;
    bool hasTracks() const { return audioTracks_.size() > 1 || !subtitleTracks_.isEmpty(); }
    bool trackDialogOpen() const { return trackDialogOpen_; }
    bool audioChoiceAvailable() const { return audioTracks_.size() > 1; }
    bool subtitleChoiceAvailable() const { return !subtitleTracks_.isEmpty(); }
    TrackOptionListModel* audioOptions() { return &audioOptions_; }
    TrackOptionListModel* subtitleOptions() { return &subtitleOptions_; }
    shell::RowListModel* audioOptionList() { return &audioOptions_; }
    shell::RowListModel* subtitleOptionList() { return &subtitleOptions_; }
    const QList<SubtitleTrack>& subtitleTracks() const { return subtitleTracks_; }
    const std::optional<QString>& selectedSubtitleId() const { return selectedSubtitleId_; }
    QString subtitleText() const { return subtitleText_; }
    GuideListModel* guideRows() { return &guideRows_; }
    shell::RowListModel* guideRowList() { return &guideRows_; }
    bool guideLoading() const { return guideLoading_; }
    const QList<catalog::EpgProgram>& guidePrograms() const { return guidePrograms_; }
    bool catchupOpen() const { return catchupOpen_; }
    QString focusedControl() const { return focusedControl_; }
    void setFocusedControl(const QString& name);
    bool hideTimerActive() const { return hideControlsTimer_.isActive(); }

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
    void playbackChanged();
    void controlsVisibleChanged();
    void fullScreenChanged();
    void fitModeChanged();
    void toastChanged();
    void positionChanged();
    void tracksChanged();
    void trackDialogChanged();
    void subtitleTextChanged();
    void guideChanged();
    void focusedControlChanged();
    // The page gives the focus to this control (names as focusedControl).
    void focusRequested(const QString& control);

  private:
    void setKeepAwake(bool on);
    void recordStatusCode(const QString& text);
    void log(const QString& line);
    void onControllerUpdate();
    // The error or live end the current controller reported and nobody has
    // acted on yet is handed on now, if the state allows it; true when it was.
    bool actOnPendingOutcome();
    bool canActOnOutcome() const;
    // The running open no longer owns the screen: its late results are dropped.
    void abandonOpen();
    // Lets the controller go; the answer completes once its stream, and every
    // other one still closing, is closed.
    QFuture<void> detachController();
    // Lets old go (its view, if kept, is the caller's); completes as detachController.
    QFuture<void> release(VideoController* old, const char* failureLine);
    void cancelTimers();
    bool seeksOnLeftRight() const;
    // A release of Left or Right while its preview runs; it commits once it
    // has proved to be the real one.
    void releaseSeekKey(int key);
    void settleSeekRelease();
    // A key goes down: a released seek key that comes down again goes on
    // with its hold; any other key commits that release at once.
    void pressAfterSeekRelease(int key);
    void showSeekControls();
    // A player that stops brings the controls up; a film that ended offers its next episode.
    void controlsFollowPlayback(const VideoValue& value);
    void cancelPendingRetry();
    void showMessage(const QString& text);
    bool shouldTryPlatformView(const QString& text, bool timedOut) const;
    // What the failure ladder decides on: this failure and the screen's state.
    FailureFacts failureFacts(const QString& text, bool timedOut, const QString& url,
                              const QString& reason) const;
    bool isTopPage() const { return !trackDialogOpen_ && !catchupOpen_; }
    void togglePlayFrom(bool wasPlaying);
    // Where play of a film that reached its end starts: the start, or where
    // the slider was moved to since; none while it has not ended.
    std::optional<qint64> replayStartMs() const;
    void setControlsVisible(bool on);
    void setToast(const QString& text);
    void afterNextFrame(std::function<void()> fn);
    void applyWindowFullScreen();
    void refreshTrackOptions();
    void setSubtitleText(const QString& text);
    void refreshGuideRows();
    void stopSubtitles();
    QCoro::Task<void> openTrackDialogFlow();
    QCoro::Task<void> closeTrackDialogFlow();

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
    bool nextEpisodeRunning_ = false;
    bool shown_ = true;
    bool started_ = false;
    bool disposed_ = false;
    QList<AudioTrack> audioTracks_;
    QList<SubtitleTrack> subtitleTracks_;
    std::optional<QString> selectedSubtitleId_;
    QString subtitleText_;
    bool subtitlePollInFlight_ = false;
    bool controlsVisible_ = true;
    bool isFullScreen_ = false;
    FitMode fitMode_ = Contain;
    QString toastText_;
    SeekPreview seekPreview_;
    // Left or Right is down: its preview waits for the release.
    bool seekKeyHeld_ = false;
    // The Left or Right just released while its preview ran, and when: the
    // release commits unless a press of that key follows (the pair of a repeat).
    std::optional<int> releasedSeekKey_;
    qint64 seekReleasedAt_ = 0;
    // The current film's end has brought the controls up.
    bool endOffered_ = false;
    QString focusedControl_;
    bool trackDialogOpen_ = false;
    bool trackDialogPaused_ = false;
    // The dialog waits for its pause before it shows.
    bool trackDialogOpening_ = false;
    bool catchupOpen_ = false;
    bool guideLoading_ = false;
    QList<catalog::EpgProgram> guidePrograms_;
    GuideListModel guideRows_ = guideListModel();
    TrackOptionListModel audioOptions_ = trackOptionListModel();
    TrackOptionListModel subtitleOptions_ = trackOptionListModel();
    bool seenPlaying_ = false;
    std::optional<qint64> lastProgressSaveAt_;
    QFuture<void> pendingSave_;
    // Completes once every player let go of so far has closed its stream.
    QFuture<void> releasing_;
    QString messageText_;
    // Outcomes of the current controller: the last error count acted on, the
    // completed state last seen, a live end not yet acted on, and a retry that
    // a pause cancelled (its reason) and that is owed on resume.
    int handledErrorCount_ = 0;
    bool wasCompleted_ = false;
    bool liveEndPending_ = false;
    std::optional<QString> owedRetry_;
    QString lastRetryReason_;
    // Bumped by every open and by whatever takes the screen from a running open.
    quint64 openGeneration_ = 0;
    // The stored start position while it is still being read; the first open
    // takes it and waits for it only where it needs it, at the seek.
    std::optional<QFuture<qint64>> pendingStartMs_;
    // The controller the track dialog paused.
    QPointer<VideoController> trackDialogController_;
    // The view of the player a channel change is releasing: the engine stops
    // its file while the view still takes its frames (a renderer let go of
    // first leaves the engine waiting on it).
    QPointer<QObject> leavingSource_;

    QTimer retryTimer_;
    QTimer stableTimer_;
    QTimer messageTimer_;
    QTimer hideControlsTimer_;
    QTimer toastTimer_;
    QTimer seekCommitTimer_;
    QTimer seekReleaseTimer_;
    QTimer subtitlePollTimer_;
    QTimer guideNowTimer_;
    QMetaObject::Connection lifecycleConnection_;
};

} // namespace vindrel::playback
