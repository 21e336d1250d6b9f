#pragma once
// Every time limit of the player in one place, so tests can shorten them.
#include "playback/failure_ladder.h"

#include <QList>
#include <chrono>

namespace vindrel::playback {

using std::chrono::milliseconds;

struct PlayerTimings {
    // The first open of a source must be initialised within this time.
    milliseconds openTimeout{20000};
    // A stream that knows its tracks but not its duration counts as initialised after this.
    milliseconds readyFallback{1000};
    // The engine reports the position with every frame: it is passed on at
    // most this often (the last one always), enough for the clock and slider.
    milliseconds positionReport{250};
    // Retries back off by the number already used (the failure ladder's delays).
    QList<milliseconds> retryDelays = defaultRetryDelays();
    // A successful open that keeps playing this long clears the retry count.
    milliseconds stablePeriod{60000};
    // Unforced progress saves are at least this far apart.
    milliseconds progressSaveInterval{15000};
    // The status question asked of a URL whose open failed without a code.
    milliseconds statusProbeTimeout{5000};
    // The engine's own network limits: the wait for data, and the longest
    // pause between its reconnection attempts (whole seconds).
    std::chrono::seconds engineNetworkTimeout{30};
    std::chrono::seconds engineReconnectDelayMax{10};
    // How long a failed next-episode message stays.
    milliseconds messageDuration{4000};
    // The controls hide this long after the last interaction while playing.
    milliseconds hideControls{4000};
    // The aspect notice stays this long.
    milliseconds toast{1400};
    // A seek preview commits this long after its last step.
    milliseconds seekCommit{600};
    // While Left or Right is held its preview commits on release; a release
    // that never came (the window lost the keyboard) commits this long after
    // the last key event, longer than any keyboard's repeat delay.
    milliseconds seekKeyLost{1500};
    // A held key may repeat as release/press pairs (X11) whose press the event
    // loop hands on after the release looked like a real one: a release
    // commits once no press of its key has followed for this long (zero: at
    // once).
    milliseconds seekReleaseSettle{100};
    // The chosen subtitle line is fetched this often.
    milliseconds subtitlePoll{300};
    // An empty subtitle list at open is listed once more after this.
    milliseconds subtitleRelist{300};
    // A subtitle selection is checked this long after it was sent.
    milliseconds subtitleConfirm{250};
    // The guide panel moves its "now" mark this often.
    milliseconds guideNowRefresh{30000};
};

} // namespace vindrel::playback
