#pragma once
// Makes the application's QML modules and controls style available.
class QQmlEngine;

namespace vindrel::shell {

// Once per process, before the first QML engine loads anything.
void registerShellQml();

// Import paths of the modules compiled into the application; the engine's
// language follows the application's.
void prepareQmlEngine(QQmlEngine& engine);

} // namespace vindrel::shell
