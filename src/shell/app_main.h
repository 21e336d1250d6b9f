#pragma once
// The application's entry: runs start-up and attaches the root view.
#include "platform/engine.h"

namespace vindrel::shell {

// Starts the application on engine (without waiting for start-up to finish).
void startApplication(platform::Engine& engine);

} // namespace vindrel::shell
