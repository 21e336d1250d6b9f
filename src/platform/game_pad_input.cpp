/*
 * Turns game controller button events into Qt key events for one target window. A timer drains
 * SDL's event queue: arrivals and removals keep a table of open controllers, whose emptiness sets
 * the polling rate, and other events go through the button mapping and, when they map, on to the
 * window. If SDL does not start, the timer never runs and the destructor has nothing to undo.
 */
#include "platform/game_pad_input.h"

#include "platform/platform_logging.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace vindrel::platform {

std::optional<GamePadKey> gamePadKeyFor(const SDL_Event& event) {
    // SDL_Event is a union, so cbutton may be read only once the type is known to be a button
    // event.
    if (event.type != SDL_CONTROLLERBUTTONDOWN && event.type != SDL_CONTROLLERBUTTONUP)
        return std::nullopt;
    const bool pressed = event.type == SDL_CONTROLLERBUTTONDOWN;
    switch (event.cbutton.button) {
    // A remote's keys: the key map lists them under select and back.
    case SDL_CONTROLLER_BUTTON_A:
        return GamePadKey{Qt::Key_Select, pressed};
    case SDL_CONTROLLER_BUTTON_B:
        return GamePadKey{Qt::Key_Back, pressed};
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return GamePadKey{Qt::Key_Up, pressed};
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return GamePadKey{Qt::Key_Down, pressed};
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return GamePadKey{Qt::Key_Left, pressed};
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return GamePadKey{Qt::Key_Right, pressed};
    default:
        return std::nullopt;
    }
}

GamePadInput::GamePadInput(QWindow* target, QObject* parent, std::chrono::milliseconds pollInterval,
                           std::chrono::milliseconds idlePollInterval)
    : QObject(parent), target_(target), pollInterval_(pollInterval),
      idlePollInterval_(idlePollInterval) {
    // The application owns its signals and its windows; SDL only reads the pads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Pad input arrives whatever SDL thinks of the focus; deliver() checks the foreground through
    // Qt instead.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
        qCWarning(lcPlatform) << "game pads unavailable:" << SDL_GetError();
        return;
    }
    active_ = true;
    timer_.setInterval(idlePollInterval_);
    connect(&timer_, &QTimer::timeout, this, &GamePadInput::poll);
    timer_.start();
}

GamePadInput::~GamePadInput() {
    if (!active_)
        return;
    // Controllers are closed while the subsystem still runs; their handles mean nothing after it
    // quits.
    for (SDL_GameController* controller : std::as_const(controllers_))
        SDL_GameControllerClose(controller);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void GamePadInput::poll() {
    if (!active_)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle(event);
}

void GamePadInput::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // Pads present at start-up are announced this way too.
        if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which)) {
            // On arrival, which is a device index; on removal it is an instance id. The table is
            // keyed by the instance id so that the removal case can find its entry.
            const SDL_JoystickID id =
                SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            // Opening a pad that is already open returns the same handle with its reference count
            // raised. Closing gives back that extra count and leaves the table's handle valid.
            if (controllers_.contains(id))
                SDL_GameControllerClose(controller);
            else
                controllers_.insert(id, controller);
        } else {
            qCWarning(lcPlatform) << "game pad could not be opened:" << SDL_GetError();
        }
        updateInterval();
        return;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (SDL_GameController* controller = controllers_.take(event.cdevice.which))
            SDL_GameControllerClose(controller);
        updateInterval();
        return;
    default:
        if (const auto key = gamePadKeyFor(event))
            deliver(*key);
        return;
    }
}

void GamePadInput::updateInterval() {
    const auto interval = controllers_.isEmpty() ? idlePollInterval_ : pollInterval_;
    // Setting the interval restarts a running timer, so it is touched only when the first pad
    // arrives or the last one leaves.
    if (timer_.intervalAsDuration() != interval)
        timer_.setInterval(interval);
}

void GamePadInput::deliver(const GamePadKey& key) {
    // Only while the application is in front, as with the keyboard.
    if (!target_ || !QGuiApplication::focusWindow())
        return;
    QKeyEvent event(key.pressed ? QEvent::KeyPress : QEvent::KeyRelease, key.key, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event can live on the stack.
    QCoreApplication::sendEvent(target_, &event);
}

} // namespace vindrel::platform
