#pragma once
// The player's failure ladder: from what is known about one failure and what
// has already been tried for the source, the one step to take next. Pure: the
// player screen gathers the facts and carries the step out
// (PlayerScreen::handleOpenFailure, PlayerScreen::scheduleRetry). How often a
// live channel or a film is retried, after which delays, and what the user
// reads when nothing is left, are all decided here.
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace vindrel::playback {

// Automatic retries by kind of source.
inline constexpr int kLiveRetryLimit = 5;
inline constexpr int kOtherRetryLimit = 2;
// The delay before each retry, indexed by the retries already used (the last
// one repeats).
QList<std::chrono::milliseconds> defaultRetryDelays();

// Why a stream is retried; the retry's diagnostic line names it.
inline const QString kOpenFailedReason = QStringLiteral("fallo al abrir la fuente");
inline const QString kPlayerErrorReason = QStringLiteral("error del reproductor");
inline const QString kLiveEndedReason = QStringLiteral("fin inesperado del directo");

struct FailureFacts {
    // This failure's own HTTP status, whether its open ran out of time, and
    // whether its text names a decoder failure.
    std::optional<int> status;
    bool timedOut = false;
    bool decoderFailure = false;
    // The status recorded last (what the exhausted text reads).
    std::optional<int> lastStatus;
    bool live = false;
    // Automatic retries used since the last reset.
    int retriesUsed = 0;
    QList<std::chrono::milliseconds> retryDelays = defaultRetryDelays();
    // What is left for the source: its other identity, the platform view (not
    // tried and not in use), its fallback URL (not tried).
    bool alternateHeadersLeft = false;
    bool platformViewTried = false;
    bool fallbackTried = false;
    // The URL that failed and the source's fallback URL.
    QString url;
    std::optional<QString> fallbackUrl;
    // The retry's reason (one of the reasons above).
    QString reason;
};

enum class FailureAction {
    // The same URL again, at the same start, with the source's other headers.
    otherIdentity,
    // The same URL again, at the same start, on the platform view.
    platformView,
    // The fallback URL, its start computed by the open.
    fallbackUrl,
    // Rejected or gone: the error shows at once, nothing is retried.
    reject,
    // A timed retry of the current URL.
    retry,
    // Retries used up: the error shows.
    exhausted,
};

// What the error view says.
enum class FailureMessage { none, gone, rejected, providerDown, channelSilent, notPlayable };

struct FailureStep {
    FailureAction action = FailureAction::exhausted;
    // otherIdentity, platformView, fallbackUrl: the URL to open.
    QString url;
    // retry: its number (1-based), the limit and the delay before it.
    int retryNumber = 0;
    int retryLimit = 0;
    std::chrono::milliseconds delay{0};
    // reject, exhausted.
    FailureMessage message = FailureMessage::none;
    // The diagnostic line the step writes; empty for none.
    QString diagnostic;

    bool operator==(const FailureStep&) const = default;
};

// The whole ladder, climbed once per source: other identity (401/403 only),
// rejection (401/403/404), platform view and fallback URL (time-out or decoder
// failure), then the retry or the end of retries.
FailureStep nextFailureStep(const FailureFacts& facts);
// Only the last rung: a timed retry while retries are left, else the end.
FailureStep retryStep(const FailureFacts& facts);
// The platform view is worth a try for this failure.
bool platformViewWorthTrying(const FailureFacts& facts);
// The error text shown once retries are used up.
FailureMessage exhaustedMessage(std::optional<int> lastStatus, bool live);
// The text the user reads, translated.
QString failureMessageText(FailureMessage message);

} // namespace vindrel::playback
