#pragma once
// The root's update state: the update checks (forced at start-up, unforced on
// every return to the foreground and then at most every 15 minutes), the
// required update that takes over the top screen, and the optional update
// dialog, shown at most once per run.
#include "common/clock.h"
#include "shell/kit/navigator.h"
#include "shell/updates/app_update_info.h"
#include "shell/updates/update_check_service.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace vindrel::shell {

// Runs a function after the next frame has been drawn.
using FrameScheduler = std::function<void(std::function<void()>)>;

class UpdateState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the root state")
    // {versionName, releaseNotes, ...} of the update that must be installed, or null.
    Q_PROPERTY(QVariant requiredUpdate READ requiredUpdateValue NOTIFY requiredUpdateChanged)

  public:
    // An unforced update check runs at most this often.
    static constexpr qint64 kUpdateCheckIntervalMs = 15 * 60 * 1000;
    static const QUrl kUpdateDialogSource;

    // Without a checker every check answers nothing; without a frame
    // scheduler the dialog is pushed from the event loop.
    UpdateState(std::unique_ptr<UpdateCheckService> checker, const Clock& clock,
                Navigator& navigator, FrameScheduler afterNextFrame, QObject* parent = nullptr);
    ~UpdateState() override;

    QCoro::Task<std::optional<AppUpdateInfo>> checkForUpdate(bool force = false);
    void scheduleUpdateDialog(const AppUpdateInfo& info);
    // Only a return to the foreground starts an unforced check (not awaited).
    void onAppResumed(Qt::ApplicationState state);
    // Closes the checker's client; answers that arrive afterwards are dropped.
    void shutdown();

    const std::optional<AppUpdateInfo>& requiredUpdate() const { return requiredUpdate_; }
    bool updateDialogShown() const { return updateDialogShown_; }
    QVariant requiredUpdateValue() const;
    UpdateCheckService* updateChecker() { return checker_.get(); }

  signals:
    void requiredUpdateChanged();
    // The optional update dialog was pushed onto the navigator.
    void updateDialogOpened(int routeId);
    // The update check of a return to the foreground has ended (also when none was due).
    void resumeCheckFinished();

  private:
    void afterNextFrame(std::function<void()> fn);

    std::unique_ptr<UpdateCheckService> checker_;
    const Clock* clock_;
    Navigator& navigator_;
    FrameScheduler afterNextFrame_;
    bool shown_ = true;
    std::optional<qint64> lastUpdateCheck_;
    std::optional<AppUpdateInfo> requiredUpdate_;
    bool updateDialogShown_ = false;
};

// The update's values as the update dialog and screen show them.
QVariantMap updateInfoValue(const AppUpdateInfo& info);

} // namespace vindrel::shell
