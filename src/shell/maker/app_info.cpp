/*
 * Keeps the version name and build number in two process-wide values that start from the build's
 * macros. The platform's answer or setAppVersion overwrites them, and later reads see the new
 * values.
 */
#include "shell/maker/app_info.h"
#include "common/dropped_failure.h"
#include "shell/maker/maker_logging.h"

#include <cmath>

namespace vindrel::shell {

namespace {
// A function-local static is built on first use, so callers in other static initialisers never
// meet an unconstructed string.
QString& versionName() {
    static QString value = QStringLiteral(VINDREL_VERSION_NAME);
    return value;
}
qint64& buildNumber() {
    static qint64 value = VINDREL_BUILD_NUMBER;
    return value;
}
} // namespace

QString appVersionName() {
    return versionName();
}
qint64 appBuildNumber() {
    return buildNumber();
}

void setAppVersion(const QString& name, qint64 build) {
    versionName() = name;
    buildNumber() = build;
}

void applyAppInfo(const platform::CodecValue& answer) {
    if (!answer.isMap())
        return;
    if (const auto* name = answer.find(QStringLiteral("versionName")); name && name->isText())
        versionName() = name->toText();
    if (const auto* build = answer.find(QStringLiteral("buildNumber"));
        build && build->isNumber()) {
        // Doubles lose their fraction, so 12.9 gives 12. The limit lies just under 2^63, about
        // 9.22e18, beyond which the cast to qint64 is undefined; NaN and infinity are skipped too.
        if (build->isInteger())
            buildNumber() = build->toInteger();
        else if (std::isfinite(build->toDouble()) && std::fabs(build->toDouble()) < 9.2e18)
            buildNumber() = qint64(std::trunc(build->toDouble()));
    }
}

QCoro::Task<void> fetchAppInfo(platform::BinaryMessenger& messenger) {
    platform::MethodChannel channel(messenger, kDeviceCapabilitiesChannel);
    platform::CodecValue answer;
    try {
        answer = co_await channel.invokeMethod(QStringLiteral("getAppInfo"));
    } catch (const platform::PlatformError&) {
        // The defaults stay.
        logDroppedFailure(lcShellMaker(), "app info");
        co_return;
    }
    applyAppInfo(answer);
}

} // namespace vindrel::shell
