/*
 * Runs one preparation as a chain: the previous one is stopped, a folder is made, the media server
 * starts listening, the converter starts writing, and prepare waits on ready_ before it returns
 * the URL. ready_ is settled by onStatistics while the file still grows, by onCompleted when the
 * conversion ends first, or by stop. The methods share their state without locks, so calls and
 * converter callbacks must arrive on one thread.
 */
#include "cast/cast_remuxer.h"

#include "cast/cast_logging.h"
#include "cast/ffmpeg_converter.h"
#include "cast/lan_address.h"
#include "cast/remux_arguments.h"
#include "cast/stale_cast_folders.h"
#include "catalog/service/saved_provider_store.h"
#include "codec/channel_names.h"
#include "common/dropped_failure.h"
#include "platform/method_channel.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtConcurrent>
#include <atomic>

namespace vindrel::cast {

namespace {

// Both bounds are compared with a strict greater-than: 15,000 ms written passes and 14,999 ms does
// not, and 262,144 bytes is the smallest size that passes.
constexpr Duration kReadyConverted{14'999'999};
constexpr qint64 kReadyBytes = 262'143;

// One flag per process: the exchange in prepare lets just its first caller clean up.
std::atomic<bool>& staleFoldersCleaned() {
    static std::atomic<bool> cleaned{false};
    return cleaned;
}

} // namespace

CastRemuxer::CastRemuxer(RemuxerServices services, QObject* parent)
    : CastMediaPreparer(parent), services_(std::move(services)) {
    if (!services_.converter)
        services_.converter = std::make_shared<FfmpegConverter>();
    if (!services_.lanAddress)
        services_.lanAddress = [] { return chooseLanAddress(interfaceIpv4Addresses()); };
    if (services_.tempRoot.isEmpty())
        services_.tempRoot = QDir::tempPath();
}

// A destructor cannot await, so the function returned by the server's stop runs right here and
// blocks. The generation moves first, so a callback arriving during the teardown returns early.
CastRemuxer::~CastRemuxer() {
    ++generation_;
    if (server_)
        server_->stop()();
    if (ffmpegSessionId_)
        services_.converter->cancel(*ffmpegSessionId_);
    if (tempDir_)
        QDir(*tempDir_).removeRecursively();
}

QCoro::Task<QString> CastRemuxer::prepare(catalog::PlaybackSource source, Duration start) {
    co_await stop();
    // Only a network source is converted: the program would as well read a
    // local file, or other inputs it knows, and this device would serve them.
    const QString scheme = QUrl(source.url).scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        throw std::runtime_error("No se pudo convertir el contenido.");
    const int g = ++generation_;
    // Asked before the relay, folder and server are set up, because the default lookup throws when
    // there is no private address.
    const QString address = services_.lanAddress();
    token_ = catalog::randomUrlSafeToken();
    finished_ = false;
    failed_ = false;
    converted_ = Duration{0};
    learnedDuration_ = Duration{0};
    ready_ = std::make_shared<OneShot>();
    co_await setRelayActive(true);
    if (!staleFoldersCleaned().exchange(true))
        cleanStaleCastFolders(services_.tempRoot);

    QTemporaryDir dir(services_.tempRoot + u'/' + QLatin1String(kCastFolderPrefix) +
                      QStringLiteral("XXXXXX"));
    if (!dir.isValid())
        throw std::runtime_error("could not make the cast folder");
    // dir is a local of this coroutine, but the folder must outlast it; tempDir_ takes over, and
    // stop or the destructor deletes it.
    dir.setAutoRemove(false);
    tempDir_ = dir.path();
    outputFile_ = dir.path() + QStringLiteral("/media.mp4");
    server_ = std::make_unique<CastMediaServer>(token_, *outputFile_, services_.timings.server);
    const int port = server_->listen();
    if (port < 0)
        throw std::runtime_error("the media server could not listen");

    // C++ forbids co_await inside a catch handler, so the failure is kept and the cleanup runs
    // after the block.
    std::exception_ptr failure;
    try {
        ConversionCallbacks callbacks;
        callbacks.statistics = [this, g](std::chrono::milliseconds t) { onStatistics(g, t); };
        callbacks.log = [this, g](const QString& line) { onLog(g, line); };
        callbacks.completed = [this, g](std::optional<int> code) { onCompleted(g, code); };
        ffmpegSessionId_ = services_.converter->start(
            buildRemuxArguments(source.headers, start, source.url, *outputFile_),
            std::move(callbacks));
        if (!ffmpegSessionId_)
            throw std::runtime_error("No se pudo iniciar el conversor multimedia.");
        if (!co_await waitFor(ready_, services_.timings.readyWait))
            throw std::runtime_error("El contenido no se pudo preparar a tiempo.");
    } catch (...) {
        failure = std::current_exception();
    }
    // A changed generation means that a stop or another prepare came in during the wait. failed_
    // is copied before the next await, since a new prepare would reset it.
    if (failure || generation_ != g) {
        const bool ffmpegFailed = failed_;
        co_await stop();
        throw std::runtime_error(ffmpegFailed ? "No se pudo convertir el contenido."
                                              : "El contenido no se pudo preparar a tiempo.");
    }
    co_return QStringLiteral("http://") + address + u':' + QString::number(port) + u'/' + token_ +
        QStringLiteral("/vindrel.mp4");
}

bool CastRemuxer::outputReadyForSize(qint64 minimumBytes) const {
    if (!outputFile_)
        return false;
    const QFileInfo info(*outputFile_);
    return info.exists() && info.size() > minimumBytes;
}

// Within a preparation converted_ moves only forward. Both bounds must pass before ready_
// completes here: 20 s written with 100,000 bytes on disk keeps waiting.
void CastRemuxer::onStatistics(int g, std::chrono::milliseconds written) {
    if (g != generation_)
        return;
    if (Duration(written) > converted_)
        converted_ = written;
    if (ready_ && ready_->pending() && converted_ > kReadyConverted &&
        outputReadyForSize(kReadyBytes)) {
        ready_->complete();
        emit progress(converted_);
    }
    emit progress(converted_);
}

void CastRemuxer::onLog(int g, const QString& line) {
    if (g != generation_ || learnedDuration_ >= Duration{1})
        return;
    if (auto duration = durationFromLog(line))
        learnedDuration_ = *duration;
}

void CastRemuxer::onCompleted(int g, std::optional<int> code) {
    if (g != generation_)
        return;
    finished_ = true;
    ffmpegSessionId_.reset();
    // Set before ready_ settles, because prepare reads it after the wait to pick its message.
    failed_ = !code || *code != 0;
    if (server_)
        server_->markFinished();
    // Short media can end below the bounds of onStatistics: a 10 s clip gets here still pending,
    // and a non-empty file is then enough.
    if (ready_ && ready_->pending()) {
        if (!failed_ && outputReadyForSize(0))
            ready_->complete();
        else
            ready_->fail(
                std::make_exception_ptr(std::runtime_error("No se pudo convertir el contenido.")));
    }
    emit progress(converted_);
}

QCoro::Task<void> CastRemuxer::stop() {
    ++generation_;
    finished_ = true;
    // A prepare still waiting ends now instead of at its time limit.
    if (auto ready = std::exchange(ready_, nullptr))
        ready->fail(std::make_exception_ptr(std::runtime_error("stopped")));
    token_.clear();
    // Moved out of the member before the await, so an overlapping stop finds no server to stop
    // twice.
    if (auto server = std::move(server_)) {
        // Open responses end at once; the threads are waited for off the UI thread.
        auto join = server->stop();
        co_await QtConcurrent::run(std::move(join));
    }
    if (ffmpegSessionId_) {
        services_.converter->cancel(*ffmpegSessionId_);
        ffmpegSessionId_.reset();
    }
    // The folder goes after the server's threads have ended and the converter was told to stop, as
    // both use the file in it.
    if (tempDir_ && QFileInfo::exists(*tempDir_))
        QDir(*tempDir_).removeRecursively();
    tempDir_.reset();
    outputFile_.reset();
    co_await setRelayActive(false);
}

QCoro::Task<void> CastRemuxer::requestNotificationPermission() {
    if (notificationAsked_)
        co_return;
    // Set before the await, so a second call during the request returns at once.
    notificationAsked_ = true;
    co_await invokeRelay(QStringLiteral("requestNotificationPermission"));
}

QCoro::Task<void> CastRemuxer::setRelayActive(bool on) {
    if (on == relayActive_)
        co_return;
    // Flipped before the call, so an overlapping request for the same state sends nothing.
    relayActive_ = on;
    co_await invokeRelay(on ? QStringLiteral("start") : QStringLiteral("stop"));
}

QCoro::Task<void> CastRemuxer::invokeRelay(QString method) {
    if (!services_.relay)
        co_return;
    platform::MethodChannel channel(*services_.relay,
                                    QString::fromLatin1(codec::kCastRelayChannel));
    // Just these two failures are swallowed; any other exception reaches the caller.
    try {
        co_await channel.invokeMethod(method);
    } catch (const platform::MissingPluginError&) {
        // No native side on this platform.
        logDroppedFailure(lcCast(), "cast: native relay (none here)");
    } catch (const platform::PlatformError&) {
        // The native side could not do it; serving goes on without it.
        logDroppedFailure(lcCast(), "cast: native relay");
    }
}

} // namespace vindrel::cast
