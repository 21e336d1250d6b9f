/*
 * Turns the update service's JSON answer into an AppUpdateInfo and writes one back under the same
 * keys. Reading is lenient about absence and strict about type: a missing or null member takes a
 * default, while one of the wrong type throws FormatError. The download address is checked before
 * the other fields are read, so no info is built around a refused address.
 */
#include "shell/updates/app_update_info.h"

#include "common/errors.h"
#include "common/url.h"

#include <cmath>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace vindrel::shell {

namespace {

// Treats an explicit null like a missing member. The value has to be a JSON object, which fromJson
// checks before the first read.
const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd() || it->value.IsNull())
        return nullptr;
    return &it->value;
}

[[noreturn]] void wrongType(const char* name) {
    throw FormatError(
        QStringLiteral("update answer: \"%1\" has the wrong type").arg(QLatin1String(name)));
}

bool readBool(const rapidjson::Value& object, const char* name) {
    const auto* v = member(object, name);
    if (!v)
        return false;
    if (!v->IsBool())
        wrongType(name);
    return v->GetBool();
}

std::optional<QString> readText(const rapidjson::Value& object, const char* name) {
    const auto* v = member(object, name);
    if (!v)
        return std::nullopt;
    if (!v->IsString())
        wrongType(name);
    return QString::fromUtf8(v->GetString(), int(v->GetStringLength()));
}

qint64 readInteger(const rapidjson::Value& object, const char* name) {
    const auto* v = member(object, name);
    if (!v)
        return 0;
    // Whole numbers are returned directly, because a double is exact only up to 2^53. Other
    // numbers lose their fraction below: 42.9 gives 42.
    if (v->IsInt64())
        return v->GetInt64();
    if (!v->IsNumber())
        wrongType(name);
    const double d = std::trunc(v->GetDouble());
    // Beyond what an integer holds the number means nothing as a build.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        wrongType(name);
    return qint64(d);
}

} // namespace

AppUpdateInfo AppUpdateInfo::fromJson(const rapidjson::Value& object, const QString& makerWebHost) {
    if (!object.IsObject())
        throw FormatError(QStringLiteral("update answer is not an object"));
    const QString url = readText(object, "download_url").value_or(QString());
    const auto parsed = parseUrl(url);
    // The host has to match exactly, so a subdomain is refused. An empty makerWebHost refuses
    // every answer; otherwise an address without a host would compare equal to it.
    if (!parsed || parsed->scheme() != QLatin1String("https") || parsed->host() != makerWebHost ||
        makerWebHost.isEmpty())
        throw FormatError(QStringLiteral("Invalid update URL"));

    AppUpdateInfo info;
    info.updateAvailable = readBool(object, "update_available");
    info.updateRequired = readBool(object, "update_required");
    info.latestVersionName = readText(object, "latest_version_name").value_or(QString());
    info.latestBuildNumber = readInteger(object, "latest_build_number");
    info.minimumSupportedBuildNumber = readInteger(object, "minimum_supported_build_number");
    info.downloadUrl = url;
    info.releaseNotes = readText(object, "release_notes");
    return info;
}

QByteArray AppUpdateInfo::toJson() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    auto text = [&](const QString& s) {
        // The writer takes a length in UTF-8 bytes, not in QString units: "é" is one unit but two
        // bytes.
        const QByteArray utf8 = s.toUtf8();
        w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    };
    w.StartObject();
    w.Key("update_available");
    w.Bool(updateAvailable);
    w.Key("update_required");
    w.Bool(updateRequired);
    w.Key("latest_version_name");
    text(latestVersionName);
    w.Key("latest_build_number");
    w.Int64(latestBuildNumber);
    w.Key("minimum_supported_build_number");
    w.Int64(minimumSupportedBuildNumber);
    w.Key("download_url");
    text(downloadUrl);
    w.Key("release_notes");
    // Absent notes are written as null, which readText turns back into nullopt, so they stay
    // distinct from empty notes.
    if (releaseNotes)
        text(*releaseNotes);
    else
        w.Null();
    w.EndObject();
    // Copies the bytes out, since the buffer ends with this call.
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

} // namespace vindrel::shell
