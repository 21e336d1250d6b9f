#pragma once
// Downloads the update package from the maker's web host into the temporary
// folder and hands it to the system's package installer.
#include "common/build_settings.h"
#include "common/clock.h"
#include "common/errors.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace vindrel::shell {

// The download answered with a web page: the browser takes over.
class UpdateDownloadWebPageError : public std::runtime_error {
  public:
    UpdateDownloadWebPageError() : std::runtime_error("the download is a web page") {}
};

// Hands a downloaded package to whatever installs it.
struct PackageLauncher {
    // Gives true once the handler took the package; the wait for it never
    // holds the UI thread. Fails when the handler cannot be started at all.
    // Empty where nothing here can install the package.
    std::function<QFuture<bool>(const QString& path)> launch;
    // Why the package cannot be installed here (translated when asked), for
    // a launcher without launch.
    std::function<QString()> unavailableReason;
};

// The platform's own launcher: the Windows shell; elsewhere none, with the
// reason, so the dialogs offer the web download instead.
PackageLauncher platformPackageLauncher();

struct UpdateInstallerOptions {
    static constexpr int kHeadTimeoutMs = 30000;
    static constexpr int kStallTimeoutMs = 30000;
    static constexpr qint64 kSizeCap = 314572800; // 300 MiB
    static constexpr int kMaxRequests = 5;

    QString makerWebHost = QString(kMakerWebHost);
    // Extra certificate authorities to trust (tests' own certificate).
    QList<QSslCertificate> extraCaCertificates;
    // Empty: the system's temporary folder.
    QString tempFolder;
    // Limit on the wait for each answer's status and headers.
    int headTimeoutMs = kHeadTimeoutMs;
    // Limit on the wait for the next piece of the body.
    int stallTimeoutMs = kStallTimeoutMs;
    qint64 sizeCap = kSizeCap;
    Clock* clock = &Clock::system();
    PackageLauncher launcher = platformPackageLauncher();
};

using ProgressCallback = std::function<void(std::optional<double>)>;

class UpdateInstaller {
  public:
    explicit UpdateInstaller(UpdateInstallerOptions options = {});
    ~UpdateInstaller();
    UpdateInstaller(const UpdateInstaller&) = delete;
    UpdateInstaller& operator=(const UpdateInstaller&) = delete;

    // Deletes earlier package files: plain files named "vindrel_update_*"
    // directly in the temporary folder. Never fails.
    void purgeOldDownloads();

    // The streamed answer after following redirects on the maker's web host
    // only. Fails with a UserFacingError.
    QCoro::Task<std::shared_ptr<QNetworkReply>> getFollowingRedirects(QUrl url);

    // Downloads the package; gives the file's path. Fails with
    // UpdateDownloadWebPageError for a web page, else a UserFacingError.
    QCoro::Task<QString> download(QString url, ProgressCallback progress = {});

    // True when the package installer took the file; a launcher that cannot
    // start fails.
    QFuture<bool> launchInstaller(const QString& path);
    // False where the package cannot be installed at all; unavailableReason
    // then says why.
    bool canInstall() const { return bool(options_.launcher.launch); }
    QString unavailableReason() const;

    // Aborts what is in flight; later requests fail.
    void close();

    const UpdateInstallerOptions& options() const { return options_; }
    QString tempFolder() const;

  private:
    QCoro::Task<void> writeBody(std::shared_ptr<QNetworkReply> reply, QString path,
                                std::optional<qint64> declared, ProgressCallback progress);

    UpdateInstallerOptions options_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    bool closed_ = false;
};

// The file name's prefix that the purge recognises.
inline const QString kUpdateFilePrefix = QStringLiteral("vindrel_update_");

} // namespace vindrel::shell
