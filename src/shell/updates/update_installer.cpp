/*
 * Streams an update package over https into a temporary file and passes its path to the configured
 * launcher. download deletes earlier packages, follows redirects by hand so that each address is
 * checked before it is requested, checks the answer's headers and lets writeBody copy the body to
 * disk. The coroutines share one QNetworkReply through a shared_ptr and wake by its signals, with
 * a time limit on each wait. close sets closed_ and aborts running replies, which ends those waits
 * with an error. A failed body copy removes its file, so download gives back a path only after the
 * copy succeeded.
 */
#include "shell/updates/update_installer.h"

#include "common/dropped_failure.h"
#include "common/translation.h"
#include "shell/updates/updates_logging.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <chrono>

namespace vindrel::shell {

namespace {

// Written and reported in pieces of this size; at most kReadBuffer waits in memory.
constexpr qint64 kReadChunk = 64 * 1024;
// 1 MiB, or sixteen chunks. When it is full Qt stops reading from the socket, so a slow disk slows
// the transfer instead of filling memory.
constexpr qint64 kReadBuffer = 1 << 20;
const QList<int> kRedirectStatuses{301, 302, 303, 307, 308};

UserFacingError downloadFailed() {
    return UserFacingError(translate(QStringLiteral("No se pudo descargar la actualización.")));
}
UserFacingError connectFailed() {
    return UserFacingError(
        translate(QStringLiteral("No se pudo conectar para descargar la actualización.")));
}
UserFacingError interrupted() {
    return UserFacingError(translate(QStringLiteral(
        "La descarga se ha interrumpido. Comprueba la conexión e inténtalo de nuevo.")));
}

// One signal for "the reply has something new": headers, data or its end.
class ReplyActivity : public QObject {
    Q_OBJECT
  public:
    // The signal carries no reason, so a waiter tests the reply's state again after each poke.
    explicit ReplyActivity(QNetworkReply* reply) {
        connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyActivity::poked);
        connect(reply, &QNetworkReply::readyRead, this, &ReplyActivity::poked);
        connect(reply, &QNetworkReply::finished, this, &ReplyActivity::poked);
    }
  signals:
    void poked();
};

// The last owner to let go aborts the transfer, so an exception or an early return in a coroutine
// leaves no download running. deleteLater is used because the release may happen while the reply
// is still emitting a signal.
std::shared_ptr<QNetworkReply> holdReply(QNetworkReply* reply) {
    // The manager may go first and take its replies with it.
    return std::shared_ptr<QNetworkReply>(reply, [guard = QPointer<QNetworkReply>(reply)](auto*) {
        if (guard) {
            guard->abort();
            guard->deleteLater();
        }
    });
}

bool statusArrived(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

} // namespace

UpdateInstaller::UpdateInstaller(UpdateInstallerOptions options)
    : options_(std::move(options)), manager_(std::make_unique<QNetworkAccessManager>()) {
    // Qt must not follow redirects itself, or the target would be requested before
    // getFollowingRedirects has checked its host.
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    if (!options_.clock)
        options_.clock = &Clock::system();
}

UpdateInstaller::~UpdateInstaller() {
    close();
}

QString UpdateInstaller::tempFolder() const {
    return options_.tempFolder.isEmpty() ? QDir::tempPath() : options_.tempFolder;
}

void UpdateInstaller::close() {
    closed_ = true;
    if (!manager_)
        return;
    // An aborted reply emits finished, which wakes the coroutine waiting on it: before the status
    // it fails with connectFailed, during the body with interrupted.
    for (QNetworkReply* reply : manager_->findChildren<QNetworkReply*>())
        reply->abort();
}

void UpdateInstaller::purgeOldDownloads() {
    try {
        // Plain files only: no folders, and no links, whose target may lie
        // anywhere.
        const QFileInfoList entries =
            QDir(tempFolder())
                .entryInfoList({kUpdateFilePrefix + u'*'}, QDir::Files | QDir::Hidden |
                                                               QDir::NoSymLinks |
                                                               QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            // QDir matches name patterns without regard to case, so the case-sensitive prefix test
            // leaves out a file such as Vindrel_Update_1.
            if (entry.isSymLink() || !entry.isFile() ||
                !entry.fileName().startsWith(kUpdateFilePrefix))
                continue;
            if (!QFile::remove(entry.filePath())) {
                qCWarning(lcShellUpdates) << "update: an earlier package could not be deleted";
                return;
            }
        }
    } catch (...) {
        // Old packages only cost disk space; the next download tries again.
        logDroppedFailure(lcShellUpdates(), "update: deleting earlier packages");
    }
}

QCoro::Task<std::shared_ptr<QNetworkReply>> UpdateInstaller::getFollowingRedirects(QUrl url) {
    // Five requests in all: the first address and up to four redirects. A fifth answer that
    // redirects again ends in downloadFailed.
    for (int request = 0; request < UpdateInstallerOptions::kMaxRequests; ++request) {
        if (url.scheme() != QLatin1String("https") ||
            url.host().compare(options_.makerWebHost, Qt::CaseInsensitive) != 0) {
            qCWarning(lcShellUpdates).noquote()
                << "update download refused: not the maker's web host:" << redactedUrl(url);
            throw downloadFailed();
        }
        if (closed_)
            throw connectFailed();
        QNetworkRequest get(url);
        get.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
        // Byte counts must match the declared length.
        get.setRawHeader("Accept-Encoding", "identity");
        if (!options_.extraCaCertificates.isEmpty()) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.addCaCertificates(options_.extraCaCertificates);
            get.setSslConfiguration(ssl);
        }
        std::shared_ptr<QNetworkReply> reply = holdReply(manager_->get(get));
        reply->setReadBufferSize(kReadBuffer);
        while (!statusArrived(reply.get()) && !reply->isFinished()) {
            // One watcher per wait: the signal awaiter's slot is queued, and
            // a second poke posted before the first is delivered would reach
            // an awaiter already gone. Destroying the watcher drops it.
            ReplyActivity activity(reply.get());
            const auto woke = co_await qCoro(&activity, &ReplyActivity::poked,
                                             std::chrono::milliseconds(options_.headTimeoutMs));
            if (!woke) {
                qCWarning(lcShellUpdates).noquote()
                    << "update download: no answer in time from" << redactedUrl(url);
                throw connectFailed();
            }
        }
        if (!statusArrived(reply.get())) {
            qCWarning(lcShellUpdates).noquote()
                << "update download: cannot connect to" << redactedUrl(url);
            throw connectFailed();
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply->rawHeader("Location");
        if (!kRedirectStatuses.contains(status) || location.isEmpty())
            co_return reply;
        // A redirect's body is of no use: stop it instead of reading it.
        reply->abort();
        // A relative Location such as /b/x.msix keeps the current scheme and host; the result then
        // goes through the checks at the top of the loop.
        url = url.resolved(QUrl::fromEncoded(location));
    }
    qCWarning(lcShellUpdates) << "update download: too many redirects";
    throw downloadFailed();
}

QCoro::Task<QString> UpdateInstaller::download(QString url, ProgressCallback progress) {
    // Runs before the request, so the file from an earlier call may be gone even if this download
    // fails.
    purgeOldDownloads();
    // A named local, not a temporary inside the co_await: GCC 12 can destroy those twice.
    QUrl address(url);
    std::shared_ptr<QNetworkReply> reply = co_await getFollowingRedirects(std::move(address));

    // Tested before the status, so an error page in HTML also counts as a web page. contains
    // allows for a suffix such as a charset.
    if (reply->rawHeader("Content-Type").toLower().contains("text/html")) {
        // The page goes to the browser; nothing of it is needed here.
        reply->abort();
        throw UpdateDownloadWebPageError();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    std::optional<qint64> declared;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        declared = length.toLongLong();
    // An answer without a declared length passes here; writeBody then applies the cap to the bytes
    // it receives.
    if (status != 200 || (declared && *declared > options_.sizeCap)) {
        qCWarning(lcShellUpdates) << "update download: status" << status << "declared length"
                                  << declared.value_or(-1);
        reply->abort();
        throw downloadFailed();
    }

    // With the clock at 1234 the name is vindrel_update_1234.msix; the prefix is what lets
    // purgeOldDownloads find it later.
    const QString path =
        QDir(tempFolder())
            .filePath(kUpdateFilePrefix + QString::number(options_.clock->nowMs()) +
                      QStringLiteral(".msix"));
    co_await writeBody(reply, path, declared, std::move(progress));
    co_return path;
}

QCoro::Task<void> UpdateInstaller::writeBody(std::shared_ptr<QNetworkReply> reply, QString path,
                                             std::optional<qint64> declared,
                                             ProgressCallback progress) {
    QFile file(path);
    std::exception_ptr failure;
    try {
        // Whatever sits at the name goes first, and the file is created anew:
        // in a shared temporary folder a link planted there must not be
        // followed, which truncating in place would do.
        QFile::remove(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw std::runtime_error("cannot create the download file");
        qint64 total = 0;
        while (true) {
            // Buffered bytes are read before the end is tested, because a finished reply can still
            // hold unread data.
            if (reply->bytesAvailable() > 0) {
                const QByteArray chunk = reply->read(kReadChunk);
                total += chunk.size();
                // Checked before the write, so the file does not grow past the cap; exactly
                // sizeCap bytes are still accepted.
                if (total > options_.sizeCap)
                    throw downloadFailed();
                if (file.write(chunk) != chunk.size())
                    throw std::runtime_error("cannot write the download file");
                // Of 200000 declared bytes the first full chunk of 65536 reports 0.32768. With no
                // length, or a length of zero, there is no fraction to give.
                if (progress)
                    progress(declared && *declared > 0
                                 ? std::optional<double>(double(total) / double(*declared))
                                 : std::nullopt);
                continue;
            }
            if (reply->isFinished())
                break;
            // A fresh watcher per wait, as in getFollowingRedirects.
            ReplyActivity activity(reply.get());
            const auto woke = co_await qCoro(&activity, &ReplyActivity::poked,
                                             std::chrono::milliseconds(options_.stallTimeoutMs));
            if (!woke)
                throw std::runtime_error("the body stalled");
        }
        // With a declared length of 1000, 900 bytes received fail here even if Qt reports no
        // error.
        if (reply->error() != QNetworkReply::NoError || (declared && total != *declared))
            throw std::runtime_error("the body ended early");
        // write may leave data in QFile's buffer, so a full disk can first show here.
        if (!file.flush())
            throw std::runtime_error("cannot write the download file");
        file.close();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    reply->abort();
    // Closed before the removal, since Windows does not delete a file that is still open here.
    file.close();
    QFile::remove(path);
    try {
        // An error already worded for the user passes unchanged; other standard exceptions go to
        // the log and reach the user as interrupted().
        std::rethrow_exception(failure);
    } catch (const ReadyToShowError&) {
        qCWarning(lcShellUpdates) << "update download: over the size limit";
        throw;
    } catch (const std::exception& e) {
        qCWarning(lcShellUpdates) << "update download interrupted:" << e.what();
        throw interrupted();
    }
}

QFuture<bool> UpdateInstaller::launchInstaller(const QString& path) {
    // Thrown at once, not through the future, so a caller must expect both ways of failing.
    if (!options_.launcher.launch)
        throw std::runtime_error("no package launcher");
    return options_.launcher.launch(path);
}

QString UpdateInstaller::unavailableReason() const {
    return options_.launcher.unavailableReason ? options_.launcher.unavailableReason() : QString();
}

} // namespace vindrel::shell

#include "update_installer.moc"
