#pragma once
// The application's lifecycle as the program's own window shows it. The view
// is a child of that window and stays "visible" while its host is minimised
// or hidden, so the program reports the host's state through the engine
// interface and whoever must follow it (the player) observes this.
#include <QObject>
#include <cstdint>
#include <optional>

namespace vindrel::platform {

enum class LifecycleState { resumed, inactive, hidden, paused };

class AppLifecycle : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    LifecycleState state() const { return state_; }
    // Reports only a change.
    void setState(LifecycleState state);
    // The application is about to end: whatever must be kept is finished
    // while the closing signal is handled, before anything is torn down.
    void announceClosing() { emit closing(); }

  signals:
    void stateChanged(vindrel::platform::LifecycleState state);
    void closing();

  private:
    LifecycleState state_ = LifecycleState::resumed;
};

// The engine interface's VINDREL_LIFECYCLE_ value; none for an unknown one.
std::optional<LifecycleState> lifecycleStateFromApi(uint32_t value);

} // namespace vindrel::platform
