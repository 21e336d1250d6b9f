/*
 * Runs the start-up steps in a fixed order and skips each one whose entry in the environment is
 * not set. The root is attached last because building its state already translates the loading
 * text, which needs the restored language.
 */
#include "shell/root/app_startup.h"

#include "shell/kit/app_language.h"
#include "shell/maker/app_info.h"

namespace vindrel::shell {

namespace {

void initPlatformServices(const StartupEnvironment& env) {
    if (env.registerVideoPlatform)
        env.registerVideoPlatform();
    // SQLite needs no set-up of its own here; its files live in the
    // application-support folder.
    const QString dir = env.applicationSupportDir ? env.applicationSupportDir() : QString();
    if (env.setDatabasesFolder)
        env.setDatabasesFolder(dir);
}

} // namespace

// env is taken by value so that it lives in the coroutine frame; a reference could dangle after
// the first wait.
QCoro::Task<void> runMain(StartupEnvironment env) {
    initPlatformServices(env);
    if (env.messenger)
        co_await fetchAppInfo(*env.messenger);
    if (env.store)
        co_await restoreAppLanguage(*env.store);
    if (env.setPreferredOrientations)
        env.setPreferredOrientations(kForceLandscape ? QStringList{QStringLiteral("landscapeLeft"),
                                                                   QStringLiteral("landscapeRight")}
                                                     : QStringList{});
    if (env.setImageCacheLimits)
        env.setImageCacheLimits(kImageCacheMaxEntries, kImageCacheMaxBytes);
    if (env.attachRoot)
        env.attachRoot();
}

} // namespace vindrel::shell
