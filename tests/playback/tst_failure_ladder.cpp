// The failure ladder's decision alone: each case is the facts of one failure
// and the one step that must follow.
#include "playback/failure_ladder.h"

#include <QtTest>

using namespace vindrel::playback;
using std::chrono::milliseconds;

// QTest keeps the table's cells as meta types, so both structs must be declared before addColumn()
// and QFETCH can carry them.
Q_DECLARE_METATYPE(vindrel::playback::FailureFacts)
Q_DECLARE_METATYPE(vindrel::playback::FailureStep)

namespace {

const QString kMain = QStringLiteral("http://127.0.0.1:9/live/u/p/1.ts");
const QString kFallback = QStringLiteral("http://127.0.0.1:9/live/u/p/1.m3u8");

// The plain failure the cases start from: no status, nothing timed out, no fallback. A case sets
// only the facts it is about, so the defaults of FailureFacts are part of what is tested.
FailureFacts facts(bool live) {
    FailureFacts f;
    f.live = live;
    f.url = kMain;
    f.reason = kOpenFailedReason;
    return f;
}

// The retry fields and the message stay at their defaults, and nextStep() compares those too: a
// reopening step must not carry a retry number or a delay.
FailureStep reopen(FailureAction action, const QString& url, const QString& line) {
    FailureStep step;
    step.action = action;
    step.url = url;
    step.diagnostic = line;
    return step;
}

// No URL and no diagnostic are set, so a final step that brought either would fail the comparison.
FailureStep finalError(FailureAction action, FailureMessage message) {
    FailureStep step;
    step.action = action;
    step.message = message;
    return step;
}

// The numbers build the line as well: retry(2, 5, 1000) expects "[PLAYER] Reintento 2/5: "
// followed by the reason. The reason is put in last, so a percent sign in it cannot be taken for a
// placeholder.
FailureStep retry(int number, int limit, int delayMs, const QString& reason = kOpenFailedReason) {
    FailureStep step;
    step.action = FailureAction::retry;
    step.retryNumber = number;
    step.retryLimit = limit;
    step.delay = milliseconds(delayMs);
    step.diagnostic =
        QStringLiteral("[PLAYER] Reintento %1/%2: %3").arg(number).arg(limit).arg(reason);
    return step;
}

// This line and the two below are compared character for character, accents included, so a new
// wording in the ladder has to be made here too.
const QString kOtherIdentityLine =
    QStringLiteral("[PLAYER] Rechazado; probando otra identificación.");
const QString kPlatformViewLine =
    QStringLiteral("[PLAYER] La fuente no inicio; probando SurfaceView nativo.");
const QString kFallbackLine =
    QStringLiteral("[PLAYER] Fallo de decodificacion; probando alternativa HLS.");

} // namespace

