/*
 * Maps the facts of one playback failure to a single next step and keeps no state between calls.
 * nextFailureStep checks its rungs from top to bottom and returns at the first that applies,
 * ending in retryStep. What was tried before is known only from the facts, so the caller has to
 * update the flags and retriesUsed between failures, or the same step is chosen again.
 */
#include "playback/failure_ladder.h"

#include "common/translation.h"

namespace vindrel::playback {

using std::chrono::milliseconds;

QList<milliseconds> defaultRetryDelays() {
    return {milliseconds(500), milliseconds(1000), milliseconds(2000), milliseconds(3000),
            milliseconds(5000)};
}

bool platformViewWorthTrying(const FailureFacts& facts) {
    return !facts.platformViewTried && (facts.timedOut || facts.decoderFailure);
}

FailureMessage exhaustedMessage(std::optional<int> lastStatus, bool live) {
    // A status from 500 up gives the same message for live and other sources; below that, or with
    // no status, only the kind of source decides.
    if (lastStatus && *lastStatus > 499)
        return FailureMessage::providerDown;
    return live ? FailureMessage::channelSilent : FailureMessage::notPlayable;
}

FailureStep retryStep(const FailureFacts& facts) {
    FailureStep step;
    const int limit = facts.live ? kLiveRetryLimit : kOtherRetryLimit;
    // With a limit of 2, retriesUsed 0 and 1 give retries 1 and 2, and 2 ends the ladder.
    if (facts.retriesUsed >= limit) {
        step.action = FailureAction::exhausted;
        step.message = exhaustedMessage(facts.lastStatus, facts.live);
        return step;
    }
    step.action = FailureAction::retry;
    step.retryNumber = facts.retriesUsed + 1;
    step.retryLimit = limit;
    const auto& delays = facts.retryDelays;
    // By default a live source waits 500, 1000, 2000, 3000 and 5000 ms over its five retries. The
    // clamp lets a shorter list repeat its last delay; an empty one leaves the delay at 0.
    if (!delays.isEmpty())
        step.delay = delays.at(qBound(0, facts.retriesUsed, int(delays.size()) - 1));
    step.diagnostic = QStringLiteral("[PLAYER] Reintento %1/%2: %3")
                          .arg(step.retryNumber)
                          .arg(limit)
                          .arg(facts.reason);
    return step;
}

FailureStep nextFailureStep(const FailureFacts& facts) {
    FailureStep step;
    // An absent status equals none of these codes, so such a failure passes the identity and
    // rejection rungs.
    const bool rejected = facts.status == 401 || facts.status == 403;
    // Has to precede the rejection, which would otherwise end a 401 or 403 while other headers are
    // left.
    if (rejected && facts.alternateHeadersLeft) {
        step.action = FailureAction::otherIdentity;
        step.url = facts.url;
        step.diagnostic = QStringLiteral("[PLAYER] Rechazado; probando otra identificación.");
        return step;
    }
    if (rejected || facts.status == 404) {
        step.action = FailureAction::reject;
        step.message = facts.status == 404 ? FailureMessage::gone : FailureMessage::rejected;
        return step;
    }
    // Repeated time-outs climb one rung per failure: this view, then the fallback URL, then plain
    // retries.
    if (platformViewWorthTrying(facts)) {
        step.action = FailureAction::platformView;
        step.url = facts.url;
        step.diagnostic =
            QStringLiteral("[PLAYER] La fuente no inicio; probando SurfaceView nativo.");
        return step;
    }
    // A fallback equal to the failing URL would only fail the same way.
    if ((facts.timedOut || facts.decoderFailure) && !facts.fallbackTried && facts.fallbackUrl &&
        *facts.fallbackUrl != facts.url) {
        step.action = FailureAction::fallbackUrl;
        step.url = *facts.fallbackUrl;
        step.diagnostic =
            QStringLiteral("[PLAYER] Fallo de decodificacion; probando alternativa HLS.");
        return step;
    }
    return retryStep(facts);
}

QString failureMessageText(FailureMessage message) {
    switch (message) {
    case FailureMessage::none:
        break;
    case FailureMessage::gone:
        return translate(QStringLiteral("Este contenido ya no está disponible."));
    case FailureMessage::rejected:
        return translate(
            QStringLiteral("El proveedor ha rechazado la reproducción de este contenido."));
    case FailureMessage::providerDown:
        return translate(
            QStringLiteral("Tu proveedor no está sirviendo este contenido ahora mismo. "
                           "Inténtalo de nuevo en unos minutos."));
    case FailureMessage::channelSilent:
        return translate(QStringLiteral("Este canal no responde después de varios intentos."));
    case FailureMessage::notPlayable:
        return translate(QStringLiteral("No se pudo reproducir este contenido."));
    }
    return QString();
}

} // namespace vindrel::playback
