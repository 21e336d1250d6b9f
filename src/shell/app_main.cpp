/*
 * Gives the engine a bare QQuickItem as its root view.
 */
#include "shell/app_main.h"

#include <QQuickItem>

namespace vindrel::shell {

void startApplication(platform::Engine& engine) {
    engine.attachRoot(new QQuickItem);
}

} // namespace vindrel::shell
