#include "shell/app_language.h"

namespace vindrel::shell {

QCoro::Task<void> restoreAppLanguage(platform::SecureStore& store) {
    AppLanguage language = AppLanguage::system;
    try {
        const auto stored = co_await store.read(kLanguageKey);
        if (stored)
            language = appLanguageFromName(*stored).value_or(AppLanguage::system);
    } catch (...) {
        // The store is unavailable: keep following the device language.
    }
    appLanguageNotifier().setValue(language);
}

QCoro::Task<void> setAppLanguage(platform::SecureStore& store, AppLanguage language) {
    appLanguageNotifier().setValue(language);
    try {
        co_await store.write(kLanguageKey, appLanguageName(language));
    } catch (...) {
        // The choice then holds until the program ends.
    }
}

} // namespace vindrel::shell
