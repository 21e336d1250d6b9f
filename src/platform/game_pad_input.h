#pragma once
// Game pads as a remote: SDL's game controller API (no SDL window of its own) polled
// from a Qt timer. Button A is select, B is back and the d-pad moves; each press is
// delivered to the application's window as the key press a remote sends, so it takes
// the same path as the keyboard (key map, navigation root, highlight mode).
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <SDL.h>
#include <chrono>
#include <optional>

namespace vindrel::platform {

// The key an SDL event stands for, and whether it is a press or a release.
struct GamePadKey {
    int key = 0;
    bool pressed = false;
    bool operator==(const GamePadKey&) const = default;
};
// None for every event that is not a mapped controller button.
std::optional<GamePadKey> gamePadKeyFor(const SDL_Event& event);

class GamePadInput : public QObject {
    Q_OBJECT
  public:
    // Often enough that a press feels immediate, rarely enough to cost nothing.
    static constexpr std::chrono::milliseconds kPollInterval{16};

    // Starts SDL's game controller subsystem; without it (no device support, a
    // sandbox) it logs one line and stays idle: the keyboard still works.
    explicit GamePadInput(QWindow* target, QObject* parent = nullptr,
                          std::chrono::milliseconds pollInterval = kPollInterval);
    ~GamePadInput() override;
    GamePadInput(const GamePadInput&) = delete;
    GamePadInput& operator=(const GamePadInput&) = delete;

    bool active() const { return active_; }
    // Reads every SDL event waiting; the timer calls it.
    void poll();

  private:
    void handle(const SDL_Event& event);
    void deliver(const GamePadKey& key);

    QPointer<QWindow> target_;
    QTimer timer_;
    bool active_ = false;
    QHash<SDL_JoystickID, SDL_GameController*> controllers_;
};

} // namespace vindrel::platform
