/*
 * Keeps the host's last reported lifecycle state, signals only real changes, and turns the engine
 * interface's raw numbers into that enum.
 */
#include "platform/app_lifecycle.h"

#include "platform/engine_api.h"

namespace vindrel::platform {

void AppLifecycle::setState(LifecycleState state) {
    if (state == state_)
        return;
    // Stored before the signal goes out, so a slot that calls state() already reads the new value.
    state_ = state;
    emit stateChanged(state);
}

std::optional<LifecycleState> lifecycleStateFromApi(uint32_t value) {
    switch (value) {
    case VINDREL_LIFECYCLE_RESUMED:
        return LifecycleState::resumed;
    case VINDREL_LIFECYCLE_INACTIVE:
        return LifecycleState::inactive;
    case VINDREL_LIFECYCLE_HIDDEN:
        return LifecycleState::hidden;
    case VINDREL_LIFECYCLE_PAUSED:
        return LifecycleState::paused;
    default:
        return std::nullopt;
    }
}

} // namespace vindrel::platform
