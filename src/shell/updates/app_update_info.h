#pragma once
// The answer of the update check.
#include <QByteArray>
#include <QString>
#include <optional>
#include <rapidjson/document.h>

namespace vindrel::shell {

struct AppUpdateInfo {
    bool updateAvailable = false;
    bool updateRequired = false;
    QString latestVersionName;
    qint64 latestBuildNumber = 0;
    qint64 minimumSupportedBuildNumber = 0;
    QString downloadUrl;
    std::optional<QString> releaseNotes;

    // Reads an answer object. The download address must be https on exactly
    // makerWebHost, else FormatError "Invalid update URL"; a value of the wrong
    // JSON kind is a FormatError too. Build numbers are truncated to integers.
    static AppUpdateInfo fromJson(const rapidjson::Value& object, const QString& makerWebHost);
    // The seven keys in order, release notes as null when none.
    QByteArray toJson() const;

    bool operator==(const AppUpdateInfo&) const = default;
};

} // namespace vindrel::shell
