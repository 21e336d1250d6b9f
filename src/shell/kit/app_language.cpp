/*
 * Keeps three things in step: the stored language name, the app-wide notifier, and the locale of
 * Qt and the QML engine. Restoring and choosing both set the notifier, whose changed signal drives
 * the locale update in followAppLanguage.
 */
#include "shell/kit/app_language.h"

#include "common/dropped_failure.h"
#include "shell/kit/kit_logging.h"

#include <QQmlEngine>

namespace vindrel::shell {

QCoro::Task<void> restoreAppLanguage(platform::SecureStore& store) {
    AppLanguage language = AppLanguage::system;
    try {
        const auto stored = co_await store.read(kLanguageKey);
        if (stored)
            language = appLanguageFromName(*stored).value_or(AppLanguage::system);
    } catch (...) {
        // The store is unavailable: keep following the device language.
        logDroppedFailure(lcShellKit(), "reading the language choice");
    }
    // Reached after a failed read too; an absent or unrecognised name also ends as system.
    appLanguageNotifier().setValue(language);
}

QCoro::Task<void> setAppLanguage(platform::SecureStore& store, AppLanguage language) {
    // Set before the first suspension, so the texts do not wait for the write.
    appLanguageNotifier().setValue(language);
    try {
        co_await store.write(kLanguageKey, appLanguageName(language));
    } catch (...) {
        // The choice then holds until the program ends.
        logDroppedFailure(lcShellKit(), "storing the language choice");
    }
}

QString appLocaleName() {
    return isEnglishActive() ? QStringLiteral("en") : QStringLiteral("es");
}

void followAppLanguage(QQmlEngine& engine) {
    const auto apply = [&engine] {
        const QString name = appLocaleName();
        // The default locale goes first, so bindings that react to uiLanguage already find it
        // changed.
        QLocale::setDefault(QLocale(name));
        engine.setUiLanguage(name);
    };
    // The signal reports only later changes, so the current language is applied once here.
    apply();
    QObject::connect(&appLanguageNotifier(), &AppLanguageNotifier::changed, &engine,
                     [apply](AppLanguage) { apply(); });
}

} // namespace vindrel::shell