class TestFailureLadder : public QObject {
    Q_OBJECT
  private slots:
    // Within a block the rows share one set of facts that is changed step by step, so a row
    // depends on the assignments above it and cannot be moved alone.
    void nextStep_data() {
        QTest::addColumn<FailureFacts>("given");
        QTest::addColumn<FailureStep>("expected");

        // The facts are taken by value: what a block changes afterwards does not reach the rows
        // already added.
        auto row = [](const char* name, FailureFacts given, FailureStep expected) {
            QTest::newRow(name) << given << expected;
        };
        {
            auto f = facts(false);
            f.status = 401;
            f.alternateHeadersLeft = true;
            row("401 with other headers left: the same URL with them", f,
                reopen(FailureAction::otherIdentity, kMain, kOtherIdentityLine));
            f.status = 403;
            row("403 likewise", f, reopen(FailureAction::otherIdentity, kMain, kOtherIdentityLine));
            // Only the flag changes from the row before, so it alone turns the reopening into a
            // rejection.
            f.alternateHeadersLeft = false;
            row("403 with none left is a rejection", f,
                finalError(FailureAction::reject, FailureMessage::rejected));
            f.status = 401;
            row("401 with none left is a rejection", f,
                finalError(FailureAction::reject, FailureMessage::rejected));
        }
        {
            // Gone is final whatever else is left to try.
            auto f = facts(true);
            f.status = 404;
            f.alternateHeadersLeft = true;
            f.timedOut = true;
            f.fallbackUrl = kFallback;
            row("404 is final", f, finalError(FailureAction::reject, FailureMessage::gone));
        }
        {
            auto f = facts(true);
            // The three rows climb the ladder: each marks the step just taken as tried, and the
            // same failure then yields the next one.
            f.timedOut = true;
            f.fallbackUrl = kFallback;
            row("a first time-out: the platform view", f,
                reopen(FailureAction::platformView, kMain, kPlatformViewLine));
            f.platformViewTried = true;
            row("then the fallback URL", f,
                reopen(FailureAction::fallbackUrl, kFallback, kFallbackLine));
            // The steps before did not use up a retry, so this one is still number 1 of 5.
            f.fallbackTried = true;
            row("then a retry", f, retry(1, 5, 500));
        }
        {
            auto f = facts(false);
            f.decoderFailure = true;
            f.fallbackUrl = kFallback;
            row("a decoder failure: the platform view", f,
                reopen(FailureAction::platformView, kMain, kPlatformViewLine));
            f.platformViewTried = true;
            row("a decoder failure with the view tried: the fallback", f,
                reopen(FailureAction::fallbackUrl, kFallback, kFallbackLine));
        }
        {
            auto f = facts(true);
            f.timedOut = true;
            f.platformViewTried = true;
            f.fallbackUrl = kMain;
            row("a fallback equal to the failing URL is never tried", f, retry(1, 5, 500));
        }
        {
            // Neither a time-out nor a decoder failure: no fallback, only retries.
            auto f = facts(true);
            f.fallbackUrl = kFallback;
            row("a plain live failure is retried", f, retry(1, 5, 500));
            // A server failure is not a refusal: unlike 401, 403 and 404 it leaves the retries
            // open.
            f.status = 500;
            row("a server failure too", f, retry(1, 5, 500));
            // The status is cleared so the next rows depend on the count alone. The number is the
            // retries used plus one: 1 used gives retry 2 of 5.
            f.status.reset();
            f.retriesUsed = 1;
            row("live retry 2 after 1 s", f, retry(2, 5, 1000));
            f.retriesUsed = 4;
            row("live retry 5 after 5 s", f, retry(5, 5, 5000));
            // Five used of five leaves no retry, and with no status known the message speaks of
            // the channel.
            f.retriesUsed = 5;
            row("live retries used up", f,
                finalError(FailureAction::exhausted, FailureMessage::channelSilent));
            // The final message goes by lastStatus, not status. The limit is 500: 503 here and 500
            // in the film's rows blame the provider, 499 does not.
            f.lastStatus = 503;
            row("live retries used up after a server failure", f,
                finalError(FailureAction::exhausted, FailureMessage::providerDown));
            f.lastStatus = 499;
            row("a status below 500 is no server failure", f,
                finalError(FailureAction::exhausted, FailureMessage::channelSilent));
        }
        {
            // A film gets 2 retries where a live channel gets 5, with the same first delays.
            auto f = facts(false);
            row("a film is retried", f, retry(1, 2, 500));
            f.retriesUsed = 1;
            row("a film's last retry", f, retry(2, 2, 1000));
            f.retriesUsed = 2;
            row("a film's retries used up", f,
                finalError(FailureAction::exhausted, FailureMessage::notPlayable));
            f.lastStatus = 500;
            row("a film's retries used up after a server failure", f,
                finalError(FailureAction::exhausted, FailureMessage::providerDown));
        }
        {
            // With the view tried and no fallback URL, a decoder failure has only the retry left.
            auto f = facts(true);
            f.reason = kPlayerErrorReason;
            f.decoderFailure = true;
            f.platformViewTried = true;
            row("an error while playing names its reason", f, retry(1, 5, 500, kPlayerErrorReason));
            f.reason = kLiveEndedReason;
            f.decoderFailure = false;
            f.retriesUsed = 2;
            row("a live end names its reason", f, retry(3, 5, 2000, kLiveEndedReason));
        }
        {
            auto f = facts(true);
            // One delay for five retries: the fourth lies past the end of the list and takes the
            // last entry, 7 ms. The limit stays 5, so it does not come from the length of the
            // list.
            f.retryDelays = {milliseconds(7)};
            f.retriesUsed = 3;
            row("the last delay repeats", f, retry(4, 5, 7));
            f.retryDelays.clear();
            row("no delays: at once", f, retry(4, 5, 0));
        }
    }

    // The fields are compared one by one, so a failure names the field that differs; the enums are
    // cast to int to be printed as numbers.
    void nextStep() {
        QFETCH(FailureFacts, given);
        QFETCH(FailureStep, expected);
        const FailureStep step = nextFailureStep(given);
        QCOMPARE(int(step.action), int(expected.action));
        QCOMPARE(step.url, expected.url);
        QCOMPARE(step.retryNumber, expected.retryNumber);
        QCOMPARE(step.retryLimit, expected.retryLimit);
        QCOMPARE(step.delay.count(), expected.delay.count());
        QCOMPARE(int(step.message), int(expected.message));
        QCOMPARE(step.diagnostic, expected.diagnostic);
        // A retry asked for directly decides as the ladder's last rung.
        if (step.action == FailureAction::retry || step.action == FailureAction::exhausted)
            QVERIFY(retryStep(given) == step);
    }
};

QTEST_GUILESS_MAIN(TestFailureLadder)
#include "tst_failure_ladder.moc"
