#pragma once
// Asks the maker service whether a newer build exists, checks the answer
// strictly and keeps a required update across runs.
#include "common/build_settings.h"
#include "platform/secure_store.h"
#include "shell/maker/service_http.h"
#include "shell/updates/app_update_info.h"

namespace vindrel::shell {

inline const QString kRequiredUpdateKey = QStringLiteral("vindrel_required_app_update");
inline const QString kUpdateChannel = QStringLiteral("direct");

class UpdateCheckService {
  public:
    static constexpr int kRequestTimeoutMs = 6000;

    UpdateCheckService(platform::SecureStore& store, ServiceClientOptions options,
                       QString makerWebHost = QString(kMakerWebHost));

    // The update when one is available (optional or required), else none.
    // Never fails: whatever goes wrong yields the stored required update that
    // still applies, or none.
    QCoro::Task<std::optional<AppUpdateInfo>> fetchUpdateInfo(qint64 buildNumber, QString channel,
                                                              QString versionName);

    // The stored required update while buildNumber is below its minimum; a
    // stored update that no longer applies is deleted. Never fails.
    QCoro::Task<std::optional<AppUpdateInfo>> loadRequiredUpdate(qint64 buildNumber);
    QCoro::Task<void> saveRequiredUpdate(AppUpdateInfo info);
    QCoro::Task<void> clearRequiredUpdate();

    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    void close() { http_.close(); }
    // Requests sent so far (for the throttle's tests and diagnostics).
    int requestCount() const { return requestCount_; }

  private:
    platform::SecureStore& store_;
    ServiceHttp http_;
    QString makerWebHost_;
    int timeoutMs_ = kRequestTimeoutMs;
    int requestCount_ = 0;
};

} // namespace vindrel::shell
