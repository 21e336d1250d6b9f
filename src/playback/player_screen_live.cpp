// The live channel's guide panel and the catch-up page opened from it.
#include "common/detached_task.h"
#include "common/errors.h"
#include "playback/playback_logging.h"
#include "playback/player_screen.h"
#include <QCoroFuture>

namespace vindrel::playback {

QCoro::Task<void> PlayerScreen::loadGuide() {
    QPointer<PlayerScreen> self(this);
    QList<catalog::EpgProgram> rows;
    bool failed = false;
    try {
        rows = co_await services_.catalog.guide->loadChannelGuide(item_);
    } catch (...) {
        failed = true;
        qCWarning(lcPlayback) << "player: the channel guide could not be loaded";
    }
    if (!self || !shown_ || !isLive())
        co_return;
    if (!failed)
        guidePrograms_ = rows;
    guideLoading_ = false;
    refreshGuideRows();
    emit guideChanged();
    if (!guidePrograms_.isEmpty())
        guideNowTimer_.start(services_.timings.guideNowRefresh);
}

void PlayerScreen::refreshGuideRows() {
    const QDateTime now = clock_.now();
    QList<GuideRow> rows;
    for (const auto& program : orderGuide(guidePrograms_, now)) {
        bool catchUp = false;
        try {
            catchUp =
                services_.openCatchupPage && services_.catalog.guide->canCatchup(item_, program);
        } catch (...) {
            catchUp = false;
        }
        rows << GuideRow{program, isNowProgram(program, now), catchUp};
    }
    guideRows_.setRows(rows);
}

void PlayerScreen::openCatchupRow(int row) {
    if (row < 0 || row >= guideRows_.rows().size() || catchupOpen_)
        return;
    const GuideRow& guideRow = guideRows_.rows().at(row);
    if (!guideRow.catchUpAvailable)
        return;
    startDetached(openCatchup(guideRow.program), lcPlayback(), QStringLiteral("player: catch-up"));
}

QCoro::Task<void> PlayerScreen::openCatchup(catalog::EpgProgram program) {
    QPointer<PlayerScreen> self(this);
    if (catchupOpen_ || !services_.openCatchupPage)
        co_return;
    std::exception_ptr failure;
    bool released = false;
    // What comes back afterwards: the URL that was playing (the fallback when
    // it had come to that) and paused when the user had paused it.
    const bool wasUserPaused = isUserPaused_;
    try {
        catalog::PlaybackSource source =
            services_.catalog.guide->resolveCatchupSource(item_, program);
        if (!self || !shown_)
            co_return;
        // Many accounts allow one connection: the live stream is let go while
        // the programme plays, and opened again at the live edge afterwards.
        catchupOpen_ = true;
        released = true;
        // An open still on its spinner or retry is superseded, not failed.
        abandonOpen();
        hideControlsTimer_.stop();
        retryTimer_.stop();
        isRetryPending_ = false;
        owedRetry_.reset();
        stableTimer_.stop();
        stopSubtitles();
        QFuture<void> liveReleased = detachController();
        emit playbackChanged();
        setKeepAwake(false);
        // The channel's stream is closed before the programme's is opened (the
        // engine's own teardown goes on beside it): an account allowed one
        // connection never holds two.
        co_await liveReleased;
        if (!self)
            co_return;
        if (!shown_) {
            catchupOpen_ = false;
            co_return;
        }
        // Built apart from the co_await: GCC 12 destroys temporaries inside one twice.
        PlayerInputs inputs{item_, std::nullopt, source, std::nullopt};
        QCoro::Task<void> page = services_.openCatchupPage(std::move(inputs));
        co_await std::move(page);
        if (!self)
            co_return;
        if (shown_)
            applyWindowFullScreen();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    catchupOpen_ = false;
    if (failure && shown_)
        showMessage(describeError(failure));
    if (released && shown_ && !isBackgrounded_) {
        errorText_.reset();
        retryCount_ = 0;
        const QString url = currentUrl_.isEmpty() ? source_.url : currentUrl_;
        co_await openSource(url, std::nullopt, wasUserPaused);
    }
}

} // namespace vindrel::playback
