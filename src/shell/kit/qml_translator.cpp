/*
 * Forwards QML's translation calls to the application's translation functions and re-emits the
 * application's language change as its own signal.
 */
#include "shell/kit/qml_translator.h"

#include "common/translation.h"
#include "shell/kit/app_language.h"

namespace vindrel::shell {

QmlTranslator::QmlTranslator(QObject* parent) : QObject(parent) {
    // Both properties notify through languageChanged, so without this link their bindings would
    // keep the old language.
    connect(&appLanguageNotifier(), &AppLanguageNotifier::changed, this,
            &QmlTranslator::languageChanged);
}

QString QmlTranslator::t(const QString& text, const QVariantMap& params) const {
    TranslateParams list;
    for (auto it = params.begin(); it != params.end(); ++it)
        list.append({it.key(), it.value()});
    return translate(text, list);
}

QString QmlTranslator::appLocale() const {
    return appLocaleName();
}

bool QmlTranslator::englishActive() const {
    return isEnglishActive();
}

} // namespace vindrel::shell
