/*
 * Describes a provider as one of two alternatives in a variant and offers two comparisons:
 * operator== looks at every field, hasSameProviderKey only at what providerKey puts into its text.
 */
#pragma once
// Provider configurations and their identity key.
#include <QString>
#include <optional>
#include <variant>

namespace vindrel::catalog {

struct XtreamConfig {
    QString serverUrl;
    QString username;
    QString password;
    bool operator==(const XtreamConfig&) const = default;
};

struct M3uConfig {
    QString name;
    QString playlistUrl;
    std::optional<QString> epgUrl;
    bool operator==(const M3uConfig&) const = default;
};

using ProviderConfig = std::variant<XtreamConfig, M3uConfig>;

struct SavedProvider {
    QString id;
    QString name;
    ProviderConfig source;
    bool operator==(const SavedProvider&) const = default;
};

// "xtream|<trimmed server URL>|<user name>" or "m3u|<trimmed playlist URL>".
QString providerKey(const ProviderConfig& config);

// Two Xtream configurations that differ only in password match here, yet are unequal under ==.
inline bool hasSameProviderKey(const ProviderConfig& a, const ProviderConfig& b) {
    return providerKey(a) == providerKey(b);
}

} // namespace vindrel::catalog
