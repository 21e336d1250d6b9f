#pragma once
// The application's own version, as the program reports it.
#include "codec/channel_names.h"
#include "platform/method_channel.h"

#include <QCoroTask>
#include <QString>

namespace vindrel::shell {

inline const QString kDeviceCapabilitiesChannel =
    QString::fromLatin1(codec::kDeviceCapabilitiesChannel);

// Until the program answers: the version this library was built as.
QString appVersionName();
qint64 appBuildNumber();
void setAppVersion(const QString& versionName, qint64 buildNumber);

// Takes "versionName" when it is a text and the integer part of "buildNumber"
// when it is a number; absent, null or other entries keep what was there.
void applyAppInfo(const platform::CodecValue& answer);

// Calls "getAppInfo". An error reply keeps both values; a missing handler
// fails with MissingPluginError.
QCoro::Task<void> fetchAppInfo(platform::BinaryMessenger& messenger);

} // namespace vindrel::shell
