/*
 * Decides when to check for updates and how the result reaches the interface. checkForUpdate
 * limits how often the checker is asked, then either stores a required update and emits
 * requiredUpdateChanged or schedules a dialog for an optional one. onAppResumed runs the same
 * check when the app becomes active. Work that continues after a wait or a frame goes through a
 * QPointer, since the object may be gone by then; shown_ turns false at shutdown and stops new
 * dialogs.
 */
#include "shell/updates/update_state.h"

#include "common/detached_task.h"
#include "shell/maker/app_info.h"
#include "shell/updates/updates_logging.h"

#include <QPointer>
#include <QTimer>

namespace vindrel::shell {

const QUrl UpdateState::kUpdateDialogSource(
    QStringLiteral("qrc:/Vindrel/Shell/Updates/UpdateDialogRoute.qml"));

QVariantMap updateInfoValue(const AppUpdateInfo& info) {
    QVariantMap map;
    map.insert(QStringLiteral("versionName"), info.latestVersionName);
    map.insert(QStringLiteral("buildNumber"), info.latestBuildNumber);
    map.insert(QStringLiteral("required"), info.updateRequired);
    map.insert(QStringLiteral("downloadUrl"), info.downloadUrl);
    // The key stays in the map with an invalid variant when there are no notes.
    map.insert(QStringLiteral("releaseNotes"),
               info.releaseNotes ? QVariant(*info.releaseNotes) : QVariant());
    return map;
}

UpdateState::UpdateState(std::unique_ptr<UpdateCheckService> checker, const Clock& clock,
                         Navigator& navigator, FrameScheduler afterNextFrame, QObject* parent)
    : QObject(parent), checker_(std::move(checker)), clock_(&clock), navigator_(navigator),
      afterNextFrame_(std::move(afterNextFrame)) {}

UpdateState::~UpdateState() = default;

void UpdateState::shutdown() {
    if (!shown_)
        return;
    shown_ = false;
    if (checker_)
        checker_->close();
}

void UpdateState::afterNextFrame(std::function<void()> fn) {
    // Without a scheduler the function runs from the event loop, and the timer drops it if this
    // object is destroyed first.
    if (afterNextFrame_)
        afterNextFrame_(std::move(fn));
    else
        QTimer::singleShot(0, this, std::move(fn));
}

void UpdateState::scheduleUpdateDialog(const AppUpdateInfo& info) {
    if (updateDialogShown_ || !shown_)
        return;
    // Set even when the dialog does not show in the end: once per run.
    updateDialogShown_ = true;
    QPointer<UpdateState> self(this);
    afterNextFrame([self, info] {
        // A required update may have been found between the scheduling and the frame; it takes
        // precedence over the optional dialog.
        if (!self || !self->shown_ || self->requiredUpdate_)
            return;
        const int id = self->navigator_.push(kUpdateDialogSource,
                                             {{QStringLiteral("info"), updateInfoValue(info)}},
                                             /*opaque=*/false, /*blocksBack=*/false);
        emit self->updateDialogOpened(id);
    });
}

QCoro::Task<std::optional<AppUpdateInfo>> UpdateState::checkForUpdate(bool force) {
    const qint64 now = clock_->monotonicMs();
    // A forced call skips the limit but still restarts the interval. The first call passes because
    // lastUpdateCheck_ is empty.
    if (!force && lastUpdateCheck_ && now - *lastUpdateCheck_ < kUpdateCheckIntervalMs)
        co_return std::nullopt;
    // Counted before the request, so that a failing check counts too.
    lastUpdateCheck_ = now;
    if (!checker_)
        co_return std::nullopt;
    QPointer<UpdateState> self(this);
    std::optional<AppUpdateInfo> info =
        co_await checker_->fetchUpdateInfo(appBuildNumber(), kUpdateChannel, appVersionName());
    // The caller still gets the answer when the object is gone or shut down; only the members and
    // signals are left alone.
    if (!self || !self->shown_ || !info)
        co_return info;
    if (info->updateRequired) {
        requiredUpdate_ = info;
        emit requiredUpdateChanged();
    } else if (info->updateAvailable && !updateDialogShown_) {
        scheduleUpdateDialog(*info);
    }
    co_return info;
}

void UpdateState::onAppResumed(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive || !shown_)
        return;
    QPointer<UpdateState> self(this);
    startDetached(
        [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->checkForUpdate(false);
            // Sent even when the limit skipped the check, so it marks the end of the attempt and
            // not a new answer.
            if (self)
                emit self->resumeCheckFinished();
        },
        lcShellUpdates(), QStringLiteral("update check on resume"));
}

QVariant UpdateState::requiredUpdateValue() const {
    return requiredUpdate_ ? QVariant(updateInfoValue(*requiredUpdate_)) : QVariant();
}

} // namespace vindrel::shell
