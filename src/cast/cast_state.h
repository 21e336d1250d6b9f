#pragma once
// What the send-to-screen feature shows: the state of the cast under way, the
// screens found, and the failure kind whose text is ready to show.
#include "common/errors.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <chrono>
#include <optional>

namespace vindrel::cast {

using Duration = std::chrono::microseconds;

struct CastState {
    bool active = false;
    Duration position{0};
    Duration duration{0};
    bool playing = false;
    bool preparing = false;
    std::optional<QString> statusText;

    struct Changes {
        std::optional<bool> active{};
        std::optional<Duration> position{};
        std::optional<Duration> duration{};
        std::optional<bool> playing{};
        std::optional<bool> preparing{};
        std::optional<QString> statusText{};
        bool clearStatus = false;
    };
    // The given fields replaced, the others kept; clearStatus drops the status
    // whatever status is given.
    CastState copyWith(const Changes& changes) const;

    bool operator==(const CastState&) const = default;
};

enum class CastProtocol { googleCast, dlna, webOs };

struct CastTarget {
    QString id;
    QString name;
    CastProtocol protocol = CastProtocol::googleCast;
    std::optional<QString> model;

    bool operator==(const CastTarget&) const = default;
};

// A send that failed; the message is already translated.
class CastError : public ReadyToShowError {
  public:
    using ReadyToShowError::ReadyToShowError;
};

} // namespace vindrel::cast

Q_DECLARE_METATYPE(vindrel::cast::CastState)
