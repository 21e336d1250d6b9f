/*
 * Asks the service over HTTP for the newest build and turns its answer into an update to offer, or
 * none. fetchUpdateInfo first loads the stored required update, then sends one GET and checks the
 * answer against the running build number. A bad status, an untrusted answer or a network failure
 * falls back to that stored record. A trusted answer replaces it: a required update is saved,
 * anything else clears it. Storage failures are logged and not passed on to the caller.
 */
#include "shell/updates/update_check_service.h"

#include "common/dropped_failure.h"
#include "common/errors.h"
#include "common/text.h"
#include "common/url.h"
#include "shell/maker/backend_client.h"
#include "shell/updates/updates_logging.h"

namespace vindrel::shell {

UpdateCheckService::UpdateCheckService(platform::SecureStore& store, ServiceClientOptions options,
                                       QString makerWebHost)
    : store_(store), http_(std::move(options)), makerWebHost_(std::move(makerWebHost)) {}

QCoro::Task<std::optional<AppUpdateInfo>>
UpdateCheckService::fetchUpdateInfo(qint64 buildNumber, QString channel, QString versionName) {
    // Another channel ends here: no request is sent, and the stored record is neither read nor
    // deleted.
    if (channel != QLatin1String("direct") && channel != QLatin1String("play"))
        co_return std::nullopt;
    // Loaded before the request so that each failure path below has it at hand. The call also
    // deletes a record that buildNumber has outgrown.
    const std::optional<AppUpdateInfo> cached = co_await loadRequiredUpdate(buildNumber);

    std::optional<AppUpdateInfo> info;
    bool required = false;
    try {
        const QString query = formQuery({
            {QStringLiteral("platform"), QStringLiteral("windows")},
            {QStringLiteral("channel"), channel},
            {QStringLiteral("version_name"), versionName},
            {QStringLiteral("build_number"), numberText(buildNumber)},
        });
        const QUrl url(http_.baseUrl() + QStringLiteral("/api/v1/app-update?") + query,
                       QUrl::StrictMode);
        const QList<std::pair<QByteArray, QByteArray>> acceptJson{
            {QByteArray("Accept"), QByteArray("application/json")}};
        ++requestCount_;
        QByteArray method("GET"); // named: no temporary inside a co_await
        const HttpAnswer answer =
            co_await http_.send(std::move(method), url, acceptJson, std::nullopt, timeoutMs_);
        if (answer.status < 200 || answer.status > 299) {
            qCWarning(lcShellUpdates).noquote()
                << "update check: the service answered with HTTP status" << answer.status
                << "; keeping what is stored";
            co_return cached;
        }

        const QByteArray utf8 = decodeBodyText(answer.body, answer.contentType).toUtf8();
        rapidjson::Document doc;
        // The iterative parser keeps its state on the heap, so deeply nested input cannot exhaust
        // the call stack.
        doc.Parse<rapidjson::kParseIterativeFlag>(utf8.constData(), size_t(utf8.size()));
        if (doc.HasParseError() || !doc.IsObject())
            throw FormatError(QStringLiteral("update answer is not a JSON object"));
        AppUpdateInfo answerInfo = AppUpdateInfo::fromJson(doc, makerWebHost_);

        if (answerInfo.latestBuildNumber <= 0 || answerInfo.minimumSupportedBuildNumber <= 0 ||
            answerInfo.latestBuildNumber < answerInfo.minimumSupportedBuildNumber)
            throw FormatError(QStringLiteral("Invalid update build numbers"));
        // With latest 12 and minimum 11, build 10 gets a required update, build 11 an optional one
        // and build 12 none.
        const bool available = buildNumber < answerInfo.latestBuildNumber;
        required = available && buildNumber < answerInfo.minimumSupportedBuildNumber;
        // The service's own flags must agree with the numbers: for build 11 in that example, an
        // answer marked as required is rejected as a whole.
        if (answerInfo.updateAvailable != available || answerInfo.updateRequired != required)
            throw FormatError(QStringLiteral("Inconsistent update state"));
        if (available)
            info = answerInfo;
        // Saved after the checks above have passed, so a rejected answer does not overwrite the
        // stored record.
        if (required)
            co_await saveRequiredUpdate(answerInfo);
    } catch (const FormatError& e) {
        // The reason is never shown: an untrusted answer counts as no answer.
        // These texts are our own and quote no address.
        qCWarning(lcShellUpdates).noquote() << "update check: the answer is not trusted ("
                                            << e.what() << "); keeping what is stored";
        co_return cached;
    } catch (const ServiceNetworkError& e) {
        // Unreachable, untrusted, too slow: the text names which, never the address.
        qCWarning(lcShellUpdates).noquote()
            << "update check:" << e.what() << "; keeping what is stored";
        co_return cached;
    } catch (...) {
        logDroppedFailure(lcShellUpdates(), "update check");
        co_return cached;
    }
    // Reached with a trusted answer only, since each failure has returned by now. A service outage
    // therefore leaves the stored requirement in place.
    if (!required)
        co_await clearRequiredUpdate();
    co_return info;
}

QCoro::Task<std::optional<AppUpdateInfo>>
UpdateCheckService::loadRequiredUpdate(qint64 buildNumber) {
    std::optional<AppUpdateInfo> info;
    try {
        const std::optional<QString> stored = co_await store_.read(kRequiredUpdateKey);
        if (!stored || stored->isEmpty())
            co_return std::nullopt;
        const QByteArray utf8 = stored->toUtf8();
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseIterativeFlag>(utf8.constData(), size_t(utf8.size()));
        if (doc.HasParseError() || !doc.IsObject())
            throw FormatError(QStringLiteral("the stored record is not a JSON object"));
        // The stored record is read by the same rules as a fresh answer, so one whose download
        // host is not makerWebHost_ is ignored. It stays in the store until it is overwritten or
        // cleared.
        info = AppUpdateInfo::fromJson(doc, makerWebHost_);
    } catch (const FormatError& e) {
        qCWarning(lcShellUpdates).noquote()
            << "update check: the stored required update is unreadable (" << e.what()
            << "); it is ignored";
        co_return std::nullopt;
    } catch (...) {
        logDroppedFailure(lcShellUpdates(), "update check: reading the stored required update");
        co_return std::nullopt;
    }
    // The program may have been updated since the record was saved: with minimum 20, build 19
    // still gets it, and at build 20 it is deleted.
    if (info->updateRequired && buildNumber < info->minimumSupportedBuildNumber)
        co_return info;
    co_await clearRequiredUpdate();
    co_return std::nullopt;
}

QCoro::Task<void> UpdateCheckService::saveRequiredUpdate(AppUpdateInfo info) {
    try {
        co_await store_.write(kRequiredUpdateKey, QString::fromUtf8(info.toJson()));
    } catch (...) {
        // Without storage the update is required for this run only.
        logDroppedFailure(lcShellUpdates(), "update: storing the required update");
    }
}

QCoro::Task<void> UpdateCheckService::clearRequiredUpdate() {
    try {
        // A failed removal leaves the record, and the next loadRequiredUpdate judges it again by
        // the build number.
        co_await store_.remove(kRequiredUpdateKey);
    } catch (...) {
        logDroppedFailure(lcShellUpdates(), "update: clearing the stored required update");
    }
}

} // namespace vindrel::shell
