#pragma once
// One movie's details as the details dialog shows them, and the running-time texts that the
// provider requests and the dialog share.
#include <QString>
#include <optional>

namespace vindrel::catalog {

struct ContentDetails {
    std::optional<QString> description;
    std::optional<QString> year;
    std::optional<QString> genre;
    std::optional<QString> rating;
    std::optional<QString> duration;
    std::optional<QString> posterUrl;
    bool operator==(const ContentDetails&) const = default;
};

// "<n> min" for at least one whole minute; none otherwise.
std::optional<QString> minutesText(std::optional<qint64> minutes);
// Seconds as "<n> min", rounded to whole minutes (half a minute up), for more than 0 seconds.
std::optional<QString> secondsAsMinutesText(std::optional<qint64> seconds);

} // namespace vindrel::catalog
