/*
 * Holds the process-wide language choice and translates texts, with the source text itself as the
 * lookup key. translate asks isEnglishActive, which consults the device language only when the
 * choice is system, and fills placeholders last. The choice is an atomic and the device override
 * sits behind a mutex, so threads can read either while another sets it.
 */
#include "common/translation.h"

#include "common/text.h"

#include <QLocale>
#include <QMutex>
#include <atomic>

namespace vindrel {

namespace {
std::atomic<int> currentLanguage{int(AppLanguage::system)};
QMutex overrideMutex;
std::optional<QString> languageOverride;
} // namespace

QString appLanguageName(AppLanguage language) {
    switch (language) {
    case AppLanguage::es:
        return QStringLiteral("es");
    case AppLanguage::en:
        return QStringLiteral("en");
    case AppLanguage::system:
        break;
    }
    return QStringLiteral("system");
}

// Searches through appLanguageName, so both directions share one spelling; the match is
// case-sensitive. A new language must be added to this list too.
std::optional<AppLanguage> appLanguageFromName(const QString& name) {
    for (auto language : {AppLanguage::system, AppLanguage::es, AppLanguage::en})
        if (appLanguageName(language) == name)
            return language;
    return std::nullopt;
}

AppLanguage AppLanguageNotifier::value() const {
    return AppLanguage(currentLanguage.load());
}

void AppLanguageNotifier::setValue(AppLanguage language) {
    // The exchange stores and compares in one step: slots already see the new value, and setting
    // the same language again emits nothing.
    if (currentLanguage.exchange(int(language)) != int(language))
        emit changed(language);
}

AppLanguageNotifier& appLanguageNotifier() {
    // Never deleted, so code running during static destruction can still use it.
    static AppLanguageNotifier* notifier = new AppLanguageNotifier;
    return *notifier;
}

QString deviceLanguageCode() {
    std::optional<QString> overridden;
    {
        // Only the copy is made under the lock; the locale work follows after its release.
        QMutexLocker lock(&overrideMutex);
        overridden = languageOverride;
    }
    // QLocale already maps deprecated subtags ("iw" -> "he", "in" -> "id").
    const QLocale locale = overridden ? QLocale(*overridden) : QLocale::system();
    return QLocale::languageToCode(locale.language());
}

void setDeviceLanguageOverride(const std::optional<QString>& localeName) {
    QMutexLocker lock(&overrideMutex);
    languageOverride = localeName;
}

bool isEnglishActive() {
    switch (AppLanguage(currentLanguage.load())) {
    case AppLanguage::en:
        return true;
    case AppLanguage::es:
        return false;
    case AppLanguage::system:
        break;
    }
    // Any device language other than Spanish selects English: "fr" does as much as "en".
    return deviceLanguageCode() != u"es";
}

static QString valueText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    // Floating values go through numberText to keep their fractional part: 8.0 reads "8.0", where
    // QVariant's own text would be "8".
    switch (value.typeId()) {
    case QMetaType::Bool:
        return boolText(value.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return numberText(value.toLongLong());
    default:
        return value.toString();
    }
}

QString fillPlaceholder(const QString& text, const QString& name, const QVariant& value) {
    QString out = text;
    // Replaces every occurrence: with name "n" and value 3, "{n}/{n}" becomes "3/3". A name absent
    // from the text changes nothing.
    out.replace(u'{' + name + u'}', valueText(value));
    return out;
}

QString translate(const QString& text, const TranslateParams& params) {
    QString working = text;
    if (isEnglishActive()) {
        const auto& table = translationTable();
        auto it = table.constFind(text);
        // A text without a table entry stays in its source language.
        if (it != table.constEnd())
            working = it.value();
    }
    // Filling waits until after the lookup, because the key is the text with its placeholders
    // still in it.
    for (const auto& [name, value] : params)
        working = fillPlaceholder(working, name, value);
    return working;
}

} // namespace vindrel
