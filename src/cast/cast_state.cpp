/*
 * Builds the next cast state as a changed copy, leaving the object it is called on untouched.
 */
#include "cast/cast_state.h"

namespace vindrel::cast {

CastState CastState::copyWith(const Changes& changes) const {
    CastState next = *this;
    if (changes.active)
        next.active = *changes.active;
    if (changes.position)
        next.position = *changes.position;
    if (changes.duration)
        next.duration = *changes.duration;
    if (changes.playing)
        next.playing = *changes.playing;
    if (changes.preparing)
        next.preparing = *changes.preparing;
    if (changes.statusText)
        next.statusText = changes.statusText;
    // An empty statusText already means keep, so removal needs its own flag, tested last to win.
    if (changes.clearStatus)
        next.statusText.reset();
    return next;
}

} // namespace vindrel::cast
